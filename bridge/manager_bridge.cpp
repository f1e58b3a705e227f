#include "bridge/manager_bridge.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dialogs/message_box.hpp"
#include "platform/fs/dos_path.hpp"

namespace vantel::bridge {
namespace {

// A 16-bit argument as a 32-bit message parameter (sign-extended, as the
// manager received it from 16-bit code).
std::uintptr_t Number(std::int16_t value) {
  return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

std::uintptr_t Address(void* variable) { return reinterpret_cast<std::uintptr_t>(variable); }

std::uint16_t Word(std::int16_t value) { return static_cast<std::uint16_t>(value); }

std::string Bytes(Text text) { return std::string(text.begin(), text.end()); }

void ShowError(std::string text, std::string caption) {
  // The exclamation icon: the service's warning kind.
  dialogs::Message message;
  message.text = std::move(text);
  message.caption = std::move(caption);
  message.kind = dialogs::MessageKind::Warning;
  message.buttons = dialogs::Buttons::Ok;
  dialogs::Current().Show(message);
}

// Room for the manager's reason for a failure.
constexpr std::size_t kReasonRoom = 512;

// The longest line a .VSF reader keeps; the rest of a longer line is
// skipped, as the system's text-file reading does.
constexpr std::size_t kMaxVsfLine = 255;

// Ctrl-Z: files written by DOS-era editors end with it, and text-file
// reading has always stopped there.
constexpr char kEndOfFileMark = '\x1A';

// Reads the next line without its CR LF (or LF) end; false at the end of
// the file, at the end-of-file mark or on a read error. Characters past the
// longest line are skipped as they are read, so no line, however long,
// takes more memory than that.
bool ReadVsfLine(std::istream& in, std::string& line) {
  line.clear();
  bool any = false;
  bool marked = false;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    any = true;
    if (c == '\n') break;
    if (c == kEndOfFileMark) {
      marked = true;
      in.setstate(std::ios::eofbit);
      break;
    }
    if (line.size() <= kMaxVsfLine) line += static_cast<char>(c);
  }
  if (!any || (marked && line.empty())) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxVsfLine) line.resize(kMaxVsfLine);
  return true;
}

// --- The last results, per thread ---
//
// Each thread keeps the last result of every bridge it has used lately in a
// small table of its own: only that thread reads or writes it, so keeping a
// result is a few plain stores, wait-free and without allocation, fit for
// the MIDI input callback and the timer tick. A process has one or two
// bridges; should a thread use more than the table holds, the bridge it
// used longest ago loses its entry and reads as 0 there again.

constexpr std::size_t kResultsPerThread = 8;

struct ThreadResult {
  std::uint64_t bridge = 0;  // 0: a free slot
  AweManResult result = AWEMAN_OK;
  std::uint64_t written = 0;  // when, on this thread's own count
};

struct ThreadResults {
  std::array<ThreadResult, kResultsPerThread> slots{};
  std::uint64_t writes = 0;
};

// Constant-initialised and trivially destroyed: reaching it runs no
// constructor, registers no destructor and allocates nothing.
constinit thread_local ThreadResults thread_results;

constinit std::atomic<std::uint64_t> next_bridge_id{1};

}  // namespace

ManagerBridge::ManagerBridge(std::string_view library_name)
    : id_(next_bridge_id.fetch_add(1, std::memory_order_relaxed)), library_name_(library_name) {}

AweManResult ManagerBridge::AWEMANERROR() const noexcept {
  for (const ThreadResult& slot : thread_results.slots) {
    if (slot.bridge == id_) return slot.result;
  }
  return AWEMAN_OK;
}

void ManagerBridge::Keep(AweManResult result) const noexcept {
  ThreadResults& results = thread_results;
  ThreadResult* target = &results.slots[0];
  for (ThreadResult& slot : results.slots) {
    if (slot.bridge == id_) {
      target = &slot;
      break;
    }
    if (slot.written < target->written) target = &slot;  // a free slot was never written
  }
  target->bridge = id_;
  target->result = result;
  target->written = ++results.writes;
}

ManagerBridge::~ManagerBridge() {
  if (!IsOpen()) return;
  StopSenders();
  entry_(handle_, AWEMAN_CLOSE, 0, 0);
}

void ManagerBridge::StopSenders() {
  // Senders see the manager closed from here on; the ones already inside
  // the entry finish before the library can go away under them. Both this
  // load and the senders' count-then-check are sequentially consistent: an
  // acquire load could be ordered before the store above and miss a sender
  // that still saw the manager open.
  open_.store(false);
  while (senders_.load() != 0) std::this_thread::yield();
}

AweManResult ManagerBridge::Send(std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) {
  const AweManResult result = entry_(handle_, message, param1, param2);
  Keep(result);
  return result;
}

bool ManagerBridge::Failed(AweManResult result, std::string_view error) {
  if (result == AWEMAN_OK) return false;
  if (!error.empty()) ShowError(WithReason(error), "Error");
  return true;
}

std::string ManagerBridge::WithReason(std::string_view text) {
  std::string shown(text);
  if (entry_ == nullptr) return shown;
  std::array<std::uint8_t, kReasonRoom> reason{};
  ManagerText record{};
  record.size = static_cast<std::uint32_t>(reason.size());
  record.text = reason.data();
  // Sent past Send: asking why must not become the last result.
  if (entry_(handle_, AWEMAN_GET_LAST_ERROR, Address(&record), 0) != AWEMAN_OK) return shown;
  const std::uint32_t length = std::clamp<std::uint32_t>(record.returned_length, 1, record.size) - 1;
  // A manager that does not know the message leaves the record alone.
  if (length == 0 || reason[0] == 0) return shown;
  shown += '\r';
  shown.append(reinterpret_cast<const char*>(reason.data()), strnlen(reinterpret_cast<const char*>(reason.data()), length));
  return shown;
}

bool ManagerBridge::OPENAWEMAN() {
  Keep(AWEMAN_OK);
  if (IsOpen()) return false;
  // A library kept from an earlier failed open is replaced only after the
  // new one is loaded, so it is never unloaded in between.
  library_ = module::Library::Load(library_name_);
  if (!library_) return false;
  entry_ = library_.EntryAs<AweManResult(AweManHandle, std::uint16_t, std::uintptr_t, std::uintptr_t)>(
      AWEMAN_ENTRY_NAME);
  if (entry_ == nullptr) return false;
  handle_ = 0;
  const AweManResult result = entry_(0, AWEMAN_OPEN, Address(&handle_), 0);
  Keep(result);
  if (result != AWEMAN_OK) return false;
  open_.store(true);
  return true;
}

void ManagerBridge::CLOSEAWEMAN() {
  if (!IsOpen()) return;
  StopSenders();
  Failed(Send(AWEMAN_CLOSE, 0, 0), "Cannot Close AWEMAN.DLL!");
  library_.Unload();
  entry_ = nullptr;
}

void ManagerBridge::AWESENDMIDI(std::int16_t high_word, std::int16_t low_word) noexcept {
  senders_.fetch_add(1);
  if (open_.load()) {
    Keep(entry_(handle_, AWEMAN_SEND_MIDI, AWEMAN_BANK_PROGRAM(high_word, low_word), 0));
  }
  senders_.fetch_sub(1, std::memory_order_release);
}

std::int16_t ManagerBridge::AWEGETVER() {
  if (!IsOpen()) return 0;
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  if (Failed(Send(AWEMAN_GET_VERSION, Address(&major), Address(&minor)), "Cannot get AWEMAN version !")) return 0;
  return static_cast<std::int16_t>(major * 100 + minor);
}

void ManagerBridge::GETAWE32RAM(std::int32_t& total, std::int32_t& free_memory) {
  if (!IsOpen()) return;
  // The manager counts 16-bit words; 512 of them make a kilobyte. The
  // variables are divided even after a failure, as callers expect.
  Failed(Send(AWEMAN_GET_DRAM_INFO, Address(&total), Address(&free_memory)), "Cannot get AWE DRAM info!");
  total /= 512;
  free_memory /= 512;
}

void ManagerBridge::GETEFX(std::int16_t& reverb, std::int16_t& chorus) {
  if (!IsOpen()) return;
  Failed(Send(AWEMAN_GET_EFFECTS, ParamsAddress(), 0), "Cannot get EFX settings!");
  reverb = static_cast<std::int16_t>(params_.reverb_type);
  chorus = static_cast<std::int16_t>(params_.chorus_type);
}

void ManagerBridge::GETEQ(std::int16_t& bass, std::int16_t& treble) {
  if (!IsOpen()) return;
  Failed(Send(AWEMAN_GET_EFFECTS, ParamsAddress(), 0), "Cannot get EQ settings!");
  bass = static_cast<std::int16_t>(params_.bass);
  treble = static_cast<std::int16_t>(params_.treble);
}

void ManagerBridge::SETREVERB(std::int16_t reverb) {
  if (!IsOpen()) return;
  params_.word3 = 0;
  Failed(Send(AWEMAN_GET_EFFECTS, ParamsAddress(), 0), "Cannot get EFX !");
  params_.reverb_type = Word(reverb);
  Failed(Send(AWEMAN_SET_EFFECTS, ParamsAddress(), 0), "Cannot set EFX !");
}

void ManagerBridge::SETCHORUS(std::int16_t chorus) {
  if (!IsOpen()) return;
  params_.word3 = 0;
  Send(AWEMAN_GET_EFFECTS, ParamsAddress(), 0);
  params_.chorus_type = Word(chorus);
  Failed(Send(AWEMAN_SET_EFFECTS, ParamsAddress(), 0), "Cannot set EFX !");
}

void ManagerBridge::SETEFX(std::int16_t reverb, std::int16_t chorus) {
  if (!IsOpen()) return;
  params_.word3 = 0;
  params_.reverb_type = Word(reverb);
  params_.chorus_type = Word(chorus);
  Failed(Send(AWEMAN_SET_EFFECTS, ParamsAddress(), 0), "Cannot set EFX !");
}

void ManagerBridge::SETFXEQ(std::int16_t reverb, std::int16_t chorus, std::int16_t bass, std::int16_t treble) {
  if (!IsOpen()) return;
  params_.word3 = 0;
  params_.reverb_type = Word(reverb);
  params_.chorus_type = Word(chorus);
  params_.bass = Word(bass);
  params_.treble = Word(treble);
  Failed(Send(AWEMAN_SET_EFFECTS_EQ, ParamsAddress(), 0), "Cannot send FXEQ message !");
}

void ManagerBridge::PassText(Text text, std::uint32_t size) {
  // A string argument has at most 255 characters; the buffer keeps room for
  // the terminating zero.
  const std::size_t length = std::min(text.size(), sizeof passed_text_ - 1);
  std::copy_n(text.begin(), length, passed_text_);
  passed_text_[length] = 0;
  text_.size = size;
  text_.text = passed_text_;
}

void ManagerBridge::ReceiveText(ResultText text, std::uint32_t room, std::uint16_t message, std::uintptr_t param1,
                                std::uintptr_t param2, std::string_view error) {
  text_.size = room;
  text_.text = text.data() + 1;
  text[0] = 0;
  if (Failed(Send(message, param1, param2), error)) return;
  // The manager's length counts the terminating zero; a length beyond the
  // room it was given is not believed.
  const std::uint32_t length = std::clamp<std::uint32_t>(text_.returned_length, 1, room) - 1;
  text[0] = static_cast<std::uint8_t>(length);
}

std::int16_t ManagerBridge::GETSYNBANK() {
  if (!IsOpen()) return 0;
  text_.size = sizeof scratch_;
  text_.text = scratch_;
  Failed(Send(AWEMAN_GET_SYNTH_BANK, TextAddress(), 0), "Cannot get synth emulation info !");
  return static_cast<std::int16_t>(text_.index);
}

void ManagerBridge::SELECTSYNBANK(std::int16_t emulation) {
  if (!IsOpen()) return;
  Failed(Send(AWEMAN_SELECT_SYNTH_BANK, Number(emulation), 0), "Cannot set synth bank !");
}

void ManagerBridge::GETSYNTHPATH(ResultText text, std::int16_t emulation) {
  text[0] = 0;
  if (!IsOpen()) return;
  text_.index = Word(emulation);
  ReceiveText(text, 255, AWEMAN_GET_SYNTH_PATH, TextAddress(), 0, "Cannot Get Synth Path !");
}

void ManagerBridge::SETSYNTHPATH(std::int16_t emulation, Text path) {
  if (!IsOpen()) return;
  PassText(path, 255);
  text_.index = Word(emulation);
  Failed(Send(AWEMAN_SET_SYNTH_PATH, TextAddress(), 0), "Cannot set Synth Path !");
}

void ManagerBridge::LOADSBK(std::int16_t bank, Text file_name) {
  if (!IsOpen()) return;
  PassText(file_name);
  text_.index = 0;
  Failed(Send(AWEMAN_LOAD_SBK, Number(bank), TextAddress()), "Cannot load " + Bytes(file_name));
}

void ManagerBridge::GETSBK(ResultText text, std::int16_t bank) {
  text[0] = 0;
  if (!IsOpen()) return;
  ReceiveText(text, 200, AWEMAN_GET_SBK_INFO, Number(bank), TextAddress(), "Cannot get SBK info !");
}

void ManagerBridge::CLEARSBK(std::int16_t bank) {
  if (!IsOpen()) return;
  Failed(Send(AWEMAN_CLEAR_SBK, Number(bank), 0), "Cannot clear user bank !");
}

void ManagerBridge::LOADINSTR(std::int16_t bank, std::int16_t preset, Text file_name, std::int16_t source_preset) {
  if (!IsOpen()) return;
  params_.bank = Word(bank);
  params_.program = Word(preset);
  PassText(file_name);
  text_.source = Word(source_preset);
  text_.index = 0;
  Failed(Send(AWEMAN_LOAD_INSTRUMENT, ParamsAddress(), TextAddress()), "Cannot Load instrument !");
}

void ManagerBridge::SLOADINSTR(std::int16_t bank, std::int16_t preset, Text file_name, std::int16_t source_preset,
                               std::int16_t source_bank) {
  if (!IsOpen()) return;
  LoadInstrument(bank, preset, file_name, source_preset, source_bank);
}

AweManResult ManagerBridge::LoadInstrument(std::int16_t bank, std::int16_t preset, Text file_name,
                                           std::int16_t source_preset, std::int16_t source_bank) {
  // Bank 0 holds the emulation's own sounds; single instruments meant for
  // it live in bank 128.
  params_.bank = Word(bank == 0 ? 128 : bank);
  params_.program = Word(preset);
  PassText(file_name);
  text_.source = AWEMAN_SOURCE(source_preset, source_bank);
  text_.index = 0;
  const AweManResult result = Send(AWEMAN_LOAD_INSTRUMENT, ParamsAddress(), TextAddress());
  Failed(result, suppress_instrument_errors_ ? "" : "Cannot Load instrument !");
  return result;
}

void ManagerBridge::GETINSTRDESC(ResultText text, std::int16_t bank, std::int16_t preset) {
  text[0] = 0;
  if (!IsOpen()) return;
  params_.bank = Word(bank);
  params_.program = Word(preset);
  ReceiveText(text, 255, AWEMAN_GET_INSTRUMENT_INFO, ParamsAddress(), TextAddress(), "Cannot get instrument info !");
}

void ManagerBridge::CLEARINSTR(std::int16_t bank, std::int16_t preset) {
  if (!IsOpen()) return;
  Failed(Send(AWEMAN_CLEAR_INSTRUMENT, Number(bank == 0 ? 128 : bank), Number(preset)), "Cannot clear instrument !");
}

void ManagerBridge::AWECLEARWAV(std::int16_t bank, std::int16_t program) {
  if (!IsOpen()) return;
  Send(AWEMAN_CLEAR_INSTRUMENT, Number(bank), Number(program));
}

void ManagerBridge::AWELOADWAV(std::int16_t bank, std::int16_t program, Text file_name) {
  if (!IsOpen()) return;
  PassText(file_name);
  text_.index = 0;
  Failed(Send(AWEMAN_LOAD_WAVE, AWEMAN_BANK_PROGRAM(bank, program), TextAddress()), "Cannot load .wav file !");
}

void ManagerBridge::AWEGETWAV(ResultText text, std::int16_t program) {
  text[0] = 0;
  if (!IsOpen()) return;
  text_.index = Word(program);
  ReceiveText(text, 255, AWEMAN_GET_WAVE_INFO, TextAddress(), 0, "Cannot get WAV info !");
}

std::optional<AweManResult> ManagerBridge::LoadVsfLine(Text line) {
  if (IsVsfComment(line)) return std::nullopt;
  const VsfEntry entry = ParseVsfEntry(line);
  return LoadInstrument(entry.bank, entry.program, entry.file_name, entry.source_preset, entry.source_bank);
}

void ManagerBridge::LOADVSFINSTR(Text line) {
  if (!IsOpen()) {
    ShowError("AWEMAN Not OPEN!", "Error!");
    return;
  }
  LoadVsfLine(line);
}

void ManagerBridge::LoadVsfFile(Text file_name) {
  std::ifstream file;
  try {
    const std::filesystem::path native = fs::ToNative(Bytes(file_name));
    // A device or a FIFO has no end to read to (and a FIFO may never open):
    // it cannot be read as a file, so it reads as an empty one.
    std::error_code error;
    if (!std::filesystem::is_regular_file(native, error)) return;
    file.open(native, std::ios::binary);
  } catch (const fs::PathError&) {
    return;  // a path that names no file reads as an empty file
  }
  std::string line;
  while (ReadVsfLine(file, line)) {
    const Text bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    // The line's own result, as the load gave it.
    const std::optional<AweManResult> loaded = LoadVsfLine(bytes);
    if (loaded && *loaded != AWEMAN_OK && report_next_file_error_) {
      ShowError(WithReason("Error loading " + line + "\rSubsequent errors will not be displayed for this .VSF."),
                "Error");
      report_next_file_error_ = false;
    }
  }
}

void ManagerBridge::LOADVSF(Text file_name) {
  if (!IsOpen()) return;
  suppress_instrument_errors_ = true;
  report_next_file_error_ = true;
  // Whatever ends the file (its end, a read error, a malformed line), the
  // file is closed and instrument errors are shown again afterwards.
  struct Unsuppress {
    bool& flag;
    ~Unsuppress() { flag = false; }
  } unsuppress{suppress_instrument_errors_};
  LoadVsfFile(file_name);
}

}  // namespace vantel::bridge
