#ifndef VANTEL_ENGINE_NOTEVIA_H
#define VANTEL_ENGINE_NOTEVIA_H
/*
 * libnotevia.so, the MIDI engine: MIDI output through one device or through
 * the synthesizer manager, the MIDI input callback, the keyboard hook, and
 * the 5 ms effect timer.
 *
 * Conventions: integers are 16-bit unless marked; booleans are uint8_t
 * (0 false, 1 true); a string argument is a length-prefixed byte string
 * (byte 0 the length, at most 255); a string result is written as a
 * length-prefixed string into the 256-byte buffer passed first; window and
 * device handles are uint16_t. No function shows anything or lets an error
 * escape: failures come back as results.
 *
 * Threads: MIDIHANDLER runs on the MIDI backend's input thread and
 * ONMIDITIMER on the timer's thread; the short-message sends (MIDIMSG and
 * the calls built on it) are safe from any thread at once. Everything else
 * belongs to the program's window thread.
 */

#include <stdint.h>

/* The synthesizer-manager bridge is part of this library too. */
#include "bridge/notevia_bridge.h"

#if defined(__GNUC__)
#define NOTEVIA_API __attribute__((visibility("default")))
#else
#define NOTEVIA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Output and devices ------------------------------------------------ */

/* Opens MIDI output `device` (-1: the mapper). False when an output is open
 * already (it stays open) or the device cannot be opened. */
NOTEVIA_API uint8_t STARTMIDI(int16_t device);
/* Closes the open output, if any. */
NOTEVIA_API void ENDMIDI(void);
NOTEVIA_API uint8_t MIDIOPEN(void);
/* The manager route: short messages go to the synthesizer manager instead of
 * the device, even while one is open. Switching it opens or closes nothing. */
NOTEVIA_API uint8_t USEAWEMAN(void);
NOTEVIA_API void SETUSEAWEMAN(uint8_t on);

NOTEVIA_API int16_t MIDIOUTDEVS(void);
NOTEVIA_API int16_t MIDIINDEVS(void);
/* An output device's product name; empty when the query fails. */
NOTEVIA_API void MIDINAME(uint8_t* text, int16_t device);
/* An output device's manufacturer and product ids; 0 when the query fails. */
NOTEVIA_API int16_t MIDIMANUFACTURER(int16_t device);
NOTEVIA_API int16_t MIDIPRODUCTID(int16_t device);

/* Sends one short message: kind 8..14 (the status byte's high nibble),
 * channel 0..15, two data bytes 0..127. 0 when nothing was sent or the
 * manager route took it, else the device's result code. */
NOTEVIA_API int32_t MIDIMSG(int16_t kind, int16_t channel, int16_t data1, int16_t data2);
/* Sends the whole System Exclusive message (0xF0 .. 0xF7) to the open
 * device; nothing without one, also on the manager route. */
NOTEVIA_API void MIDISYSEX(const uint8_t* message);
/* Note octave * 12 + note. */
NOTEVIA_API int32_t MIDINOTEON(int16_t channel, int16_t octave, int16_t note, int16_t velocity);
NOTEVIA_API int32_t MIDINOTEOFF(int16_t channel, int16_t octave, int16_t note, int16_t velocity);
/* A program change alone, no bank select. */
NOTEVIA_API int32_t MIDISETPATCH(int16_t channel, int16_t program);
/* value 0..16383, 8192 the centre. */
NOTEVIA_API int32_t MIDIPITCHBEND(int16_t channel, int16_t value);
/* The card's NRPN: parameter (low 8 bits) := value (-8192..8191). */
NOTEVIA_API void AWE32NRPN(int16_t channel, int16_t parameter, int16_t value);
/* Changes the parameter last selected on the channel. */
NOTEVIA_API void AWE32DATAENTRY(int16_t channel, int16_t value);

/* ---- Input and keyboard hook ------------------------------------------- */

/* The MIDI input callback, to be given to the input device with the address
 * of the input component's InputCallbackRecord as instance value. */
NOTEVIA_API void MIDIHANDLER(uint16_t device, uint16_t message, uintptr_t instance,
                             uintptr_t param1, uintptr_t param2);
/* Each argument whose low 8 bits are 130 leaves its setting unchanged. A
 * negative split point means no split; a negative velocity keeps the played
 * one; the shifts are in octaves. */
NOTEVIA_API void SETMIDIINPARAMS(int16_t output_channel, int16_t upper_channel,
                                 int16_t lower_channel, int16_t split_point,
                                 int16_t upper_velocity, int16_t lower_velocity,
                                 int16_t upper_shift, int16_t lower_shift);
/* The main window (MidiInNotify, 2044), the pattern recorder's window
 * (RecordNoteNotify, 2026) and the keyboard window (key-down 256, key-up
 * 257 from the keyboard hook). */
NOTEVIA_API void SETMAINHANDLE(uint16_t window);
NOTEVIA_API void SETRECHANDLE(uint16_t window);
NOTEVIA_API void SETWHANDLE(uint16_t window);
/* Installs the system-wide keyboard hook; false when the system refuses it.
 * Pair each with one UNHOOKKEYB. */
NOTEVIA_API uint8_t HOOKKEYB(void);
NOTEVIA_API void UNHOOKKEYB(void);
/* Called by the keyboard window while it handles a hooked key: true
 * swallows the key. */
NOTEVIA_API void KEYWASUSED(uint8_t used);

/* ---- Effect timer ------------------------------------------------------- */

/* Starts the 5 ms effect timer unless it runs. */
NOTEVIA_API void SETMIDITIMER(void);
/* Stops it and flushes the effects' queues: pending note-offs are sent at
 * once, everything else is dropped. */
NOTEVIA_API void KILLMIDITIMER(void);
/* One timer tick; the arguments are not used. */
NOTEVIA_API void ONMIDITIMER(uint16_t timer_id, uint16_t message, uintptr_t user, uintptr_t param1,
                             uintptr_t param2);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VANTEL_ENGINE_NOTEVIA_H */
