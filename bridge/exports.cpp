// The C exports: each forwards to this library's one bridge object and keeps
// every exception on this side of the library boundary.

#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "bridge/manager_bridge.hpp"
#include "bridge/notevia_bridge.h"
#include "platform/dialogs/message_box.hpp"

namespace {

using vantel::bridge::ManagerBridge;
using vantel::bridge::ResultText;
using vantel::bridge::Text;

// The bridge object lives as long as the process and is never destroyed:
// at exit, libraries are torn down in an order of the loader's choosing, and
// the manager library may still have threads of its own running.
class BridgeStorage {
 public:
  BridgeStorage() { std::construct_at(Pointer()); }
  ManagerBridge& Get() { return *std::launder(Pointer()); }

 private:
  ManagerBridge* Pointer() { return reinterpret_cast<ManagerBridge*>(storage_); }
  alignas(ManagerBridge) std::byte storage_[sizeof(ManagerBridge)];
};

// Built when the library is loaded, so no caller (AWESENDMIDI on a MIDI
// thread included) ever waits for it to be built.
BridgeStorage storage;

ManagerBridge& Bridge() { return storage.Get(); }

Text Argument(const std::uint8_t* text) { return text == nullptr ? Text{} : Text(text + 1, text[0]); }

void Show(const char* text) {
  try {
    vantel::dialogs::Message message;
    message.text = text;
    message.kind = vantel::dialogs::MessageKind::Error;
    vantel::dialogs::Current().Show(message);
  } catch (...) {
  }
}

// Runs one bridge routine. A malformed Virtual SoundFont line's conversion
// error is shown as the program's own error handler would show it (with
// the program's caption); anything else that escapes is shown too rather
// than crossing into the caller, who then gets 0, false or nothing.
template <typename Routine>
std::invoke_result_t<Routine> Shielded(Routine&& routine) {
  using Result = std::invoke_result_t<Routine>;
  try {
    return std::forward<Routine>(routine)();
  } catch (const std::exception& error) {
    Show(error.what());
  } catch (...) {
  }
  if constexpr (!std::is_void_v<Result>) return Result{};
}

}  // namespace

extern "C" {

uint8_t OPENAWEMAN(void) { return Shielded([] { return Bridge().OPENAWEMAN(); }) ? 1 : 0; }

void CLOSEAWEMAN(void) {
  Shielded([] { Bridge().CLOSEAWEMAN(); });
}

int32_t AWEMANERROR(void) { return Bridge().AWEMANERROR(); }

int16_t AWEGETVER(void) { return Shielded([] { return Bridge().AWEGETVER(); }); }

void GETAWE32RAM(int32_t* total, int32_t* free_memory) {
  int32_t unused_total = 0;
  int32_t unused_free = 0;
  Shielded([&] {
    Bridge().GETAWE32RAM(total ? *total : unused_total, free_memory ? *free_memory : unused_free);
  });
}

void AWESENDMIDI(int16_t high_word, int16_t low_word) { Bridge().AWESENDMIDI(high_word, low_word); }

void GETEFX(int16_t* reverb, int16_t* chorus) {
  int16_t unused_reverb = 0;
  int16_t unused_chorus = 0;
  Shielded([&] { Bridge().GETEFX(reverb ? *reverb : unused_reverb, chorus ? *chorus : unused_chorus); });
}

void GETEQ(int16_t* bass, int16_t* treble) {
  int16_t unused_bass = 0;
  int16_t unused_treble = 0;
  Shielded([&] { Bridge().GETEQ(bass ? *bass : unused_bass, treble ? *treble : unused_treble); });
}

void SETREVERB(int16_t reverb) {
  Shielded([=] { Bridge().SETREVERB(reverb); });
}

void SETCHORUS(int16_t chorus) {
  Shielded([=] { Bridge().SETCHORUS(chorus); });
}

void SETEFX(int16_t reverb, int16_t chorus) {
  Shielded([=] { Bridge().SETEFX(reverb, chorus); });
}

void SETFXEQ(int16_t reverb, int16_t chorus, int16_t bass, int16_t treble) {
  Shielded([=] { Bridge().SETFXEQ(reverb, chorus, bass, treble); });
}

int16_t GETSYNBANK(void) { return Shielded([] { return Bridge().GETSYNBANK(); }); }

void SELECTSYNBANK(int16_t emulation) {
  Shielded([=] { Bridge().SELECTSYNBANK(emulation); });
}

void GETSYNTHPATH(uint8_t* text, int16_t emulation) {
  if (text == nullptr) return;
  Shielded([=] { Bridge().GETSYNTHPATH(ResultText(text, 256), emulation); });
}

void SETSYNTHPATH(int16_t emulation, const uint8_t* path) {
  Shielded([=] { Bridge().SETSYNTHPATH(emulation, Argument(path)); });
}

void LOADSBK(int16_t bank, const uint8_t* file_name) {
  Shielded([=] { Bridge().LOADSBK(bank, Argument(file_name)); });
}

void GETSBK(uint8_t* text, int16_t bank) {
  if (text == nullptr) return;
  Shielded([=] { Bridge().GETSBK(ResultText(text, 256), bank); });
}

void CLEARSBK(int16_t bank) {
  Shielded([=] { Bridge().CLEARSBK(bank); });
}

void LOADINSTR(int16_t bank, int16_t preset, const uint8_t* file_name, int16_t source_preset) {
  Shielded([=] { Bridge().LOADINSTR(bank, preset, Argument(file_name), source_preset); });
}

void SLOADINSTR(int16_t bank, int16_t preset, const uint8_t* file_name, int16_t source_preset,
                int16_t source_bank) {
  Shielded([=] { Bridge().SLOADINSTR(bank, preset, Argument(file_name), source_preset, source_bank); });
}

void GETINSTRDESC(uint8_t* text, int16_t bank, int16_t preset) {
  if (text == nullptr) return;
  Shielded([=] { Bridge().GETINSTRDESC(ResultText(text, 256), bank, preset); });
}

void CLEARINSTR(int16_t bank, int16_t preset) {
  Shielded([=] { Bridge().CLEARINSTR(bank, preset); });
}

void AWECLEARWAV(int16_t bank, int16_t program) {
  Shielded([=] { Bridge().AWECLEARWAV(bank, program); });
}

void AWELOADWAV(int16_t bank, int16_t program, const uint8_t* file_name) {
  Shielded([=] { Bridge().AWELOADWAV(bank, program, Argument(file_name)); });
}

void AWEGETWAV(uint8_t* text, int16_t program) {
  if (text == nullptr) return;
  Shielded([=] { Bridge().AWEGETWAV(ResultText(text, 256), program); });
}

void LOADVSFINSTR(const uint8_t* line) {
  Shielded([=] { Bridge().LOADVSFINSTR(Argument(line)); });
}

void LOADVSF(const uint8_t* file_name) {
  Shielded([=] { Bridge().LOADVSF(Argument(file_name)); });
}

}  // extern "C"
