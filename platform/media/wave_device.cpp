// The waveaudio device: a wave file on the card's voice channel. The card
// holds one clip at a time and forgets it when it has played to its end, so
// the device keeps its own mode and position and a poller notices the end
// and the "to" position.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <stop_token>
#include <thread>

#include "platform/media/media_device.hpp"
#include "platform/riff/riff_file.hpp"

namespace vantel::media::detail {

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(50);

// Which device's clip the voice channel of one sink holds. Devices of the
// player and of command strings share the one channel: the last to play
// takes it, and the one that held it finds out at its next poll.
struct WaveChannel {
  explicit WaveChannel(WaveSink& s) : sink(s) {}
  WaveSink& sink;
  std::mutex mutex;          // held around every call to the sink
  std::uint32_t holder = 0;  // device id; 0 when none
};

std::shared_ptr<WaveChannel> ChannelOf(WaveSink& sink) {
  static std::mutex registry_mutex;
  static std::map<WaveSink*, std::weak_ptr<WaveChannel>> registry;
  const std::lock_guard lock(registry_mutex);
  std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<WaveChannel>& slot = registry[&sink];
  std::shared_ptr<WaveChannel> channel = slot.lock();
  if (!channel) {
    channel = std::make_shared<WaveChannel>(sink);
    slot = channel;
  }
  return channel;
}

std::uint32_t ToMs(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
  return static_cast<std::uint32_t>(std::min(std::llround(seconds * 1000.0), std::llround(4294967295.0)));
}

std::uint32_t LittleEndian(std::span<const std::byte> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | std::to_integer<std::uint32_t>(bytes[i]);
  return value;
}

struct WaveHeader {
  std::uint32_t length_ms = 0;
  std::string problem;  // empty when the header is usable
};

// The length of a wave file from its "fmt " and "data" chunks; whether the
// card can play its format is the card's to say when it plays.
WaveHeader ReadWaveHeader(const std::filesystem::path& native) {
  WaveHeader header;
  riff::Error error = riff::Error::None;
  std::optional<riff::RiffFile> file = riff::RiffFile::Open(native, &error);
  if (!file) {
    header.problem = error == riff::Error::NotAFile ? "It is not a regular file." : "It cannot be opened for reading.";
    return header;
  }
  const std::optional<riff::Chunk> form = file->DescendList(file->Root(), riff::kRiff, riff::FourCC("WAVE"));
  if (!form) {
    header.problem = "It is not a wave file (no RIFF WAVE form).";
    return header;
  }
  const std::optional<riff::Chunk> format = file->Descend(*form, riff::FourCC("fmt "));
  std::array<std::byte, 16> fields{};
  if (!format || format->data_size < fields.size() || !file->Read(*format, 0, fields)) {
    header.problem = "Its format chunk is missing or too short.";
    return header;
  }
  const std::optional<riff::Chunk> data = file->Descend(*form, riff::FourCC("data"));
  if (!data) {
    header.problem = "It holds no sound data.";
    return header;
  }
  const std::uint32_t rate = LittleEndian(std::span(fields).subspan(4, 4));
  std::uint64_t bytes_per_second = LittleEndian(std::span(fields).subspan(8, 4));
  const std::uint32_t block_align = LittleEndian(std::span(fields).subspan(12, 2));
  if (bytes_per_second == 0) bytes_per_second = std::uint64_t{rate} * block_align;
  if (bytes_per_second == 0) {
    header.problem = "Its format gives no sample rate.";
    return header;
  }
  header.length_ms = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(data->data_size * 1000 / bytes_per_second, 0xFFFFFFFFu));
  return header;
}

class WaveDevice final : public MediaDevice {
 public:
  WaveDevice(std::shared_ptr<WaveChannel> channel, std::filesystem::path native, std::uint32_t length_ms)
      : channel_(std::move(channel)), file_(std::move(native)), length_ms_(length_ms),
        worker_([this](std::stop_token stop) { Run(stop); }) {}

  ~WaveDevice() override {
    worker_.request_stop();
    worker_.join();
    const std::lock_guard lock(channel_->mutex);
    if (channel_->holder == Id()) {
      channel_->sink.Stop();
      channel_->holder = 0;
    }
  }

  DeviceKind Kind() const override { return DeviceKind::WaveAudio; }
  std::uint32_t LengthMs() const override { return length_ms_; }

  MediaMode Mode() const override {
    const std::lock_guard lock(mutex_);
    switch (state_) {
      case State::Playing: return MediaMode::Playing;
      case State::Paused: return MediaMode::Paused;
      case State::Stopped: break;
    }
    return MediaMode::Stopped;
  }

  std::uint32_t PositionMs() const override {
    const std::lock_guard lock(mutex_);
    return position_ms_;
  }

  MciError Play(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to, NotifyTarget target) override {
    if (const MciError error = CheckRange(from, to)) return error;
    std::unique_lock lock(mutex_);
    if (state_ == State::Playing && !from) {
      to_ms_ = to;
      notify_.Arm(target);
      return Succeed();
    }
    const std::uint32_t start = from.value_or(position_ms_);
    if (to && *to < start) return Fail(kMciErrOutOfRange, "The end lies before the start.");
    if (start >= to.value_or(length_ms_)) {
      // Nothing left to play: complete at once, as a play that ended.
      if (state_ == State::Playing) PauseHeldClip();
      position_ms_ = start;
      state_ = State::Stopped;
      notify_.Arm(target);
      notify_.Fire(NotifyValue::Successful);
      return Succeed();
    }
    if (const MciError error = Start(start)) return error;
    to_ms_ = to;
    notify_.Arm(target);
    lock.unlock();
    wake_.notify_all();
    return Succeed();
  }

  MciError Pause() override {
    const std::lock_guard lock(mutex_);
    if (state_ != State::Playing) return Succeed();
    if (const MciError error = PauseHeldClip()) return error;
    state_ = State::Paused;
    notify_.Fire(NotifyValue::Aborted);
    return Succeed();
  }

  MciError Resume(NotifyTarget target) override {
    std::unique_lock lock(mutex_);
    if (state_ != State::Paused) return Fail(kMciErrNonapplicableFunction, "The device is not paused.");
    if (const MciError error = Start(position_ms_)) return error;
    notify_.Arm(target);
    lock.unlock();
    wake_.notify_all();
    return Succeed();
  }

  MciError Stop() override {
    const std::lock_guard lock(mutex_);
    const MciError error = state_ == State::Playing ? PauseHeldClip() : kMciNoError;
    state_ = State::Stopped;
    notify_.Fire(NotifyValue::Aborted);
    return error != kMciNoError ? error : Succeed();
  }

  MciError Seek(std::uint32_t position_ms) override {
    if (const MciError error = CheckRange(position_ms, std::nullopt)) return error;
    const std::lock_guard lock(mutex_);
    if (state_ == State::Playing) PauseHeldClip();
    {
      const std::lock_guard channel(channel_->mutex);
      if (channel_->holder == Id()) channel_->sink.Seek(position_ms / 1000.0);
    }
    position_ms_ = position_ms;
    state_ = State::Stopped;
    notify_.Fire(NotifyValue::Aborted);
    return Succeed();
  }

 private:
  enum class State : std::uint8_t { Stopped, Playing, Paused };

  // With mutex_ held: the clip sounds from `start_ms`. The clip this device
  // left paused is moved and resumed; otherwise (never played, played to its
  // end and forgotten by the card, or the channel taken by another device)
  // the file is played anew.
  MciError Start(std::uint32_t start_ms) {
    const std::lock_guard channel(channel_->mutex);
    WaveSink& sink = channel_->sink;
    bool resumed = false;
    if (channel_->holder == Id()) {
      const WaveStatus moved = sink.Seek(start_ms / 1000.0);
      resumed = moved.ok && moved.length > 0.0 && sink.Resume().ok;
    }
    if (!resumed) {
      channel_->holder = Id();
      const WaveStatus played = sink.Play(file_);
      if (!played.ok) {
        channel_->holder = 0;
        state_ = State::Stopped;
        return Fail(kMciErrHardware, played.reason);
      }
      if (start_ms > 0) sink.Seek(start_ms / 1000.0);
    }
    position_ms_ = start_ms;
    state_ = State::Playing;
    return kMciNoError;
  }

  // With mutex_ held: pauses the clip where it is (a stop keeps the clip on
  // the card, so the next play can go on from the position) and takes the
  // position from the card.
  MciError PauseHeldClip() {
    const std::lock_guard channel(channel_->mutex);
    if (channel_->holder != Id()) return kMciNoError;
    const WaveStatus paused = channel_->sink.Pause();
    if (!paused.ok) {
      state_ = State::Stopped;
      notify_.Fire(NotifyValue::Failure);
      return Fail(kMciErrHardware, paused.reason);
    }
    if (paused.length > 0.0) position_ms_ = std::min(ToMs(paused.position), length_ms_);
    return kMciNoError;
  }

  void Run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      if (state_ != State::Playing) {
        wake_.wait(lock, stop, [this] { return state_ == State::Playing; });
        continue;
      }
      wake_.wait_for(lock, stop, kPollPeriod, [] { return false; });
      if (!stop.stop_requested() && state_ == State::Playing) Poll();
    }
  }

  // With mutex_ held, while playing.
  void Poll() {
    const std::lock_guard channel(channel_->mutex);
    if (channel_->holder != Id()) {  // another device plays on the channel now
      state_ = State::Stopped;
      notify_.Fire(NotifyValue::Aborted);
      return;
    }
    const WaveStatus status = channel_->sink.Query();
    if (!status.ok) {
      state_ = State::Stopped;
      notify_.Fire(NotifyValue::Failure);
      return;
    }
    const std::uint32_t position = std::min(ToMs(status.position), length_ms_);
    if (status.playing) {
      position_ms_ = position;
      if (to_ms_ && position_ms_ >= *to_ms_) {
        channel_->sink.Pause();
        position_ms_ = *to_ms_;
        Ended(NotifyValue::Successful);
      }
      return;
    }
    // The card forgets a clip that has played to its end; a clip still held
    // but not sounding was paused behind this device's back.
    if (status.length <= 0.0) {
      position_ms_ = to_ms_.value_or(length_ms_);
      Ended(NotifyValue::Successful);
    } else {
      position_ms_ = position;
      Ended(NotifyValue::Aborted);
    }
  }

  void Ended(NotifyValue value) {
    state_ = State::Stopped;
    to_ms_.reset();
    notify_.Fire(value);
  }

  const std::shared_ptr<WaveChannel> channel_;
  const std::filesystem::path file_;
  const std::uint32_t length_ms_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  State state_ = State::Stopped;
  std::uint32_t position_ms_ = 0;
  std::optional<std::uint32_t> to_ms_;
  std::jthread worker_;  // last: it starts on the members above
};

}  // namespace

OpenResult OpenWaveDevice(const std::filesystem::path& native, WaveSink* sink) {
  OpenResult result;
  if (sink == nullptr) {
    result.error = kMciErrCannotLoadDriver;
    result.reason = "There is no wave output (the card's voice channel is not available).";
    return result;
  }
  WaveHeader header = ReadWaveHeader(native);
  if (!header.problem.empty()) {
    result.error = kMciErrInvalidFile;
    result.reason = std::move(header.problem);
    return result;
  }
  result.device = std::make_unique<WaveDevice>(ChannelOf(*sink), native, header.length_ms);
  return result;
}

}  // namespace vantel::media::detail
