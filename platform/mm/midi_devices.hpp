#pragma once
// Numbered MIDI output and input devices, the way the system's multimedia
// services offer them: count, capabilities, open with a callback, short and
// long messages, start/stop/reset, close. Behind them sits one backend for
// the whole process, chosen by $VANTEL_MIDI:
//   alsa      the ALSA sequencer (through RtMidi)
//   jack      a running JACK server (device ports our own, virtual ports
//             through RtMidi)
//   loopback  in-process ports made by LoopbackOutputPort/LoopbackInputPort
//   auto      (or unset, or anything else) the ALSA sequencer when it can be
//             opened, else a running JACK server, else loopback
//
// Device numbers index the list made by the last count query
// (MidiOutGetNumDevs/MidiInGetNumDevs re-enumerate every time, as the system
// does; capabilities and open use that list, so "count, ask each, open one"
// sees one consistent list). An open device keeps its identity however the
// list changes afterwards. When its port disappears (noticed at once on the
// loopback, within half a second on ALSA and JACK), sends and buffers fail
// with kMidiNoDevice and nothing else happens; close it as usual.
//
// On JACK, outputs are written by a JACK client of our own that places each
// message at the frame of its time (MidiOutShortMsgAt), one period late, and
// inputs are read by one that stamps each event with its frame's time
// (MidiInGetStartTimeNs).
//
// Threads. Each function says who may call it:
//   [any]    any thread, also several at once: the program's, a MIDI input
//            callback's and a periodic timer's. MidiOutShortMsg allocates
//            nothing and holds the device's send lock only for the write to
//            the backend; the lock inherits priority, so a real-time timer
//            thread never waits behind a preempted program thread.
//   [setup]  any thread, but meant for the program's: these may allocate,
//            talk to the MIDI system and wait for it, so never from a
//            callback or the timer. They are serialised among themselves.
//
// Callbacks: an output's callback gets MOM_OPEN/MOM_CLOSE on the thread that
// opens/closes and MOM_DONE on the thread where the device finished the
// buffer (with the RtMidi backends and the loopback, the sending thread, before
// MidiOutLongMsg returns). An input's callback gets MIM_OPEN/MIM_CLOSE on the
// opening/closing thread and data on the backend's input thread (the JACK
// input's own delivery thread, RtMidi's ALSA thread, the injecting thread
// for loopback).
// A callback may send to any output, but must not open, close, stop or reset
// the device that calls it. No callback runs after MidiInClose/MidiOutClose
// returns.

#include <cstdint>
#include <span>
#include <string>

#include "platform/mm/midi_header.hpp"
#include "platform/mm/mm_result.hpp"

namespace vantel::mm {

enum class MidiBackendKind : uint8_t { kAlsa, kJack, kLoopback };

// The backend in use; the first call settles it from $VANTEL_MIDI.
MidiBackendKind ActiveMidiBackend();  // [setup]
// "alsa", "jack", "loopback".
const char* MidiBackendName(MidiBackendKind kind);
// What `auto` picks on this machine right now (probes ALSA, then JACK).
MidiBackendKind DetectMidiBackend();  // [setup]
// Switches the backend (tests, or a program with its own setting). Fails with
// kAllocated while any device or virtual port is open, and with kNoDriver when
// the ALSA sequencer or the JACK server cannot be reached.
MmResult SelectMidiBackend(MidiBackendKind kind);  // [setup]

using MidiOutHandle = uint16_t;
using MidiInHandle = uint16_t;

// The mapper: opens the first output of manufacturer 2 (kManufacturerCreative),
// else output 0. Its capabilities are those of that device.
inline constexpr int32_t kMidiMapper = -1;

// ---- Outputs ---------------------------------------------------------------

uint32_t MidiOutGetNumDevs();  // [setup], re-enumerates
// [setup] kBadDeviceId for a number out of range, kMidiNoDevice for the
// mapper when there is no output at all.
MmResult MidiOutGetDevCaps(int32_t device, MidiOutCaps& caps);
// [setup] The backend's full name of the port ("client:port" for JACK, "client:port
// c:p" for ALSA, the port's name for loopback); empty when out of range.
std::string MidiOutGetPortId(int32_t device);

// [setup] Opens `device` (or kMidiMapper). `callback` may be null. On success *handle
// is a non-zero handle and the callback has received MOM_OPEN.
MmResult MidiOutOpen(MidiOutHandle* handle, int32_t device, MidiCallback callback = nullptr,
                     uintptr_t instance = 0);
// [setup] kMidiStillPlaying while a long message is still in the device's
// queue.
MmResult MidiOutClose(MidiOutHandle handle);

// [any] Sends one packed short message: status in bits 0-7, first data byte in bits
// 8-15, second in 16-23. The bytes go out unchanged, as many as the status
// needs; a value below 0x80 in bits 0-7 uses the device's last channel status
// (running status). No allocation. kMidiNoDevice once the port has gone,
// kInvalidParam for bits 0-7 that start no short message (F0, F7, ...).
MmResult MidiOutShortMsg(MidiOutHandle handle, uint32_t message);

// [any] The same message, meant to sound at `due_ns`: nanoseconds of the
// monotonic clock (CLOCK_MONOTONIC, the clock of the periodic timer's
// deadlines). Same results as MidiOutShortMsg; no allocation, and the
// JACK process thread never waits for a sender.
//   JACK: written at the frame of due_ns plus one period (a constant
//   latency of one period); a time already past that goes at the start of
//   the next cycle. Messages leave in the order they were sent, timed or
//   not (untimed ones count as due when sent), so a message due later than
//   the ones sent after it holds them back; a time more than a second ahead
//   counts as a second ahead.
//   ALSA, loopback: sent at once, as MidiOutShortMsg.
MmResult MidiOutShortMsgAt(MidiOutHandle handle, uint32_t message, uint64_t due_ns);
// [any] Whether the open output honours MidiOutShortMsgAt's time (the JACK
// backend's outputs); false for a handle that is not open.
bool MidiOutIsTimed(MidiOutHandle handle);

// Long messages: prepare the header (data and buffer_length set), send it,
// wait for kMidiHeaderDone (or MOM_DONE), unprepare it. The header and its
// data must stay alive until done. MidiOutLongMsg is [any] but may allocate
// (a copy for the loopback's record, the split into messages for ALSA and
// JACK); the others are [setup].
MmResult MidiOutPrepareHeader(MidiOutHandle handle, MidiHeader* header);
MmResult MidiOutUnprepareHeader(MidiOutHandle handle, MidiHeader* header);
MmResult MidiOutLongMsg(MidiOutHandle handle, MidiHeader* header);
// [setup] Silences every channel (controller 123 on all 16) and returns every queued
// long message as done.
MmResult MidiOutReset(MidiOutHandle handle);

// ---- Inputs ----------------------------------------------------------------

// [setup], as for outputs.
uint32_t MidiInGetNumDevs();
MmResult MidiInGetDevCaps(int32_t device, MidiInCaps& caps);
std::string MidiInGetPortId(int32_t device);

// [setup] Opens input `device` (there is no input mapper). The callback (which may be
// null) receives MIM_OPEN at once; data only between MidiInStart and
// MidiInStop/MidiInReset.
MmResult MidiInOpen(MidiInHandle* handle, int32_t device, MidiCallback callback,
                    uintptr_t instance = 0);
// [setup] kMidiStillPlaying while buffers are still queued (MidiInReset
// returns them).
MmResult MidiInClose(MidiInHandle handle);
MmResult MidiInStart(MidiInHandle handle);  // [setup]
// [any] When the input was last started: *start_ns = the MidiInStart's time
// in nanoseconds of CLOCK_MONOTONIC (the clock of TimeGetTime and of
// MidiOutShortMsgAt), cut to the start of its millisecond. The time of a
// MIM_DATA message (and of a long buffer's first byte) is then
// *start_ns + param2 ms, on TimeGetTime's scale the millisecond
// *start_ns / 1 000 000 + param2. The time stays after MidiInStop until the
// next start. No allocation; a device's callback may call it for its own
// device. kMidiNotReady before the first start, kInvalidParam for a null
// pointer, kInvalidHandle for a handle that is not open.
//
// param2 counts the milliseconds from the start to the time the event
// happened: on JACK the time of the event's frame (read by a JACK client of
// our own and delivered on a thread of its own, in order); on ALSA and
// loopback the time it is delivered. On JACK the callback runs up to a
// period after that time, so param2 may be a little ahead of or behind
// TimeGetTime() at the moment of the call; its steps between events are the
// events' own spacing.
MmResult MidiInGetStartTimeNs(MidiInHandle handle, uint64_t* start_ns);
// [setup] Stops input; a partly filled System Exclusive buffer is returned as done.
MmResult MidiInStop(MidiInHandle handle);
// [setup] Stops input and returns every queued buffer as done.
MmResult MidiInReset(MidiInHandle handle);
// [any] Whether the open input's port is still there: kNoError while it is,
// kMidiNoDevice once it has gone (noticed as for outputs; close it as
// usual), kInvalidHandle for a handle that is not open. Nothing else is
// touched, so a program may poll it from a timer.
MmResult MidiInCheck(MidiInHandle handle);

// [setup] Buffers for System Exclusive input. Incoming SysEx fills the queued buffers
// in turn (one message may span several); with no buffer queued it is lost.
MmResult MidiInPrepareHeader(MidiInHandle handle, MidiHeader* header);
MmResult MidiInUnprepareHeader(MidiInHandle handle, MidiHeader* header);
MmResult MidiInAddBuffer(MidiInHandle handle, MidiHeader* header);

}  // namespace vantel::mm
