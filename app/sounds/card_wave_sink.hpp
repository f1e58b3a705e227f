#pragma once

// The card's voice channel as the media player's wave output: each call is
// one wave request on a control connection to the virtual card, made when
// first needed and made again once when the card was restarted since.
// Calls are serialised here (the window thread and the media layer's
// polling worker both call).

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/media/wave_sink.hpp"
#include "vcard/protocol/client.hpp"
#include "vcard/protocol/messages.hpp"

namespace vantel::sounds {

class CardWaveSink final : public media::WaveSink {
 public:
  // How long the card may take to answer a new connection.
  static constexpr std::chrono::milliseconds kConnectLimit{2000};

  media::WaveStatus Play(const std::filesystem::path& native_file) override;
  media::WaveStatus Stop() override;
  media::WaveStatus Pause() override;
  media::WaveStatus Resume() override;
  media::WaveStatus Seek(double seconds) override;
  media::WaveStatus Query() override;

 private:
  media::WaveStatus Call(const vcard::protocol::WaveRequest& request);
  media::WaveStatus CallOnce(const vcard::protocol::WaveRequest& request);

  std::mutex mutex_;
  std::optional<vcard::protocol::CardConnection> connection_;  // guarded by mutex_
};

}  // namespace vantel::sounds
