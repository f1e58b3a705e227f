#pragma once

// The Mixer page's logic over the recording port model (a card::Card on an
// SB16 mixer register file that logs every access), a recording view, and
// a host that answers the dialogs, the name dialog and the FX Manager's
// ApplyEqAndEffects from a script. MIXER.DAT lives in a folder of the test.

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/effects/mixer/mixer_logic.hpp"
#include "platform/io/recording_port_io.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::mixer::testing {

// One mixer register written: the register selected at SbPort + 4, the byte
// written at SbPort + 5.
struct RegisterWrite {
  std::uint8_t reg;
  std::uint8_t value;
  friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const RegisterWrite& write) {
  return out << "[" << std::hex << int(write.reg) << "]=" << int(write.value) << std::dec;
}

// The mixer register writes in the port log, in order (reads left out).
inline std::vector<RegisterWrite> MixerWrites(const io::RecordingPortIo& ports, std::uint16_t sb_port = 0x220) {
  std::vector<RegisterWrite> writes;
  std::uint8_t selected = 0;
  for (const io::PortAccess& access : ports.Log()) {
    if (access.kind != io::AccessKind::Out8) continue;
    if (access.port == sb_port + 4) selected = std::uint8_t(access.value);
    if (access.port == sb_port + 5) writes.push_back({selected, std::uint8_t(access.value)});
  }
  return writes;
}

class RecordingView final : public MixerView {
 public:
  std::array<int, kSliderCount> sliders{};
  std::array<std::string, kSliderCount> labels{};
  std::string gain = "x1";
  bool line_in_down = false;
  bool cd_down = false;
  std::vector<std::string> presets;
  int preset_index = -1;

  int Slider(MixerSlider slider) const { return sliders[IndexOf(slider)]; }
  const std::string& Label(MixerSlider slider) const { return labels[IndexOf(slider)]; }

  void ShowSlider(MixerSlider slider, int value) override {
    sliders[IndexOf(slider)] = value;
    labels[IndexOf(slider)] = std::to_string(value);
  }
  void ShowGain(std::string_view text) override { gain = text; }
  void ShowLineIn(bool down) override { line_in_down = down; }
  void ShowCD(bool down) override { cd_down = down; }
  std::vector<std::string> PresetNames() const override { return presets; }
  void SetPresetNames(const std::vector<std::string>& names) override { presets = names; }
  int PresetIndex() const override { return preset_index; }
  void SetPresetIndex(int index) override {
    preset_index = index >= 0 && index < int(presets.size()) ? index : -1;
  }
  void AddPreset(std::string_view name) override { presets.emplace_back(name); }
  void SetPresetText(int index, std::string_view name) override { presets.at(std::size_t(index)) = name; }
  void RemovePreset(int index) override { presets.erase(presets.begin() + index); }
};

// The dialogs, the .syx files, the name dialog and the FX Manager's
// equaliser, answering from scripts and keeping what they were asked.
class RecordingHost final : public MixerDialogs, public SyxFiles, public effects::NameAsker,
                            public effects::EqualizerLink {
 public:
  struct NameQuestion {
    std::string caption, prompt, default_text;
    int max_length = 0;
  };

  std::vector<dialogs::Message> messages;
  std::deque<dialogs::Answer> answers;
  std::vector<dialogs::FileRequest> file_requests;
  std::deque<std::optional<std::string>> chosen_files;
  std::map<std::string, std::vector<std::uint8_t>> written;
  std::optional<std::string> write_error;
  std::vector<NameQuestion> name_questions;
  std::deque<std::string> names;
  // The digital tone as ApplyEqAndEffects found it, once per call.
  std::vector<std::pair<int, int>> equalizer_sends;  // (bass, treble)
  const effects::DigitalTone* tone = nullptr;

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages) texts.push_back(message.text);
    return texts;
  }

  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons) override {
    messages.push_back({std::string(text), {}, kind, buttons, 0});
    if (answers.empty()) return dialogs::FirstButton(buttons);
    const dialogs::Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override {
    file_requests.push_back(request);
    if (chosen_files.empty()) return std::nullopt;
    std::optional<std::string> chosen = chosen_files.front();
    chosen_files.pop_front();
    return chosen;
  }
  std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) override {
    if (write_error) return write_error;
    written[std::string(dos_path)] = std::vector<std::uint8_t>(message.begin(), message.end());
    return std::nullopt;
  }
  std::string AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                      int max_length) override {
    name_questions.push_back({std::string(caption), std::string(prompt), std::string(default_text), max_length});
    if (names.empty()) return {};
    std::string name = names.front();
    names.pop_front();
    return name;
  }
  void ApplyEqAndEffects() override {
    equalizer_sends.emplace_back(tone ? tone->DigitalBass() : -1, tone ? tone->DigitalTreble() : -1);
  }
};

// A backend whose card has gone: every access fails.
class LostPortIo final : public io::PortIo {
 protected:
  std::uint8_t Read8(std::uint16_t) override { throw io::PortIoError("the virtual card closed the connection"); }
  std::uint16_t Read16(std::uint16_t) override { throw io::PortIoError("the virtual card closed the connection"); }
  void Write8(std::uint16_t, std::uint8_t) override { throw io::PortIoError("the virtual card closed the connection"); }
  void Write16(std::uint16_t, std::uint16_t) override {
    throw io::PortIoError("the virtual card closed the connection");
  }
};

class MixerLogicTest : public ::testing::Test {
 protected:
  MixerLogicTest() { host_.tone = &mixer_; }

  std::vector<RegisterWrite> TakeWrites() {
    std::vector<RegisterWrite> writes = MixerWrites(ports_);
    ports_.ClearLog();
    return writes;
  }
  // Sets a channel's two registers as another program might have left them.
  void SetRegisters(card::MixerChannel channel, std::uint8_t left, std::uint8_t right) {
    const card::MixerChannelRegisters& regs = card::MixerRegistersOf(channel);
    ports_.Mixer().SetRegister(regs.left, left);
    ports_.Mixer().SetRegister(regs.right, right);
  }
  std::uint8_t Register(std::uint8_t reg) { return ports_.Mixer().Register(reg); }

  std::filesystem::path MixerDat() const { return folder_.path() / "MIXER.DAT"; }
  std::vector<std::uint8_t> FileBytes() const {
    std::ifstream in(MixerDat(), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(MixerDat(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A MIXER.DAT record: name, then the ten value bytes as stored.
  static std::vector<std::uint8_t> Record(const std::string& name, std::array<std::uint8_t, 10> values) {
    std::vector<std::uint8_t> record(26, 0);
    record[0] = std::uint8_t(name.size());
    std::copy(name.begin(), name.end(), record.begin() + 1);
    std::copy(values.begin(), values.end(), record.begin() + 16);
    return record;
  }
  static std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> records) {
    std::vector<std::uint8_t> bytes;
    for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
  }

  // Puts the page at these values through its handlers, then forgets what
  // that wrote and said.
  void Arrange(const std::array<int, kSliderCount>& sliders, int gain) {
    for (std::size_t i = 0; i < kSliderCount; ++i) mixer_.AssignSlider(MixerSlider(i), sliders[i]);
    mixer_.AssignGain(gain);
    ports_.ClearLog();
    host_.equalizer_sends.clear();
    host_.messages.clear();
  }

  vantel::test::TempDir folder_;
  io::RecordingPortIo ports_;
  LostPortIo lost_ports_;
  std::unique_ptr<card::Card> card_ = std::make_unique<card::Card>(ports_);
  std::string card_error_;
  RecordingView view_;
  RecordingHost host_;
  MixerController mixer_{MixerParts{view_, host_, host_, host_, host_, card_, card_error_, folder_.path()}};
};

}  // namespace vantel::mixer::testing
