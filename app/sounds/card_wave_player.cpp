/*
 * Plays wave files from a worker thread, so that the caller does not wait for the card. Play
 * resolves the path and leaves it in a slot for one request; Run takes it out, and Send tries it
 * over the kept connection. The mutex guards the slot, the count and changes of the connection,
 * but is not held during a request, so the destructor can shut down a connection the worker is
 * waiting on.
 */
#include "app/sounds/card_wave_player.hpp"

#include <exception>
#include <filesystem>

#include "platform/fs/dos_path.hpp"
#include "vcard/protocol/messages.hpp"
#include "vcard/protocol/socket_path.hpp"

namespace vantel::sounds {

namespace protocol = vcard::protocol;

CardWavePlayer::~CardWavePlayer() {
  {
    // SendOnce stores a new connection under this same lock. Either the connection is already
    // there and is shut down here, or SendOnce finds stopping_ set and does not keep it.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    if (connection_) connection_->Shutdown();
  }
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void CardWavePlayer::Play(std::string_view dos_path) {
  std::string native;
  try {
    native = fs::ToNative(dos_path).string();
  } catch (const fs::PathError&) {
    const std::lock_guard lock(mutex_);
    ++finished_;
    changed_.notify_all();
    return;
  }
  const std::lock_guard lock(mutex_);
  // The replaced request still counts: two calls before the worker wakes leave the second path in
  // the slot and add 1, and sending it adds the other 1.
  if (pending_) ++finished_;  // replaced before it was sent
  pending_ = std::move(native);
  if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
  changed_.notify_all();
}

std::size_t CardWavePlayer::Finished() const {
  const std::lock_guard lock(mutex_);
  return finished_;
}

bool CardWavePlayer::WaitUntilFinished(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return finished_ >= count; });
}

void CardWavePlayer::Run(std::stop_token stop) {
  while (true) {
    std::string path;
    {
      std::unique_lock lock(mutex_);
      // The wait gives false when a stop is requested and the slot is empty. A path still waiting
      // is taken even then, and stopping_ keeps it from being sent over a new connection.
      if (!changed_.wait(lock, stop, [this] { return pending_.has_value(); })) return;
      path = std::move(*pending_);
      pending_.reset();
    }
    Send(path);
    const std::lock_guard lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }
}

// A connection kept from an earlier sound may have gone with a card that
// was restarted since: one new connection is tried before giving up.
void CardWavePlayer::Send(const std::string& native_path) {
  // Noted before the first attempt, because a failure in SendOnce clears connection_.
  const bool had_connection = connection_.has_value();
  if (SendOnce(native_path) || !had_connection) return;
  SendOnce(native_path);
}

bool CardWavePlayer::SendOnce(const std::string& native_path) {
  try {
    if (!connection_) {
      protocol::CardConnection opened = protocol::CardConnection::Open(
          protocol::DefaultSocketPath(), protocol::Role::Control, "vantel wave player", kConnectLimit);
      const std::lock_guard lock(mutex_);
      // True here means "do not try again", not that the sound was played.
      if (stopping_) return true;
      connection_ = std::move(opened);
    }
    connection_->CallFor<protocol::WaveAnswer>(protocol::WaveRequest{protocol::WaveOp::Play, native_path, 0.0});
    return true;
  } catch (const std::exception&) {
    // Not reported: the card is not there, has gone, or cannot play the file.
    const std::lock_guard lock(mutex_);
    connection_.reset();
    return false;
  }
}

}  // namespace vantel::sounds
