/*
 * Turns each media player command into one wave request, and the card's answer into a WaveStatus.
 * The public methods differ in the operation and its argument; Call holds the mutex over the whole
 * exchange, a second attempt included, and CallOnce opens a connection when there is none. A card
 * that cannot be reached gives a status with a reason, not an exception.
 */
#include "app/sounds/card_wave_sink.hpp"

#include <exception>
#include <string>

#include "vcard/protocol/socket_path.hpp"

namespace vantel::sounds {

namespace protocol = vcard::protocol;

namespace {

media::WaveStatus FromAnswer(const protocol::WaveAnswer& answer) {
  media::WaveStatus status;
  status.ok = answer.result == AWEMAN_OK;
  status.playing = answer.playing;
  status.position = answer.position;
  status.length = answer.length;
  status.reason = answer.reason;
  // A refusal the card does not explain gets a general reason, so the caller has a text to show.
  if (!status.ok && status.reason.empty()) status.reason = "The card could not play the wave.";
  return status;
}

}  // namespace

media::WaveStatus CardWaveSink::Play(const std::filesystem::path& native_file) {
  return Call({protocol::WaveOp::Play, native_file.string(), 0.0});
}
media::WaveStatus CardWaveSink::Stop() { return Call({protocol::WaveOp::Stop, {}, 0.0}); }
media::WaveStatus CardWaveSink::Pause() { return Call({protocol::WaveOp::Pause, {}, 0.0}); }
media::WaveStatus CardWaveSink::Resume() { return Call({protocol::WaveOp::Resume, {}, 0.0}); }
media::WaveStatus CardWaveSink::Seek(double seconds) { return Call({protocol::WaveOp::Seek, {}, seconds}); }
media::WaveStatus CardWaveSink::Query() { return Call({protocol::WaveOp::Query, {}, 0.0}); }

// A connection kept from an earlier call may have gone with a card that was
// restarted since: one new connection is tried before giving up.
media::WaveStatus CardWaveSink::Call(const protocol::WaveRequest& request) {
  const std::lock_guard lock(mutex_);
  const bool had_connection = connection_.has_value();
  media::WaveStatus status = CallOnce(request);
  // A connection still in place means the card answered, so its refusal stands. Only an exception
  // clears the connection, and it leads to a second attempt only if the connection was an old one;
  // a card that refuses a fresh connection is tried once.
  if (status.ok || !had_connection || connection_) return status;
  return CallOnce(request);
}

media::WaveStatus CardWaveSink::CallOnce(const protocol::WaveRequest& request) {
  try {
    if (!connection_) {
      connection_ = protocol::CardConnection::Open(protocol::DefaultSocketPath(), protocol::Role::Control,
                                                   "vantel media player", kConnectLimit);
    }
    return FromAnswer(connection_->CallFor<protocol::WaveAnswer>(request));
  } catch (const std::exception& error) {
    // Dropped so that the next attempt opens a new connection instead of using the broken one.
    connection_.reset();
    media::WaveStatus status;
    status.reason = std::string("The virtual card cannot be reached: ") + error.what();
    return status;
  }
}

}  // namespace vantel::sounds
