#pragma once

// What the FX Manager page needs of the rest of the program, each through a
// small interface: the card manager's two effect calls, the synthesizer
// bracket, the dialogs service, the MIDI output for "Send SysEx", and the
// files it imports and writes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::fx_manager {

// A reverb and a chorus variation number, as the card manager counts them
// (0..7, the built-in ones).
struct EffectTypes {
  int reverb = 0;
  int chorus = 0;
  friend bool operator==(const EffectTypes&, const EffectTypes&) = default;
};

// The card manager as this page uses it. Failures are shown by the bridge
// in its own words; with the manager closed nothing is sent.
class FxBridge {
 public:
  virtual ~FxBridge() = default;
  // GETEFX: the card's current variations. The bridge assigns whatever the
  // manager answered, also after a failure; with the manager closed the
  // values passed in come back.
  virtual EffectTypes GetEfx(EffectTypes current) = 0;
  // SETFXEQ: variations and the digital equaliser (bass, treble 0..11) in
  // one message.
  virtual void SetFxEq(int reverb, int chorus, int bass, int treble) = 0;
};

// The calls go to libnotevia.so's exports.
class NoteviaFxBridge final : public FxBridge {
 public:
  EffectTypes GetEfx(EffectTypes current) override;
  void SetFxEq(int reverb, int chorus, int bass, int treble) override;
};

// SynthBracketOpen / SynthBracketClose of the main window.
class SynthBracketLink {
 public:
  virtual ~SynthBracketLink() = default;
  virtual void SynthBracketOpen() = 0;
  virtual void SynthBracketClose() = 0;
};

// The bracket open for as long as the object lives, so every way out of a
// chip write closes it.
class SynthBracketScope {
 public:
  explicit SynthBracketScope(SynthBracketLink& link) : link_(link) { link_.SynthBracketOpen(); }
  ~SynthBracketScope() { link_.SynthBracketClose(); }
  SynthBracketScope(const SynthBracketScope&) = delete;
  SynthBracketScope& operator=(const SynthBracketScope&) = delete;

 private:
  SynthBracketLink& link_;
};

// The dialogs service (capture suspended while each is open).
class FxDialogs {
 public:
  virtual ~FxDialogs() = default;
  virtual dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                              dialogs::Buttons buttons = dialogs::Buttons::Ok) = 0;
  // The chosen file as an absolute DOS path; nullopt when cancelled.
  virtual std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) = 0;
};

// The program's MIDI output.
class SysExOutput {
 public:
  virtual ~SysExOutput() = default;
  virtual bool MidiOpen() const = 0;  // MIDIOPEN: a device is open
  // MIDISYSEX: the whole message, 0xF0 to 0xF7, to the open device.
  virtual void MidiSysEx(std::span<const std::uint8_t> message) = 0;
};

// Files the page reads and writes, named by DOS paths.
class FxFiles {
 public:
  virtual ~FxFiles() = default;
  // The file's first `limit` bytes (all of it when it is shorter); nullopt
  // when it cannot be opened or read.
  virtual std::optional<std::vector<std::uint8_t>> ReadStart(std::string_view dos_path, std::size_t limit) = 0;
  // Writes the bytes as the whole .syx file, complete or not at all; the
  // reason (Windows-1252 text) when that failed.
  virtual std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) = 0;
};

// The files of the DOS name space on this machine's disks.
class DiskFxFiles final : public FxFiles {
 public:
  std::optional<std::vector<std::uint8_t>> ReadStart(std::string_view dos_path, std::size_t limit) override;
  std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) override;
};

}  // namespace vantel::fx_manager
