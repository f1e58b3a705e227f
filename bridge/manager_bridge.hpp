#pragma once
// The synthesizer-manager bridge: loads AWEMAN.DLL at run time and wraps each
// manager operation the system uses in one routine. One object holds the
// whole bridge state (library, entry, manager handle, the two request
// records; its last results live with the threads, below); each library
// that contains the bridge has its own.
//
// The routines carry the names of the exports they implement (notevia_bridge.h
// forwards to them). All of them run on window code's thread except
// AWESENDMIDI, which may be called from any thread at any time, also while
// the manager is being opened or closed.
//
// The last result is kept per calling thread: AWEMANERROR answers with the
// result of the most recent message the calling thread sent through this
// bridge, so a note sent by the MIDI input or timer thread never hides the
// failure of a load that window code is about to look at.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/aweman_abi.h"
#include "bridge/vsf_line.hpp"
#include "platform/module/module.hpp"

namespace vantel::bridge {

// The characters of a string argument (without its length byte).
using Text = std::span<const std::uint8_t>;
// A string result: a 256-byte buffer filled as a length-prefixed string.
using ResultText = std::span<std::uint8_t, 256>;

class ManagerBridge {
 public:
  explicit ManagerBridge(std::string_view library_name = AWEMAN_LIBRARY_NAME);
  // Closes the manager when it is still open (without a message box).
  ~ManagerBridge();
  ManagerBridge(const ManagerBridge&) = delete;
  ManagerBridge& operator=(const ManagerBridge&) = delete;

  bool OPENAWEMAN();
  void CLOSEAWEMAN();
  // The calling thread's last result through this bridge; 0 when it has
  // sent nothing since its last OPENAWEMAN (or ever).
  AweManResult AWEMANERROR() const noexcept;
  bool IsOpen() const { return open_.load(std::memory_order_relaxed); }

  std::int16_t AWEGETVER();
  void GETAWE32RAM(std::int32_t& total, std::int32_t& free_memory);
  // No allocation, no wait, no message box.
  void AWESENDMIDI(std::int16_t high_word, std::int16_t low_word) noexcept;

  void GETEFX(std::int16_t& reverb, std::int16_t& chorus);
  void GETEQ(std::int16_t& bass, std::int16_t& treble);
  void SETREVERB(std::int16_t reverb);
  void SETCHORUS(std::int16_t chorus);
  void SETEFX(std::int16_t reverb, std::int16_t chorus);
  void SETFXEQ(std::int16_t reverb, std::int16_t chorus, std::int16_t bass, std::int16_t treble);

  std::int16_t GETSYNBANK();
  void SELECTSYNBANK(std::int16_t emulation);
  void GETSYNTHPATH(ResultText text, std::int16_t emulation);
  void SETSYNTHPATH(std::int16_t emulation, Text path);

  void LOADSBK(std::int16_t bank, Text file_name);
  void GETSBK(ResultText text, std::int16_t bank);
  void CLEARSBK(std::int16_t bank);

  void LOADINSTR(std::int16_t bank, std::int16_t preset, Text file_name, std::int16_t source_preset);
  void SLOADINSTR(std::int16_t bank, std::int16_t preset, Text file_name, std::int16_t source_preset,
                  std::int16_t source_bank);
  void GETINSTRDESC(ResultText text, std::int16_t bank, std::int16_t preset);
  void CLEARINSTR(std::int16_t bank, std::int16_t preset);

  void AWECLEARWAV(std::int16_t bank, std::int16_t program);
  void AWELOADWAV(std::int16_t bank, std::int16_t program, Text file_name);
  void AWEGETWAV(ResultText text, std::int16_t program);

  // Both throw ConversionError for a line whose numbers are not decimal
  // integers; LOADVSF has closed the file and ended the load by then.
  void LOADVSFINSTR(Text line);
  void LOADVSF(Text file_name);

  // The request record as the manager and the bridge left it.
  const ManagerParams& Params() const { return params_; }
  bool InstrumentErrorsSuppressed() const { return suppress_instrument_errors_; }

 private:
  // Marks the manager closed and waits for AWESENDMIDI calls in progress.
  void StopSenders();
  // Keeps `result` as the calling thread's last result. No allocation, no
  // wait: AWESENDMIDI uses it.
  void Keep(AweManResult result) const noexcept;
  // Sends one message with the manager handle and keeps its result.
  AweManResult Send(std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2);
  // Shows `error` (caption "Error") when the result is a failure, with the
  // manager's reason on a line of its own below it; true then.
  bool Failed(AweManResult result, std::string_view error);
  // `text`, and below it why the manager says the calling thread's last
  // message failed, when it says (AWEMAN_GET_LAST_ERROR). The last result
  // stays as it was.
  std::string WithReason(std::string_view text);
  // Points the text record at a zero-terminated copy of `text`.
  void PassText(Text text, std::uint32_t size);
  void PassText(Text text) { PassText(text, static_cast<std::uint32_t>(text.size() + 1)); }
  // Lets the manager fill `text` (room bytes after the length byte); an
  // empty result on failure.
  void ReceiveText(ResultText text, std::uint32_t room, std::uint16_t message, std::uintptr_t param1,
                   std::uintptr_t param2, std::string_view error);
  // SLOADINSTR's load with the manager open; its own result.
  AweManResult LoadInstrument(std::int16_t bank, std::int16_t preset, Text file_name, std::int16_t source_preset,
                              std::int16_t source_bank);
  // The load's result when the line was an entry; nothing for a comment.
  std::optional<AweManResult> LoadVsfLine(Text line);
  void LoadVsfFile(Text file_name);
  std::uintptr_t ParamsAddress() { return reinterpret_cast<std::uintptr_t>(&params_); }
  std::uintptr_t TextAddress() { return reinterpret_cast<std::uintptr_t>(&text_); }

  // Tells this bridge's last results apart from those of any other bridge,
  // including one that lived at the same address before; never reused.
  const std::uint64_t id_;
  std::string library_name_;
  module::Library library_;
  AWEManagerProc entry_ = nullptr;
  AweManHandle handle_ = 0;
  // Set once the open message succeeded; what AWESENDMIDI goes by.
  std::atomic<bool> open_{false};
  // AWESENDMIDI calls in progress: closing waits for them before the
  // library is unloaded under them.
  std::atomic<int> senders_{0};

  bool suppress_instrument_errors_ = false;
  bool report_next_file_error_ = false;

  ManagerParams params_{};
  ManagerText text_{};
  // Texts passed to the manager: the argument and a terminating zero.
  std::uint8_t passed_text_[256] = {};
  // What GETSYNBANK lets the manager fill; the text itself is not used.
  std::uint8_t scratch_[128] = {};
};

}  // namespace vantel::bridge
