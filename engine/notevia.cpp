// The exports of libnotevia.so over the library's one engine, bound to the
// platform's devices, timer and windows. Each export validates what it is
// given and lets no exception out; the interrupt-time ones (MIDIHANDLER,
// ONMIDITIMER and the sends) cannot throw.

#include "engine/notevia.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <string_view>

#include "engine/engine.hpp"
#include "engine/library_binding.hpp"
#include "engine/platform_services.hpp"
#include "platform/mm/midi_devices.hpp"

namespace vantel::engine {

namespace {

// The bridge's send call as a manager route.
class FunctionRoute final : public ManagerRoute {
 public:
  // Calls the pointer without testing it, so the route may be attached to the output only once Set
  // has received a non-null function. SetManagerRoute keeps that order.
  void Send(std::int16_t high_word, std::int16_t low_word) noexcept override { send_(high_word, low_word); }
  // Only while the route is not in use.
  void Set(ManagerSendFunction send) noexcept { send_ = send; }

 private:
  ManagerSendFunction send_ = nullptr;
};

// When an input device was started, on the clock's millisecond scale, so
// notes played through a timed output keep the times they arrived at.
bool InputStartTime(std::uint16_t device, std::uint32_t& start_ms) noexcept {
  std::uint64_t start_ns = 0;
  // On failure start_ms stays unwritten; a caller may read it only after a true result.
  if (mm::MidiInGetStartTimeNs(device, &start_ns) != mm::MmResult::kNoError) return false;
  // Whole milliseconds, rounded down: 5,000,999,999 ns gives 5000. Only the low 32 bits are kept,
  // so 4,294,967,301 ms, after about 49.7 days, gives 5.
  start_ms = static_cast<std::uint32_t>(start_ns / 1'000'000u);  // wraps as the clock does
  return true;
}

struct Library {
  // Registered in the constructor, before TheLibrary can hand the engine to a caller.
  Library() : engine({midi, clock, windows, timer}) { engine.Input().SetStartTimeQuery(&InputStartTime); }

  // Settled first, so that the device layer outlives the engine, which still
  // closes its output when the library goes.
  mm::MidiBackendKind backend = mm::ActiveMidiBackend();
  PlatformClock clock;
  PlatformMidi midi;
  PlatformWindows windows;
  PlatformTimer timer;
  FunctionRoute manager;
  // Declared last because members are built in declaration order and destroyed in reverse: the
  // engine starts with the services it is given already built and goes before them and before the
  // manager route.
  Engine engine;
};

// Built on the first call, whoever makes it. The initialiser in engine/manager_binding.cpp also
// comes through here while the library loads, and the order of initialisers in different source
// files is not fixed; a namespace-scope object could still be unbuilt at that moment.
Library& TheLibrary() {
  static Library library;
  return library;
}

// Load-time initialisation: the effect clock counts from here.
[[maybe_unused]] const bool kLoaded = (TheLibrary(), true);

Engine& TheEngine() { return TheLibrary().engine; }

// A view into the caller's memory, not a copy: it is good only as long as that buffer is. The
// bytes 3, '4', ',', '3' give the three characters after the length. Null gives an empty span, the
// same as a length of 0.
std::span<const std::uint8_t> BytesOf(const std::uint8_t* text) {
  if (text == nullptr) return {};
  return {text + 1, text[0]};
}

std::string_view TextOf(const std::uint8_t* text) {
  const auto bytes = BytesOf(text);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The length has to fit in byte 0, so a text of 300 characters is cut to 255 and fills the
// 256-byte buffer exactly. No terminator is written, and bytes past the text keep their old
// contents.
void WriteText(std::uint8_t* buffer, std::string_view text) {
  if (buffer == nullptr) return;
  const std::size_t length = std::min<std::size_t>(text.size(), 255);
  buffer[0] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, buffer + 1);
}

std::uint8_t Bool(bool value) { return value ? 1 : 0; }

// Window-code work that may allocate: a failure loses the call (and gives
// `fallback`) instead of crossing the library's boundary.
template <typename Work>
void Guarded(Work&& work) noexcept {
  // The function is noexcept, so an exception that got past this catch would end the process.
  // Changes the work made before it threw are not undone here.
  try {
    work();
  } catch (...) {
  }
}

// Result is deduced from the fallback alone, which is why callers write uint8_t{0} or int16_t{0}:
// a bare 0 would make it int. The work's own result is converted to that type.
template <typename Result, typename Work>
Result Guarded(Result fallback, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return fallback;
  }
}

}  // namespace

// Detaches the route before replacing its function, and attaches it again only for a non-null one,
// so the output is never given a route that would call null. Passing null therefore leaves the
// output without a manager route. It may be the call that first builds the library.
void SetManagerRoute(ManagerSendFunction send) noexcept {
  Library& library = TheLibrary();
  library.engine.Output().SetManagerRoute(nullptr);
  library.manager.Set(send);
  if (send != nullptr) library.engine.Output().SetManagerRoute(&library.manager);
}

void SetKeyboardHook(KeyboardHook* hook) { TheEngine().Keyboard().SetPlatformHook(hook); }

// Gives other source files the same engine the exports use; TheEngine itself is local to this one.
Engine& LibraryEngine() { return TheEngine(); }

}  // namespace vantel::engine

using vantel::engine::Bool;
using vantel::engine::Guarded;
using vantel::engine::TheEngine;

extern "C" {

// A start that throws reads as 0, the same as a device that could not be opened.
uint8_t STARTMIDI(int16_t device) {
  return Guarded(uint8_t{0}, [&] { return Bool(TheEngine().Output().Start(device)); });
}

void ENDMIDI(void) {
  Guarded([] { TheEngine().Output().End(); });
}

// Exports without Guarded, like this one, have no handler of their own: if the engine method
// behind one begins to allocate or throw, the export needs the wrapper.
uint8_t MIDIOPEN(void) { return Bool(TheEngine().Output().IsOpen()); }

uint8_t USEAWEMAN(void) { return Bool(TheEngine().Output().UsesManager()); }

void SETUSEAWEMAN(uint8_t on) { TheEngine().Output().SetUseManager(on != 0); }

int16_t MIDIOUTDEVS(void) {
  return Guarded(int16_t{0}, [] { return static_cast<int16_t>(TheEngine().Output().OutputDeviceCount()); });
}

int16_t MIDIINDEVS(void) {
  return Guarded(int16_t{0}, [] { return static_cast<int16_t>(TheEngine().Output().InputDeviceCount()); });
}

void MIDINAME(uint8_t* text, int16_t device) {
  // Written first so that a failing query leaves a valid empty string in the buffer instead of
  // whatever the caller had there.
  vantel::engine::WriteText(text, "");
  Guarded([&] { vantel::engine::WriteText(text, TheEngine().Output().DeviceName(device)); });
}

int16_t MIDIMANUFACTURER(int16_t device) {
  // The cast keeps 16 bits, so an id of 40000 reaches the caller as -25536; converting it to
  // uint16_t gives 40000 again.
  return Guarded(int16_t{0}, [&] { return static_cast<int16_t>(TheEngine().Output().Manufacturer(device)); });
}

int16_t MIDIPRODUCTID(int16_t device) {
  return Guarded(int16_t{0}, [&] { return static_cast<int16_t>(TheEngine().Output().ProductId(device)); });
}

int32_t MIDIMSG(int16_t kind, int16_t channel, int16_t data1, int16_t data2) {
  return static_cast<int32_t>(TheEngine().Output().Send(kind, channel, data1, data2));
}

void MIDISYSEX(const uint8_t* message) {
  // The prefix byte limits a message to 255 bytes, 0xF0 and 0xF7 included. Null arrives as an
  // empty message.
  Guarded([&] { TheEngine().Output().SendSysEx(vantel::engine::BytesOf(message)); });
}

int32_t MIDINOTEON(int16_t channel, int16_t octave, int16_t note, int16_t velocity) {
  // Octave and note travel separately and are joined further in: octave 5 with note 4 is MIDI note
  // 64.
  return static_cast<int32_t>(TheEngine().Output().NoteOn(channel, octave, note, velocity));
}

int32_t MIDINOTEOFF(int16_t channel, int16_t octave, int16_t note, int16_t velocity) {
  return static_cast<int32_t>(TheEngine().Output().NoteOff(channel, octave, note, velocity));
}

int32_t MIDISETPATCH(int16_t channel, int16_t program) {
  return static_cast<int32_t>(TheEngine().Output().SetPatch(channel, program));
}

int32_t MIDIPITCHBEND(int16_t channel, int16_t value) {
  return static_cast<int32_t>(TheEngine().Output().PitchBend(channel, value));
}

void AWE32NRPN(int16_t channel, int16_t parameter, int16_t value) {
  TheEngine().Output().Nrpn(channel, parameter, value);
}

void AWE32DATAENTRY(int16_t channel, int16_t value) { TheEngine().Output().DataEntry(channel, value); }

// Runs on the MIDI input thread, at the same time as calls from the window thread, so nothing that
// belongs to the window thread alone may be added here.
void MIDIHANDLER(uint16_t device, uint16_t message, uintptr_t instance, uintptr_t param1,
                 uintptr_t param2) {
  TheEngine().Input().Handle(device, message, instance, param1, param2);
}

void SETMIDIINPARAMS(int16_t output_channel, int16_t upper_channel, int16_t lower_channel,
                     int16_t split_point, int16_t upper_velocity, int16_t lower_velocity,
                     int16_t upper_shift, int16_t lower_shift) {
  // The values are matched to the fields by position, not by name. Reordering either InputParams
  // or this list would exchange settings without an error from the compiler when the types agree.
  TheEngine().Input().SetParams({output_channel, upper_channel, lower_channel, split_point,
                                 upper_velocity, lower_velocity, upper_shift, lower_shift});
}

// The handle is written with store() because engine threads may be posting to the window while the
// program changes it.
void SETMAINHANDLE(uint16_t window) { TheEngine().Windows().main.store(window); }

void SETRECHANDLE(uint16_t window) { TheEngine().Windows().recorder.store(window); }

void SETWHANDLE(uint16_t window) { TheEngine().Windows().keyboard.store(window); }

uint8_t HOOKKEYB(void) {
  return Guarded(uint8_t{0}, [] { return Bool(TheEngine().Keyboard().Hook()); });
}

void UNHOOKKEYB(void) {
  Guarded([] { TheEngine().Keyboard().Unhook(); });
}

void KEYWASUSED(uint8_t used) { TheEngine().Keyboard().KeyWasUsed(used != 0); }

void SETMIDITIMER(void) {
  Guarded([] { TheEngine().Scheduler().StartTimer(); });
}

void KILLMIDITIMER(void) {
  Guarded([] { TheEngine().Scheduler().KillTimer(); });
}

// The parameters are there only to match the callback's signature, so they stay unnamed.
void ONMIDITIMER(uint16_t, uint16_t, uintptr_t, uintptr_t, uintptr_t) { TheEngine().Scheduler().OnTimer(); }

// ---- Real-time effects: the note entry -------------------------------------

void FXNOTEIN(int16_t kind, int16_t channel, int16_t note, int16_t velocity) {
  // If this throws, only the effects miss the note; the caller has already played it.
  Guarded([&] { TheEngine().Effects().NoteIn(kind, channel, note, velocity); });
}

// ---- Pseudo-echo ------------------------------------------------------------

void SETFXECHO(uint8_t on) {
  // Goes through Effects() and not Echo(), because switching also concerns the shared timer and
  // the queued notes. The plain settings below go straight to the echo.
  Guarded([&] { TheEngine().Effects().SetEchoOn(on != 0); });
}

uint8_t FX_ECHO(void) { return Bool(TheEngine().Switches().echo_on.load()); }

void SETECHOSRCCHANNEL(int16_t channel) { TheEngine().Echo().SetSourceChannel(channel); }

void SETECHONRCHANNELS(int16_t count) { TheEngine().Echo().SetRepeatCount(count); }

void SETECHODELAY(uint16_t milliseconds) { TheEngine().Echo().SetDelay(milliseconds); }

void SETECHOFIRSTDECAY(int16_t amount) { TheEngine().Echo().SetFirstDecay(amount); }

void SETECHODECAY(int16_t amount) { TheEngine().Echo().SetFurtherDecay(amount); }

void SETECHOPANNED(uint8_t on) { TheEngine().Echo().SetPanned(on != 0); }

void ECHOCHANTABLE(uint8_t* table, uint8_t direction) {
  if (table == nullptr) return;
  // The caller's table holds an entry for each repeat the engine can make.
  const std::span<uint8_t> entries(table, vantel::engine::PseudoEcho::kMaxRepeats *
                                              vantel::engine::PseudoEcho::kCallerEntrySize);
  Guarded([&] {
    // Zero reads the caller's table and any other value writes to it. Either way the span covers
    // 14 entries of 5 bytes, 70 bytes, even when fewer repeats are set, so a shorter table must
    // not be passed.
    if (direction != 0) {
      TheEngine().Echo().CopyChannelsOut(entries);
    } else {
      TheEngine().Echo().CopyTableIn(entries);
    }
  });
}

void ECHOINIT(int16_t bank, int16_t program, uint8_t* table) {
  // Null becomes an empty span, which stands for no table; otherwise the caller must own the full
  // kChannelStateSize bytes.
  const std::span<uint8_t> channel_state =
      table == nullptr ? std::span<uint8_t>() : std::span<uint8_t>(table, vantel::engine::PseudoEcho::kChannelStateSize);
  Guarded([&] { TheEngine().Echo().Init(bank, program, channel_state); });
}

// ---- Chords and patterns ----------------------------------------------------

void SETFXCHORD(uint8_t on) {
  Guarded([&] { TheEngine().Effects().SetChordOn(on != 0); });
}

uint8_t FX_CHORD(void) { return Bool(TheEngine().Switches().chord_on.load()); }

void SETCHORDSRCCHANNEL(int16_t channel) { TheEngine().Chords().SetSourceChannel(channel); }

void SETCHORDTARGETCHANNEL(int16_t channel) { TheEngine().Chords().SetTargetChannel(channel); }

void SETCHORDDELAY(uint16_t milliseconds) { TheEngine().Chords().SetDelay(milliseconds); }

void SETCHORDNOTES(int16_t count) { TheEngine().Chords().SetNotesToAdd(count); }

void SETCHORDTYPE(int16_t type) { TheEngine().Chords().SetPlayType(type); }

void SETCHORDFIXLEN(uint8_t on) { TheEngine().Chords().SetFixedLength(on != 0); }

void SETCHORDSTOPONNEW(uint8_t on) { TheEngine().Chords().SetStopOnNew(on != 0); }

void SETCHORDLOOPING(uint8_t on) { TheEngine().Chords().SetLooping(on != 0); }

void SETCHORDGUESSING(uint8_t on) { TheEngine().Chords().SetTonalTranspose(on != 0); }

void SETCHORDGUESSBASE(int16_t key) { TheEngine().Chords().SetTonalKey(key); }

void SETCHORDINVERTED(uint8_t on) {
  // Guarded, unlike the switches above it, because inverting can set the pattern up again at once.
  Guarded([&] { TheEngine().Chords().SetInverted(on != 0); });
}

void SETUPCHORDS(int16_t count) {
  Guarded([&] { TheEngine().Chords().SetupTable(count); });
}

void PARSECHORD(const uint8_t* name, const uint8_t* text, int16_t index) {
  Guarded([&] {
    // Both views point into the caller's strings and last only for this call. A null text counts
    // as empty and so makes an empty pattern.
    TheEngine().Chords().ParseEntry(vantel::engine::TextOf(name), vantel::engine::TextOf(text), index);
  });
}

void FREECHORDS(void) {
  Guarded([] { TheEngine().Chords().FreeTable(); });
}

void CHORDFORSAVE(uint8_t* text, int16_t index) {
  vantel::engine::WriteText(text, "");
  Guarded([&] { vantel::engine::WriteText(text, TheEngine().Chords().EntryText(index)); });
}

int16_t GETCHORDCOUNT(int16_t index) {
  // A failure reads as 0, which is also the count of an empty pattern.
  return Guarded(int16_t{0}, [&] { return static_cast<int16_t>(TheEngine().Chords().EntryLength(index)); });
}

int16_t GETCURCHORDCOUNT(void) {
  return Guarded(int16_t{0}, [] { return static_cast<int16_t>(TheEngine().Chords().WorkingLength()); });
}

void CHORDSETUP(int16_t index) {
  Guarded([&] { TheEngine().Chords().Setup(index); });
}

void SETCHORDINDEX(int16_t index) {
  Guarded([&] { TheEngine().Chords().SelectIndex(index); });
}

int16_t GETCHORDINDEX(void) {
  return Guarded(int16_t{0}, [] { return static_cast<int16_t>(TheEngine().Chords().CurrentIndex()); });
}

void RECORDSTART(void) {
  Guarded([] { TheEngine().Chords().StartRecording(); });
}

void RECORDSTOP(void) {
  Guarded([] { TheEngine().Chords().StopRecording(); });
}

void RECADDCHORD(const uint8_t* name) {
  Guarded([&] { TheEngine().Chords().AddRecording(vantel::engine::TextOf(name)); });
}

void RECREPLACECHORD(int16_t index) {
  Guarded([&] { TheEngine().Chords().ReplaceWithRecording(index); });
}

void DELETECHORD(const uint8_t* name) {
  Guarded([&] { TheEngine().Chords().DeleteEntry(vantel::engine::TextOf(name)); });
}

// ---- Arpeggiator ------------------------------------------------------------

void SETFXARPEGG(uint8_t on) {
  // Handled by Effects() since it reaches beyond the arpeggiator: switching it on also switches
  // the chord effect off.
  Guarded([&] { TheEngine().Effects().SetArpeggiatorOn(on != 0); });
}

uint8_t FX_ARPEGG(void) { return Bool(TheEngine().Switches().arpeggiator_on.load()); }

void ARPEGGSTOP(void) {
  Guarded([] { TheEngine().Arpeggio().Stop(); });
}

void SETARPEGGMODE(int16_t mode) {
  Guarded([&] { TheEngine().Arpeggio().SetMode(mode); });
}

void SETARPEGGCHANNEL(int16_t channel) {
  Guarded([&] { TheEngine().Arpeggio().SetChannel(channel); });
}

void SETARPEGGINTERVAL(uint16_t milliseconds) { TheEngine().Arpeggio().SetInterval(milliseconds); }

void SETARPEGGNOTELEN(uint16_t milliseconds) { TheEngine().Arpeggio().SetNoteLength(milliseconds); }

void SETARPEGGEXTRA(int16_t count) {
  Guarded([&] { TheEngine().Arpeggio().SetExtraNotes(count); });
}

void SETARPEGGBACK(uint8_t on) {
  Guarded([&] { TheEngine().Arpeggio().SetForthAndBack(on != 0); });
}

void SETARPEGGSORT(uint8_t on) {
  Guarded([&] { TheEngine().Arpeggio().SetSortKeysUp(on != 0); });
}

void SETARPEGGSHIFT(int16_t semitones) { TheEngine().Arpeggio().SetPitchShift(semitones); }

void SETARPEGGREVERSE(uint8_t on) {
  Guarded([&] { TheEngine().Arpeggio().SetReverse(on != 0); });
}

}  // extern "C"
