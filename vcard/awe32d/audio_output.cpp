/*
 * Turns a textual audio choice into a running output that pulls frames from the card's render
 * function. The null and file outputs share a thread that renders fixed blocks against a steady
 * clock; driver outputs are pulled by FluidSynth's callback, through a resampler. An output starts
 * pulling before OpenAudioOutput returns and stops in its destructor, so the render function must
 * stay callable until then, and from another thread than the caller's. Whatever makes the calls is
 * shut down before the buffers, file and settings it uses.
 */
#include "vcard/awe32d/audio_output.hpp"

#include <fluidsynth.h>
#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantel::vcard::daemon {

// Matching is exact and case-sensitive. A successful parse never yields Desktop, the default kind
// of AudioChoice; a caller gets that by not parsing anything.
std::optional<AudioChoice> ParseAudioChoice(std::string_view text) {
  AudioChoice choice;
  if (text == "null") {
    choice.kind = AudioChoice::Kind::Null;
  } else if (text == "jack" || text == "pulseaudio" || text == "alsa" || text == "sdl2") {
    choice.kind = AudioChoice::Kind::Driver;
    choice.driver = std::string(text);
  } else if (text.starts_with("file:") && text.size() > 5) {
    // "file:" is five characters, so "file:/tmp/a.wav" leaves "/tmp/a.wav".
    choice.kind = AudioChoice::Kind::File;
    choice.file = std::string(text.substr(5));
  } else {
    return std::nullopt;
  }
  return choice;
}

namespace {

// At 44 100 Hz a block lasts about 5.8 ms. It sets the puller's pace and the size of the buffers
// in WaveFileWriter::Append and Resampler.
constexpr std::size_t BlockFrames = 256;

// --- Real-time pulling without a device ---------------------------------------

// Pulls blocks on its own thread at the card's rate, on absolute deadlines,
// and hands each to `sink`.
class RealTimePuller {
 public:
  using Sink = std::function<void(std::span<const float> left, std::span<const float> right)>;

  RealTimePuller(RenderFunction render, Sink sink) : render_(std::move(render)), sink_(std::move(sink)) {
    // Started in the body, once the callbacks and the stop flag are initialised, because Run uses
    // them at once.
    thread_ = std::thread([this] { Run(); });
  }
  ~RealTimePuller() {
    // The loop looks at the flag once per block, so the join waits out the current render, sink
    // call and sleep. After it neither callback runs again, and their owners may go.
    stop_.store(true);
    thread_.join();
  }
  RealTimePuller(const RealTimePuller&) = delete;
  RealTimePuller& operator=(const RealTimePuller&) = delete;

 private:
  void Run() {
    std::vector<float> left(BlockFrames);
    std::vector<float> right(BlockFrames);
    const auto block = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(BlockFrames) / CardRate));
    auto next = std::chrono::steady_clock::now();
    while (!stop_.load()) {
      render_(left, right);
      sink_(left, right);
      // The deadline moves on from the previous deadline, not from the current time, so time spent
      // rendering does not add up to drift.
      next += block;
      // A lag of up to a second is caught up: 100 ms late means about 17 blocks rendered back to
      // back, as sleep_until returns at once for a deadline already past.
      const auto now = std::chrono::steady_clock::now();
      // After a stall (the machine suspended, say) go on from now instead of
      // rendering the whole gap at once.
      if (now - next > std::chrono::seconds(1)) next = now;
      std::this_thread::sleep_until(next);
    }
  }

  RenderFunction render_;
  Sink sink_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class NullOutput final : public AudioOutput {
 public:
  explicit NullOutput(RenderFunction render)
      : puller_(std::move(render), [](std::span<const float>, std::span<const float>) {}) {}
  std::string Description() const override { return "null"; }

 private:
  RealTimePuller puller_;
};

// --- Wave file --------------------------------------------------------------------

class WaveFileWriter {
 public:
  // An existing file is truncated. The header goes out at once with zero sizes, which puts the
  // first sample at byte 44.
  explicit WaveFileWriter(const std::filesystem::path& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
      throw std::runtime_error("Cannot write the wave file \"" + path.string() + "\": " + std::strerror(errno));
    }
    WriteHeader();
  }
  // Brings in the samples added since the last periodic update. Append must have stopped by now;
  // FileOutput sees to that by destroying its puller first.
  ~WaveFileWriter() {
    UpdateHeader();
    std::fclose(file_);
  }
  WaveFileWriter(const WaveFileWriter&) = delete;
  WaveFileWriter& operator=(const WaveFileWriter&) = delete;

  // Takes up to BlockFrames frames a call, four bytes each, which is what the puller delivers.
  // After a write error it drops everything, so the card goes on being rendered while the file
  // stays as it is.
  void Append(std::span<const float> left, std::span<const float> right) {
    if (failed_) return;
    std::array<std::uint8_t, BlockFrames * 4> bytes{};
    std::size_t used = 0;
    for (std::size_t i = 0; i < left.size() && used + 4 <= bytes.size(); ++i) {
      for (const float sample : {left[i], right[i]}) {
        // Clamping first keeps loud samples from wrapping round in 16 bits. 1.0 becomes 32767,
        // -1.0 becomes -32767 and 0.5 becomes 16384.
        const auto pcm = static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        // Low byte first, as wave files want it whatever the host's byte order: 16384 (0x4000) is
        // stored as 00 40.
        bytes[used++] = static_cast<std::uint8_t>(pcm & 0xFF);
        bytes[used++] = static_cast<std::uint8_t>((pcm >> 8) & 0xFF);
      }
    }
    if (std::fwrite(bytes.data(), 1, used, file_) != used) {
      failed_ = true;
      std::fprintf(stderr, "awe32d: writing %s failed: %s\n", path_.c_str(), std::strerror(errno));
      return;
    }
    data_bytes_ += used;
    // One second of audio between header updates.
    if (data_bytes_ - header_at_ >= static_cast<std::uint64_t>(CardRate) * 4) UpdateHeader();
  }

 private:
  static void Put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  static void Put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
  }

  // Lays out the 44 bytes before the samples: the RIFF tag, a "fmt " chunk and the head of the
  // "data" chunk. UpdateHeader and FillSizes rely on these offsets.
  void WriteHeader() {
    std::uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // Length of the format fields that follow, bytes 20 to 35.
    Put32(header + 16, 16);
    Put16(header + 20, 1);  // PCM
    Put16(header + 22, 2);
    Put32(header + 24, static_cast<std::uint32_t>(CardRate));
    // Bytes per second: two channels of two bytes make the four-byte frame stated in the next
    // field.
    Put32(header + 28, static_cast<std::uint32_t>(CardRate) * 4);
    Put16(header + 32, 4);
    Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    FillSizes(header);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) failed_ = true;
  }

  // The RIFF size counts everything after its own field, so 36 header bytes plus the samples: 1024
  // bytes of audio give 1060 and 1024. The cap keeps that sum within 32 bits; past it both fields
  // stay at their maximum.
  void FillSizes(std::uint8_t* header) const {
    const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(data_bytes_, 0xFFFFFFFFu - 36));
    Put32(header + 4, 36 + data);
    Put32(header + 40, data);
  }

  // The last seek returns to the end of the file; without it the next Append would overwrite
  // samples from byte 44 on. The flush hands the data to the system, so another program can read
  // the file while it grows.
  void UpdateHeader() {
    if (failed_) return;
    std::uint8_t header[44] = {};
    FillSizes(header);
    // Only the two size fields change; the rest stays as written.
    const bool ok = std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(header + 4, 1, 4, file_) == 4 &&
                    std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(header + 40, 1, 4, file_) == 4 &&
                    std::fseek(file_, 0, SEEK_END) == 0 && std::fflush(file_) == 0;
    if (!ok) failed_ = true;
    header_at_ = data_bytes_;
  }

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uint64_t data_bytes_ = 0;
  // Value of data_bytes_ at the last header update.
  std::uint64_t header_at_ = 0;
  // Once set it stays set, and neither samples nor sizes are written any more.
  bool failed_ = false;
};

class FileOutput final : public AudioOutput {
 public:
  // An unwritable path throws while writer_ is built, before the puller has started its thread.
  // The sink can hold a plain pointer because puller_, declared last, is destroyed first.
  FileOutput(const std::filesystem::path& path, RenderFunction render)
      : writer_(std::make_unique<WaveFileWriter>(path)),
        path_(path),
        puller_(std::move(render),
                [writer = writer_.get()](std::span<const float> l, std::span<const float> r) { writer->Append(l, r); }) {}
  std::string Description() const override { return "file " + path_.string(); }

 private:
  std::unique_ptr<WaveFileWriter> writer_;  // outlives the puller
  std::filesystem::path path_;
  RealTimePuller puller_;
};

// --- FluidSynth audio drivers --------------------------------------------------------

// Linear interpolation from the card's rate to the device's, pulling the
// card in blocks from buffers made up front (the callback allocates nothing).
class Resampler {
 public:
  // step_ is the number of card frames per device frame: 44100 / 48000 = 0.91875.
  Resampler(RenderFunction render, double device_rate)
      : render_(std::move(render)), step_(CardRate / device_rate), left_(BlockFrames), right_(BlockFrames) {}

  // Equal rates give a step of exactly 1.0, and the card then renders straight into the driver's
  // buffers, in whatever length the driver asks for.
  void Fill(float* out_left, float* out_right, std::size_t frames) {
    if (step_ == 1.0) {
      render_(std::span<float>(out_left, frames), std::span<float>(out_right, frames));
      return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
      // A loop, since a device slower than the card skips frames: at 22 050 Hz the step is 2.0 and
      // two card frames are taken per output frame.
      while (phase_ >= 1.0) {
        previous_ = current_;
        current_ = NextSource();
        phase_ -= 1.0;
      }
      // The phase is now in [0, 1), the position between the two frames held. At 48 kHz it runs 0,
      // 0.91875, then 1.8375, which moves on one frame and leaves 0.8375.
      const auto t = static_cast<float>(phase_);
      out_left[i] = previous_[0] + (current_[0] - previous_[0]) * t;
      out_right[i] = previous_[1] + (current_[1] - previous_[1]) * t;
      phase_ += step_;
    }
  }

 private:
  std::array<float, 2> NextSource() {
    if (used_ == BlockFrames) {
      render_(left_, right_);
      used_ = 0;
    }
    const std::array<float, 2> frame{left_[used_], right_[used_]};
    ++used_;
    return frame;
  }

  RenderFunction render_;
  double step_;
  std::vector<float> left_;
  std::vector<float> right_;
  // Starts at the end of the block, so the first NextSource call renders one.
  std::size_t used_ = BlockFrames;
  // Starts at 1.0 so that the first output frame fetches a card frame. The output begins with the
  // silent previous_, one card frame late.
  double phase_ = 1.0;
  std::array<float, 2> previous_{};
  std::array<float, 2> current_{};
};

// The rate of the JACK server FluidSynth's jack driver would join; nullopt
// when none runs.
std::optional<double> JackServerRate() {
  // Joins as a short-lived client just to read the rate. JackNoStartServer keeps the probe from
  // launching a server.
  jack_status_t status{};
  jack_client_t* client = jack_client_open("AWE32 probe", JackNoStartServer, &status);
  if (client == nullptr) return std::nullopt;
  const double rate = jack_get_sample_rate(client);
  jack_client_close(client);
  return rate > 0 ? std::optional<double>(rate) : std::nullopt;
}

class FluidOutput final : public AudioOutput {
 public:
  // Null when the driver cannot be opened.
  static std::unique_ptr<FluidOutput> Open(const std::string& driver, const RenderFunction& render) {
    // If Start fails, the returned null drops this object, and its destructor releases the
    // settings.
    auto output = std::unique_ptr<FluidOutput>(new FluidOutput(driver));
    if (!output->Start(render)) return nullptr;
    return output;
  }
  ~FluidOutput() override {
    // Deleting the driver ends the callbacks, so it comes before the settings it was made from and
    // before resampler_, which goes after this body.
    if (driver_ != nullptr) delete_fluid_audio_driver(driver_);
    delete_fluid_settings(settings_);
  }
  std::string Description() const override {
    return driver_name_ + " " + std::to_string(static_cast<int>(device_rate_)) + " Hz";
  }

 private:
  explicit FluidOutput(std::string driver) : settings_(new_fluid_settings()), driver_name_(std::move(driver)) {}

  bool Start(const RenderFunction& render) {
    if (settings_ == nullptr) return false;
    fluid_settings_setstr(settings_, "audio.driver", driver_name_.c_str());
    // A JACK server runs at its own rate and FluidSynth's driver cannot
    // change it; every other driver opens the device at the card's rate
    // (the sound server converts where needed).
    double rate = CardRate;
    if (driver_name_ == "jack") {
      const std::optional<double> server_rate = JackServerRate();
      if (!server_rate) return false;
      rate = *server_rate;
    }
    fluid_settings_setnum(settings_, "synth.sample-rate", rate);
    fluid_settings_setstr(settings_, "audio.jack.id", "AWE32 Audio");
    fluid_settings_setint(settings_, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings_, "audio.pulseaudio.media-role", "music");
    resampler_ = std::make_unique<Resampler>(render, rate);
    device_rate_ = rate;
    // The driver keeps this pointer for its callbacks, so the object must stay at one address;
    // Open hands it out in a unique_ptr.
    driver_ = new_fluid_audio_driver2(settings_, &FluidOutput::Callback, this);
    return driver_ != nullptr;
  }

  // Runs on the driver's thread. The card is stereo: it fills the first two buffers, and further
  // ones are silenced.
  static int Callback(void* data, int len, int /*nfx*/, float* /*fx*/[], int nout, float* out[]) {
    auto* self = static_cast<FluidOutput*>(data);
    if (nout < 2 || len <= 0) return FLUID_OK;
    self->resampler_->Fill(out[0], out[1], static_cast<std::size_t>(len));
    for (int i = 2; i < nout; ++i) std::fill_n(out[i], len, 0.0f);
    return FLUID_OK;
  }

  fluid_settings_t* settings_;
  std::string driver_name_;
  fluid_audio_driver_t* driver_ = nullptr;
  std::unique_ptr<Resampler> resampler_;  // made before the driver starts calling
  double device_rate_ = CardRate;
};

// FluidSynth allocates the string it returns, hence fluid_free. An empty name means no default was
// found, and OpenAudioOutput skips it.
std::string DefaultFluidDriver() {
  fluid_settings_t* settings = new_fluid_settings();
  std::string name;
  char* value = nullptr;
  if (settings != nullptr && fluid_settings_dupstr(settings, "audio.driver", &value) == FLUID_OK && value != nullptr) {
    name = value;
    fluid_free(value);
  }
  if (settings != nullptr) delete_fluid_settings(settings);
  return name;
}

}  // namespace

std::unique_ptr<AudioOutput> OpenAudioOutput(const AudioChoice& choice, RenderFunction render, std::string& notice) {
  // A notice left over from an earlier call must not pass for a fallback; it is filled again only
  // when every driver has failed.
  notice.clear();
  switch (choice.kind) {
    case AudioChoice::Kind::Null: return std::make_unique<NullOutput>(std::move(render));
    case AudioChoice::Kind::File: return std::make_unique<FileOutput>(choice.file, std::move(render));
    case AudioChoice::Kind::Driver: {
      // Passed without moving, as in the loop below: each attempt copies the function, so it is
      // still there for the next driver and for the null output.
      auto output = FluidOutput::Open(choice.driver, render);
      if (!output) throw std::runtime_error("Cannot open the audio output \"" + choice.driver + "\"");
      return output;
    }
    case AudioChoice::Kind::Desktop: break;
  }
  std::vector<std::string> drivers{DefaultFluidDriver(), "pulseaudio", "jack", "alsa", "sdl2"};
  std::vector<std::string> tried;
  for (const std::string& driver : drivers) {
    // FluidSynth's default is usually one of the names listed after it; a driver that has just
    // failed is not opened twice.
    if (driver.empty() || std::find(tried.begin(), tried.end(), driver) != tried.end()) continue;
    tried.push_back(driver);
    if (auto output = FluidOutput::Open(driver, render)) return output;
  }
  notice = "no audio output could be opened; the card plays silently (try --audio)";
  return std::make_unique<NullOutput>(std::move(render));
}

}  // namespace vantel::vcard::daemon
