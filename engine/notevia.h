#ifndef VANTEL_ENGINE_NOTEVIA_H
#define VANTEL_ENGINE_NOTEVIA_H
/*
 * libnotevia.so, the MIDI engine: MIDI output through one device or through
 * the synthesizer manager, the MIDI input callback, the keyboard hook, the
 * 5 ms effect timer and the three real-time effects (pseudo-echo, chords and
 * patterns, arpeggiator).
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
 * once, everything else is dropped; every note the effects started that
 * still sounds is ended. */
NOTEVIA_API void KILLMIDITIMER(void);
/* One timer tick; the arguments are not used. */
NOTEVIA_API void ONMIDITIMER(uint16_t timer_id, uint16_t message, uintptr_t user, uintptr_t param1,
                             uintptr_t param2);

/* ---- Real-time effects: the note entry -------------------------------- */

/* Hands one played note (kind 8 note-off or 9 note-on, channel 0..15, note
 * and velocity 0..127) to the effects: the arpeggiator when it owns the
 * channel, else the pattern recorder, the chord effect and the echo. The
 * note itself is not sent: the caller has played it already. A note-on with
 * velocity 0 counts as a note-off, as MIDI has it and as the card hears it;
 * anything else is ignored. */
NOTEVIA_API void FXNOTEIN(int16_t kind, int16_t channel, int16_t note, int16_t velocity);

/* Throughout the effects: a channel outside 0..15, a play type, mode or key
 * outside its range leaves the setting as it was; an index outside the
 * pattern table touches nothing (and reads as 0 or an empty text). Switching
 * an effect on starts the effect timer; switching one off drops its queued
 * notes (sending the note-offs among them), ends the notes it started that
 * still sound (and their repeats) and stops the timer when no effect is left
 * on. Every note-on the effects send gets its note-off, never before it. */

/* ---- Pseudo-echo --------------------------------------------------------- */

NOTEVIA_API void SETFXECHO(uint8_t on);
NOTEVIA_API uint8_t FX_ECHO(void);
/* The channel whose notes are repeated (initially 14). */
NOTEVIA_API void SETECHOSRCCHANNEL(int16_t channel);
/* Repeats, held within 1..14 (initially 6). */
NOTEVIA_API void SETECHONRCHANNELS(int16_t count);
/* Milliseconds between repeats (initially 110). */
NOTEVIA_API void SETECHODELAY(uint16_t milliseconds);
/* Velocity taken off the first repeat (35) and off each further one (10);
 * negative makes them louder. Held within -128..127. */
NOTEVIA_API void SETECHOFIRSTDECAY(int16_t amount);
NOTEVIA_API void SETECHODECAY(int16_t amount);
/* Repeats alternately hard right and hard left; applied by ECHOINIT. */
NOTEVIA_API void SETECHOPANNED(uint8_t on);
/* `table`: 14 entries of 5 bytes (channel, signed note shift, 3 bytes of the
 * caller's). direction 0: the engine takes channel and shift of each of the
 * current number of repeats; 1: the engine writes only the channels back. */
NOTEVIA_API void ECHOCHANTABLE(uint8_t* table, uint8_t direction);
/* All notes off on the source and repeat channels and the repeats' pans;
 * `table` (or null) is the 16 x 9-byte channel-state table, whose pan bytes
 * are updated. bank and program 0..127 also select that sound on those
 * channels (and record it in the table); -1 selects none. */
NOTEVIA_API void ECHOINIT(int16_t bank, int16_t program, uint8_t* table);

/* ---- Chords and patterns ------------------------------------------------- */

NOTEVIA_API void SETFXCHORD(uint8_t on);
NOTEVIA_API uint8_t FX_CHORD(void);
NOTEVIA_API void SETCHORDSRCCHANNEL(int16_t channel);
NOTEVIA_API void SETCHORDTARGETCHANNEL(int16_t channel);
/* Milliseconds between the notes of a run (initially 120). */
NOTEVIA_API void SETCHORDDELAY(uint16_t milliseconds);
/* Notes a run adds (initially 8). */
NOTEVIA_API void SETCHORDNOTES(int16_t count);
/* 0 Normal, 1 Forth&Back, 2 Progression1, 3 Progression2. */
NOTEVIA_API void SETCHORDTYPE(int16_t type);
/* Every note sounds the note length (SETARPEGGNOTELEN) and the key's
 * release plays no part. */
NOTEVIA_API void SETCHORDFIXLEN(uint8_t on);
/* "Fresh start": a new note cuts the runs still pending and ends the notes
 * the effect still has sounding. */
NOTEVIA_API void SETCHORDSTOPONNEW(uint8_t on);
NOTEVIA_API void SETCHORDLOOPING(uint8_t on);
/* Tonal transpose, in key 0 (C) .. 11. */
NOTEVIA_API void SETCHORDGUESSING(uint8_t on);
NOTEVIA_API void SETCHORDGUESSBASE(int16_t key);
/* The pattern upside down; set up at once when nothing of the effects is
 * queued, else after the queues have emptied and a note-off. */
NOTEVIA_API void SETCHORDINVERTED(uint8_t on);
/* A table of `count` empty patterns, to be filled with PARSECHORD. */
NOTEVIA_API void SETUPCHORDS(int16_t count);
/* Entry `index` := name (first 18 characters) and the intervals of `text`
 * ("4,3,5"); an empty text is an empty pattern, which plays nothing. */
NOTEVIA_API void PARSECHORD(const uint8_t* name, const uint8_t* text, int16_t index);
NOTEVIA_API void FREECHORDS(void);
/* The pattern text of entry `index` (whole intervals, at most 255
 * characters). */
NOTEVIA_API void CHORDFORSAVE(uint8_t* text, int16_t index);
/* Intervals of entry `index`, and of the pattern being played. */
NOTEVIA_API int16_t GETCHORDCOUNT(int16_t index);
NOTEVIA_API int16_t GETCURCHORDCOUNT(void);
/* Plays entry `index` from now on (-1: the current entry again). */
NOTEVIA_API void CHORDSETUP(int16_t index);
/* Plays entry `index` once the runs of the current one are over. */
NOTEVIA_API void SETCHORDINDEX(int16_t index);
NOTEVIA_API int16_t GETCHORDINDEX(void);
/* The pattern recorder: each note-on is posted to the SETRECHANDLE window
 * and adds its interval to the previous one; stopping closes the pattern on
 * the octave. The recording is then played until it is stored or replaced. */
NOTEVIA_API void RECORDSTART(void);
NOTEVIA_API void RECORDSTOP(void);
NOTEVIA_API void RECADDCHORD(const uint8_t* name);
NOTEVIA_API void RECREPLACECHORD(int16_t index);
/* Removes the first entry named by the first 18 characters of `name`. */
NOTEVIA_API void DELETECHORD(const uint8_t* name);

/* ---- Arpeggiator ----------------------------------------------------------- */

/* Switching it on switches the chord effect off (its queues wait for
 * SETFXCHORD(0)). While on, notes on its channel play only through it. */
NOTEVIA_API void SETFXARPEGG(uint8_t on);
NOTEVIA_API uint8_t FX_ARPEGG(void);
/* Lets go of every held note; queued note-offs are sent at once. */
NOTEVIA_API void ARPEGGSTOP(void);
/* 0 "Any key" (a key adds its note until ARPEGGSTOP), 1 "Only held keys". */
NOTEVIA_API void SETARPEGGMODE(int16_t mode);
NOTEVIA_API void SETARPEGGCHANNEL(int16_t channel);
/* Milliseconds per step (initially 100), and each note's length (80; also
 * the chord effect's fixed note length). */
NOTEVIA_API void SETARPEGGINTERVAL(uint16_t milliseconds);
NOTEVIA_API void SETARPEGGNOTELEN(uint16_t milliseconds);
/* Octave copies added beyond the played notes, 0..255. */
NOTEVIA_API void SETARPEGGEXTRA(int16_t count);
NOTEVIA_API void SETARPEGGBACK(uint8_t on);
NOTEVIA_API void SETARPEGGSORT(uint8_t on);
/* Semitones added to every arpeggio note; a note shifted outside 0..127 is
 * a silent step. */
NOTEVIA_API void SETARPEGGSHIFT(int16_t semitones);
NOTEVIA_API void SETARPEGGREVERSE(uint8_t on);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VANTEL_ENGINE_NOTEVIA_H */
