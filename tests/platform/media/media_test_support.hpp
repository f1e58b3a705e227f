#pragma once

// What the media tests share: a drive D: on a temporary folder with small
// MIDI and wave files written by the test, a MIDI sink that records what the
// sequencer sends, a wave sink that behaves like the card's voice channel
// (it forgets a clip played to its end), and a window that collects
// MM_MCINOTIFY.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/dos_path.hpp"
#include "platform/media/media_outputs.hpp"
#include "platform/media/media_player.hpp"
#include "platform/media/wave_sink.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::media::testing {

using namespace std::chrono_literals;

// D: on a fresh temporary folder for the life of the object.
class TempDrive {
 public:
  TempDrive() {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("vantel-media-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_);
    fs::DriveMap drives;
    drives.Map('D', root_);
    fs::SetDrives(drives);
  }
  ~TempDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  // `relative` in DOS form ("MY SONGS\\A.MID").
  std::filesystem::path Native(std::string relative) const {
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return root_ / relative;
  }

  void Write(const std::string& relative, std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path path = Native(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path root_;
};

inline void PutVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count-- > 0) out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
}

inline void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A format 0 file at 96 ticks per quarter and the default 120 beats per
// minute (a tick is 5.2 ms): one note on middle C from the start to
// `length_ms`, where the track ends.
inline std::vector<std::uint8_t> NoteFile(std::uint32_t length_ms) {
  const std::uint32_t ticks = length_ms * 96 / 500;
  std::vector<std::uint8_t> track;
  PutVarLen(track, 0);
  track.insert(track.end(), {0x90, 60, 100});
  PutVarLen(track, ticks);
  track.insert(track.end(), {0x80, 60, 0});
  PutVarLen(track, 0);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  PutBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

inline void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// 8 kHz, mono, 8-bit silence lasting `length_ms`.
inline std::vector<std::uint8_t> WaveFile(std::uint32_t length_ms) {
  const std::uint32_t data = 8 * length_ms;
  std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
  PutLittleEndian(file, 4 + 8 + 16 + 8 + data, 4);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLittleEndian(file, 16, 4);
  PutLittleEndian(file, 1, 2);     // PCM
  PutLittleEndian(file, 1, 2);     // mono
  PutLittleEndian(file, 8000, 4);  // frames per second
  PutLittleEndian(file, 8000, 4);  // bytes per second
  PutLittleEndian(file, 1, 2);     // block align
  PutLittleEndian(file, 8, 2);     // bits
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  PutLittleEndian(file, data, 4);
  file.insert(file.end(), data, 0x80);
  return file;
}

// What the sequencer sent, shared between the sink it owns and the test.
struct MidiRecording {
  std::mutex mutex;
  std::vector<std::uint32_t> shorts;
  std::atomic<bool> fail{false};  // the port has gone: every send fails
  int opened = 0;
  int closed = 0;

  int NoteOns() {
    const std::lock_guard lock(mutex);
    int count = 0;
    for (std::uint32_t message : shorts) count += (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0;
    return count;
  }
};

class RecordingMidiSink final : public MidiSink {
 public:
  explicit RecordingMidiSink(std::shared_ptr<MidiRecording> recording) : recording_(std::move(recording)) {
    const std::lock_guard lock(recording_->mutex);
    ++recording_->opened;
  }
  ~RecordingMidiSink() override {
    const std::lock_guard lock(recording_->mutex);
    ++recording_->closed;
  }
  bool SendShort(std::uint32_t message) override {
    if (recording_->fail) return false;
    const std::lock_guard lock(recording_->mutex);
    recording_->shorts.push_back(message);
    return true;
  }
  bool SendSysEx(std::span<const std::uint8_t>) override { return !recording_->fail; }

 private:
  std::shared_ptr<MidiRecording> recording_;
};

// The card's voice channel as the media layer sees it: one clip, a position
// that advances with the clock while playing, the clip forgotten at its end.
class FakeWaveSink final : public WaveSink {
 public:
  double clip_seconds = 0.3;  // the length of whatever file is played

  WaveStatus Play(const std::filesystem::path& native_file) override {
    const std::lock_guard lock(mutex_);
    ++plays_;
    last_file_ = native_file;
    if (refuse_play_) return Failed("the card refuses this wave");
    length_ = clip_seconds;
    base_ = 0.0;
    Start();
    return StatusLocked();
  }
  WaveStatus Stop() override {
    const std::lock_guard lock(mutex_);
    length_ = 0.0;
    playing_ = false;
    return StatusLocked();
  }
  WaveStatus Pause() override {
    const std::lock_guard lock(mutex_);
    base_ = PositionLocked();
    playing_ = false;
    return StatusLocked();
  }
  WaveStatus Resume() override {
    const std::lock_guard lock(mutex_);
    if (length_ > 0.0) Start();
    return StatusLocked();
  }
  WaveStatus Seek(double seconds) override {
    const std::lock_guard lock(mutex_);
    if (length_ > 0.0) {
      base_ = std::clamp(seconds, 0.0, length_);
      if (playing_) since_ = std::chrono::steady_clock::now();
    }
    return StatusLocked();
  }
  WaveStatus Query() override {
    const std::lock_guard lock(mutex_);
    if (gone_) return Failed("the card has gone");
    return StatusLocked();
  }

  void SetGone(bool gone) {
    const std::lock_guard lock(mutex_);
    gone_ = gone;
  }
  void SetRefusePlay(bool refuse) {
    const std::lock_guard lock(mutex_);
    refuse_play_ = refuse;
  }
  int Plays() {
    const std::lock_guard lock(mutex_);
    return plays_;
  }
  std::filesystem::path LastFile() {
    const std::lock_guard lock(mutex_);
    return last_file_;
  }
  bool Sounding() {
    const std::lock_guard lock(mutex_);
    return StatusLocked().playing;
  }

 private:
  void Start() {
    playing_ = true;
    since_ = std::chrono::steady_clock::now();
  }
  double PositionLocked() const {
    if (!playing_) return base_;
    return base_ + std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
  }
  WaveStatus StatusLocked() {
    if (length_ > 0.0 && PositionLocked() >= length_) {
      length_ = 0.0;  // played to its end: the card forgets the clip
      playing_ = false;
      base_ = 0.0;
    }
    WaveStatus status;
    status.ok = true;
    status.playing = playing_ && length_ > 0.0;
    status.position = length_ > 0.0 ? PositionLocked() : 0.0;
    status.length = length_;
    return status;
  }
  static WaveStatus Failed(std::string reason) {
    WaveStatus status;
    status.reason = std::move(reason);
    return status;
  }

  std::mutex mutex_;
  double length_ = 0.0;
  double base_ = 0.0;
  bool playing_ = false;
  bool gone_ = false;
  bool refuse_play_ = false;
  int plays_ = 0;
  std::filesystem::path last_file_;
  std::chrono::steady_clock::time_point since_;
};

inline MediaOutputs OutputsFor(std::shared_ptr<MidiRecording> recording, WaveSink* wave) {
  MediaOutputs outputs;
  outputs.open_midi = [recording](std::string*) -> std::unique_ptr<MidiSink> {
    return std::make_unique<RecordingMidiSink>(recording);
  };
  outputs.wave = wave;
  return outputs;
}

// A window on the test thread that keeps the MM_MCINOTIFY messages it is
// given and hands each to `forward`.
class NotifyWindow final : public win::MessageSink {
 public:
  NotifyWindow() : handle_(win::RegisterWindow(*this)) {}
  ~NotifyWindow() override { win::UnregisterWindow(handle_); }
  NotifyWindow(const NotifyWindow&) = delete;
  NotifyWindow& operator=(const NotifyWindow&) = delete;

  win::Handle handle() const { return handle_; }

  void Wake() override {}
  std::int32_t Send(const win::Message&) override { return 0; }
  void Deliver(const win::Message& message) override {
    if (message.message != kMmMciNotify) return;
    notifications.push_back(message);
    if (forward) forward(message);
  }

  // Pumps until `done` holds; false when it does not within the time.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      win::Pump(handle_);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }
  // Pumps for a while, for checking that nothing (more) arrives.
  void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }

  std::vector<win::Message> notifications;
  std::function<void(const win::Message&)> forward;

 private:
  win::Handle handle_;
};

}  // namespace vantel::media::testing
