#pragma once

// The FX Manager page's logic on the recording port model (a real
// card::Card over it, so what reaches the chip is the registers' contents),
// a recording view and a recording host for the bridge, the bracket, the
// dialogs, the MIDI output, files and the name dialog. REVERB.DAT and
// CHORUS.DAT live in a folder of the test's own.

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/effects/fx_manager/fx_manager_logic.hpp"
#include "platform/io/recording_port_io.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::fx_manager::testing {

using Bytes = std::vector<std::uint8_t>;

class RecordingView final : public FxManagerView {
 public:
  // Entry 0 to 7 is a built-in variation once the page has filled the list; entry 8 + n is record
  // n of the matching .DAT file.
  std::vector<std::string> reverbs, choruses;
  // -1 means that nothing is selected.
  int reverb_index = -1, chorus_index = -1;
  // Each row is a parameter name, a tab and four hexadecimal digits, such as "Param4\t383A". The
  // tests edit this text directly to change a value.
  std::vector<std::string> rows;
  int selected_row = -1;
  std::string parameter_caption = "Parameter";
  int spin = 0, slider = 0;
  // Editors 0 to 2 hold the chorus words, 3 and 4 hold doublewords 0 and 1. They are all 32 bits
  // wide, so a word editor can hold more than the chip's register takes.
  std::array<std::uint32_t, kChorusEditorCount> chorus_editors{};
  std::string focus;
  // One element per call, in call order, so a test sees both the answers and how often the
  // question came up.
  std::vector<bool> custom_items_enabled;

  std::vector<std::string>& List(EffectKind kind) { return kind == EffectKind::Reverb ? reverbs : choruses; }
  const std::vector<std::string>& List(EffectKind kind) const {
    return kind == EffectKind::Reverb ? reverbs : choruses;
  }
  int& Index(EffectKind kind) { return kind == EffectKind::Reverb ? reverb_index : chorus_index; }

  void SetVariations(EffectKind kind, const std::vector<std::string>& entries) override { List(kind) = entries; }
  std::vector<std::string> Variations(EffectKind kind) const override { return List(kind); }
  void AddVariation(EffectKind kind, std::string_view entry) override { List(kind).emplace_back(entry); }
  void SetVariationText(EffectKind kind, int index, std::string_view entry) override {
    List(kind).at(std::size_t(index)) = entry;
  }
  // Erasing leaves the selected number alone unless it now lies past the end. With 9 entries and 8
  // selected, removing entry 8 leaves 8 entries and the selection becomes -1; with 11 entries and
  // 9 selected, removing 9 leaves 9, which now names the following entry. The controller must
  // therefore select explicitly afterwards. The index must be valid, as erase does not check it.
  void RemoveVariation(EffectKind kind, int index) override {
    List(kind).erase(List(kind).begin() + index);
    if (Index(kind) >= int(List(kind).size())) Index(kind) = -1;
  }
  int VariationIndex(EffectKind kind) const override {
    return kind == EffectKind::Reverb ? reverb_index : chorus_index;
  }
  // An index outside the list clears the selection instead of failing: with 8 entries, 8 becomes
  // -1. The change handler is not called.
  void SetVariationIndex(EffectKind kind, int index) override {
    Index(kind) = index >= 0 && index < int(List(kind).size()) ? index : -1;
  }
  // Replaces the texts but leaves selected_row as it was, so resetting the selection is up to the
  // caller.
  void SetRows(const std::vector<std::string>& new_rows) override { rows = new_rows; }
  std::vector<std::string> Rows() const override { return rows; }
  // A wrong index throws std::out_of_range here, which fails the test instead of silently writing
  // elsewhere.
  void SetRow(int index, std::string_view row) override { rows.at(std::size_t(index)) = row; }
  int SelectedRow() const override { return selected_row; }
  void SelectRow(int index) override { selected_row = index >= 0 && index < int(rows.size()) ? index : -1; }
  void SetParameterCaption(std::string_view caption) override { parameter_caption = caption; }
  int SpinRValValue() const override { return spin; }
  void ShowSpinRVal(int value) override { spin = value; }
  int SlideRValValue() const override { return slider; }
  void ShowSlideRVal(int value) override { slider = value; }
  std::uint32_t ChorusEditor(int index) const override { return chorus_editors.at(std::size_t(index)); }
  void ShowChorusEditor(int index, std::uint32_t value) override { chorus_editors.at(std::size_t(index)) = value; }
  void FocusRTest() override { focus = "RTest"; }
  void FocusBTestChorus() override { focus = "BTestChorus"; }
  void EnableCustomItems(bool enabled) override { custom_items_enabled.push_back(enabled); }
};

// Everything around the page. `log` holds one line per call in order, the
// bracket's lines with the number of port accesses the chip had seen by
// then ("open 0", "close 56"), so a test sees what was written inside it.
class RecordingHost final : public FxBridge,
                            public SynthBracketLink,
                            public FxDialogs,
                            public SysExOutput,
                            public FxFiles,
                            public effects::NameAsker,
                            public effects::DigitalTone {
 public:
  // Keeps a reference only, so the port model must outlive the host.
  explicit RecordingHost(const io::RecordingPortIo& ports) : ports_(ports) {}

  std::vector<std::string> log;
  // GETEFX's answer; nullopt: the manager is closed (the values stay).
  std::optional<EffectTypes> efx;
  std::vector<dialogs::Message> messages;
  // Used from the front, one per message box; once the queue is empty, the first button of the box
  // is the answer.
  std::deque<dialogs::Answer> answers;
  std::vector<dialogs::FileRequest> file_requests;
  // Used from the front, one per file dialog. Both an empty queue and a queued nullopt stand for a
  // cancelled dialog.
  std::deque<std::optional<std::string>> chosen_files;
  bool midi_open = false;
  std::vector<Bytes> sysex_sent;
  std::map<std::string, Bytes> disk;  // what ReadStart finds, by DOS path
  std::map<std::string, Bytes> written;
  // While set, each WriteSyx fails with this text and stores nothing; it is not cleared by being
  // reported.
  std::optional<std::string> write_error;
  struct Question {
    std::string caption, prompt, default_text;
    int max_length = 0;
  };
  std::vector<Question> questions;
  std::deque<std::string> names;  // typed names; empty: Cancel
  int bass = 6, treble = 6;

  // Empties the log as it returns it, so the next expectation sees newer calls only. The messages
  // are kept apart and go on accumulating.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages) texts.push_back(message.text);
    return texts;
  }

  EffectTypes GetEfx(EffectTypes current) override {
    log.push_back("getefx");
    return efx.value_or(current);
  }
  // The line ends with the port access count at the time of the call: "setfxeq 3 5 2 11 74" means
  // that 74 accesses came before it. Tests use this to prove that the manager is called ahead of
  // the custom block writes.
  void SetFxEq(int reverb, int chorus, int bass_setting, int treble_setting) override {
    log.push_back("setfxeq " + std::to_string(reverb) + " " + std::to_string(chorus) + " " +
                  std::to_string(bass_setting) + " " + std::to_string(treble_setting) + " " + Accesses());
  }
  void SynthBracketOpen() override { log.push_back("open " + Accesses()); }
  void SynthBracketClose() override { log.push_back("close " + Accesses()); }
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons) override {
    messages.push_back({std::string(text), {}, kind, buttons, 0});
    log.push_back("message");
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
  bool MidiOpen() const override { return midi_open; }
  void MidiSysEx(std::span<const std::uint8_t> message) override {
    sysex_sent.emplace_back(message.begin(), message.end());
    log.push_back("sysex");
  }
  // A path missing from disk gives nullopt, while an empty file gives an empty vector, so the two
  // cases can be tested separately. Longer files are cut to the limit.
  std::optional<Bytes> ReadStart(std::string_view dos_path, std::size_t limit) override {
    const auto found = disk.find(std::string(dos_path));
    if (found == disk.end()) return std::nullopt;
    const Bytes& bytes = found->second;
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(limit, bytes.size())));
  }
  std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) override {
    if (write_error) return write_error;
    written[std::string(dos_path)] = Bytes(message.begin(), message.end());
    return std::nullopt;
  }
  std::string AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                      int max_length) override {
    questions.push_back({std::string(caption), std::string(prompt), std::string(default_text), max_length});
    if (names.empty()) return {};
    std::string name = names.front();
    names.pop_front();
    return name;
  }
  int DigitalBass() const override { return bass; }
  int DigitalTreble() const override { return treble; }

 private:
  std::string Accesses() const { return std::to_string(ports_.Log().size()); }
  const io::RecordingPortIo& ports_;
};

// A record as REVERB.DAT or CHORUS.DAT holds it, laid out here byte by byte:
// the length byte, the name in a 20-character field, the little-endian words.
inline Bytes NameField(const std::string& name) {
  // The field takes 1 + 20 bytes, and the unused tail stays zero: "Solo" gives 4, the four
  // letters, then sixteen zeros. The copy below has no bound of its own, so a name must not exceed
  // 20 characters.
  Bytes bytes(21, 0);
  bytes[0] = std::uint8_t(name.size());
  std::copy(name.begin(), name.end(), bytes.begin() + 1);
  return bytes;
}
// Low byte first: 0x1234 adds 34 12. Bits above the given size are dropped.
inline void AppendWord(Bytes& bytes, std::uint32_t value, int size = 2) {
  for (int i = 0; i < size; ++i) bytes.push_back(std::uint8_t(value >> (8 * i)));
}
// 21 bytes of name and 28 words of 2 bytes make a record of 77 bytes.
inline Bytes ReverbRecordBytes(const std::string& name, const card::ReverbBlock& words) {
  Bytes bytes = NameField(name);
  for (const std::uint16_t word : words) AppendWord(bytes, word);
  return bytes;
}
// 21 + 3 * 2 + 2 * 4 gives 35 bytes. Only doublewords 0 and 1 are stored; the other two of the
// chip's four are not part of a record.
inline Bytes ChorusRecordBytes(const std::string& name, std::array<std::uint16_t, 3> words,
                               std::array<std::uint32_t, 2> doublewords) {
  Bytes bytes = NameField(name);
  for (const std::uint16_t word : words) AppendWord(bytes, word);
  for (const std::uint32_t doubleword : doublewords) AppendWord(bytes, doubleword, 4);
  return bytes;
}
// Words 0x1000 + 0x0101 * i + seed, distinct from every built-in variation.
inline card::ReverbBlock Words(std::uint16_t seed) {
  // The seed shifts each word by the same amount, so two blocks with different seeds differ
  // everywhere. Words(7) starts with 0x1007 and ends with 0x1000 + 0x1B1B + 7 = 0x2B22.
  card::ReverbBlock words{};
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = std::uint16_t(0x1000 + 0x0101 * i + seed);
  return words;
}

// Ends the name of each built-in variation in the lists, and counts as part of the name when names
// are compared.
inline const std::string kMark = "\xAE";

class FxManagerLogicTest : public ::testing::Test {
 protected:
  FxManagerLogicTest() { ports_.SetSampleCounterStep(512); }

  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Bytes ReadFile(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Records follow each other without header or separator, so a record's position alone decides
  // its list entry. An empty list still creates the file, with no bytes in it.
  void WriteRecords(const std::string& name, const std::vector<Bytes>& records) const {
    Bytes all;
    for (const Bytes& record : records) all.insert(all.end(), record.begin(), record.end());
    WriteFile(name, all);
  }
  // VANTEL.INI with these [General] lines and the delivered parameter names.
  void WriteSettings(const std::string& general, int parameter_keys = 28) const {
    // The general text must end its own lines with CR LF, because the next section's heading is
    // appended directly. Fewer than 28 keys leaves the later rows without a name.
    std::string text = "[General]\r\n" + general + "[Reverb parameters]\r\n";
    for (int i = 0; i < parameter_keys; ++i) text += "Param" + std::to_string(i) + "=x\r\n";
    std::ofstream(folder_ / "VANTEL.INI", std::ios::binary) << text;
  }
  void Start() {
    // Settings are read afresh on each call, so a test may call Start again to return the page to
    // its saved selections.
    const settings::SettingsFile settings(folder_ / "VANTEL.INI");
    fx_.Start(settings);
  }
  // Chooses an entry as the user does: the selection, then its handler.
  void Choose(EffectKind kind, int index) {
    view_.SetVariationIndex(kind, index);
    if (kind == EffectKind::Reverb) {
      fx_.CstReverbChange();
    } else {
      fx_.cstChorusChange();
    }
  }

  // What the chip's registers hold.
  card::ReverbBlock ChipReverb() const {
    // Reads the port model's registers rather than CurrentReverb, so a block that was stored but
    // not sent shows up as a difference.
    card::ReverbBlock words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = Cell(card::ReverbRegisters[i]);
    return words;
  }
  card::ChorusBlock ChipChorus() const {
    card::ChorusBlock chorus;
    for (std::size_t i = 0; i < chorus.words.size(); ++i) chorus.words[i] = Cell(card::ChorusRegisters.words[i]);
    for (std::size_t i = 0; i < chorus.doublewords.size(); ++i) {
      const card::EmuRegister reg = card::ChorusRegisters.doublewords[i];
      chorus.doublewords[i] = ports_.Emu().Cell32(std::uint8_t(reg.pointer), Port(reg.port));
    }
    return chorus;
  }
  std::uint16_t Cell(card::EmuRegister reg) const {
    return ports_.Emu().Cell(std::uint8_t(reg.pointer), Port(reg.port));
  }
  // The register tables carry port addresses that are decoded here against base 0x620. The result
  // is dereferenced unchecked, so only addresses that decode to one of the chip's ports may be
  // passed.
  static io::EmuPort Port(std::uint16_t table_port) { return *io::DecodeEmuPort(table_port, 0x620); }
  std::size_t Accesses() const { return ports_.Log().size(); }

  // Members are built in this order and destroyed in reverse: the card and the host refer to the
  // port model, and the controller, which comes last, refers to nearly all of the others.
  test::TempDir folder_;
  mutable io::RecordingPortIo ports_;
  // Owned by pointer so that a test can drop the card or put another in its place; the running
  // controller sees the change.
  std::unique_ptr<card::Card> card_ = std::make_unique<card::Card>(ports_);
  std::string card_error_;
  bool new_drivers_ = true;
  RecordingView view_;
  RecordingHost host_{ports_};
  // The host is passed seven times, once for each interface it implements.
  FxManagerController fx_{FxManagerParts{view_, host_, host_, host_, host_, host_, host_, host_, new_drivers_, card_,
                                         card_error_, folder_.path()}};
};

}  // namespace vantel::fx_manager::testing
