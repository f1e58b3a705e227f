/*
 * Passes each request on to one bridge export, with numbers narrowed to 16 bits, texts going in
 * through Prefixed and texts coming back through TextResult. The loading and clearing calls return
 * nothing, so a caller learns of a failure by asking AweManError afterwards.
 */
#include "app/sounds/sounds_manager.hpp"

#include "bridge/notevia_bridge.h"
#include "engine/notevia.hpp"

namespace vantel::sounds {
namespace {

using notevia::detail::Prefixed;
using notevia::detail::TextResult;

// The cast checks no range: 127 stays 127, but 40000 would become -25536, so callers must stay
// within 16 bits.
std::int16_t I16(int value) { return static_cast<std::int16_t>(value); }

}  // namespace

// The temporary made by Prefixed lives until the end of the full expression, so its data is valid
// during the export's call and no longer.
void NoteviaSoundsManager::LoadSbk(int bank, std::string_view path) { LOADSBK(I16(bank), Prefixed(path).data()); }
void NoteviaSoundsManager::LoadVsf(std::string_view path) { LOADVSF(Prefixed(path).data()); }
void NoteviaSoundsManager::LoadWav(int bank, int program, std::string_view path) {
  AWELOADWAV(I16(bank), I16(program), Prefixed(path).data());
}
void NoteviaSoundsManager::ClearSbk(int bank) { CLEARSBK(I16(bank)); }
void NoteviaSoundsManager::ClearInstr(int bank, int preset) { CLEARINSTR(I16(bank), I16(preset)); }

std::string NoteviaSoundsManager::GetSbk(int bank) {
  return TextResult([&](std::uint8_t* text) { GETSBK(text, I16(bank)); });
}
std::string NoteviaSoundsManager::GetInstrDesc(int bank, int preset) {
  return TextResult([&](std::uint8_t* text) { GETINSTRDESC(text, I16(bank), I16(preset)); });
}
std::string NoteviaSoundsManager::GetWav(int program) {
  return TextResult([&](std::uint8_t* text) { AWEGETWAV(text, I16(program)); });
}

SampleMemory NoteviaSoundsManager::GetAwe32Ram() {
  // The export leaves the variables alone when the manager is closed.
  SampleMemory memory;
  GETAWE32RAM(&memory.total, &memory.free);
  // With a closed manager the caller therefore gets the values SampleMemory was constructed with.
  return memory;
}

void NoteviaSoundsManager::SelectSynBank(int emulation) { SELECTSYNBANK(I16(emulation)); }
int NoteviaSoundsManager::GetSynBank() { return GETSYNBANK(); }
std::string NoteviaSoundsManager::GetSynthPath(int emulation) {
  return TextResult([&](std::uint8_t* text) { GETSYNTHPATH(text, I16(emulation)); });
}
void NoteviaSoundsManager::SetSynthPath(int emulation, std::string_view path) {
  SETSYNTHPATH(I16(emulation), Prefixed(path).data());
}
std::int32_t NoteviaSoundsManager::AweManError() { return AWEMANERROR(); }

}  // namespace vantel::sounds
