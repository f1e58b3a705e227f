#ifndef VANTEL_BRIDGE_NOTEVIA_BRIDGE_H
#define VANTEL_BRIDGE_NOTEVIA_BRIDGE_H
/*
 * The synthesizer-manager bridge's exports: one routine per manager
 * operation. Built into libnotevia.so whole and into the special SysEx
 * driver as a subset; each library holds its own bridge state and manager
 * handle.
 *
 * Conventions: integers are 16-bit unless marked; booleans are uint8_t
 * (0 false, 1 true); a string argument is a length-prefixed byte string
 * (byte 0 the length, at most 255); a string result is written as a
 * length-prefixed string into the 256-byte buffer passed first.
 *
 * When the manager is not open, every routine except OPENAWEMAN,
 * AWEMANERROR and LOADVSFINSTR does nothing: no message to the manager,
 * output variables unchanged, string results empty, number results 0.
 * Failures are shown by the bridge itself in a message box (caption
 * "Error"); AWEMANERROR gives the result of the last manager message the
 * calling thread sent.
 */

#include <stdint.h>

#if defined(__GNUC__)
#define NOTEVIA_BRIDGE_API __attribute__((visibility("default")))
#else
#define NOTEVIA_BRIDGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Loads AWEMAN.DLL and opens the manager; false when it is already open,
 * cannot be loaded or refuses. */
NOTEVIA_BRIDGE_API uint8_t OPENAWEMAN(void);
/* Closes the manager and unloads the library. */
NOTEVIA_BRIDGE_API void CLOSEAWEMAN(void);
/* The result of the most recent manager message sent by the calling thread
 * (0 = success; OPENAWEMAN clears it). A note sent from another thread
 * never replaces the result of a load the caller is about to look at. */
NOTEVIA_BRIDGE_API int32_t AWEMANERROR(void);

/* Manager version as major * 100 + minor (143 for 1.43); 0 on failure. */
NOTEVIA_BRIDGE_API int16_t AWEGETVER(void);
/* Total and free sample memory in kilobytes. */
NOTEVIA_BRIDGE_API void GETAWE32RAM(int32_t* total, int32_t* free_memory);

/* Hands one short MIDI message (high word * 65536 + low word) to the
 * manager. Safe from any thread; never allocates, waits or shows a box. */
NOTEVIA_BRIDGE_API void AWESENDMIDI(int16_t high_word, int16_t low_word);

NOTEVIA_BRIDGE_API void GETEFX(int16_t* reverb, int16_t* chorus);
NOTEVIA_BRIDGE_API void GETEQ(int16_t* bass, int16_t* treble);
NOTEVIA_BRIDGE_API void SETREVERB(int16_t reverb);
NOTEVIA_BRIDGE_API void SETCHORUS(int16_t chorus);
NOTEVIA_BRIDGE_API void SETEFX(int16_t reverb, int16_t chorus);
NOTEVIA_BRIDGE_API void SETFXEQ(int16_t reverb, int16_t chorus, int16_t bass, int16_t treble);

/* The active synthesizer emulation. */
NOTEVIA_BRIDGE_API int16_t GETSYNBANK(void);
NOTEVIA_BRIDGE_API void SELECTSYNBANK(int16_t emulation);
/* The bank file path of an emulation. */
NOTEVIA_BRIDGE_API void GETSYNTHPATH(uint8_t* text, int16_t emulation);
NOTEVIA_BRIDGE_API void SETSYNTHPATH(int16_t emulation, const uint8_t* path);

/* User banks. */
NOTEVIA_BRIDGE_API void LOADSBK(int16_t bank, const uint8_t* file_name);
NOTEVIA_BRIDGE_API void GETSBK(uint8_t* text, int16_t bank);
NOTEVIA_BRIDGE_API void CLEARSBK(int16_t bank);

/* Single instruments. SLOADINSTR and CLEARINSTR place bank 0 at bank 128. */
NOTEVIA_BRIDGE_API void LOADINSTR(int16_t bank, int16_t preset, const uint8_t* file_name,
                                  int16_t source_preset);
NOTEVIA_BRIDGE_API void SLOADINSTR(int16_t bank, int16_t preset, const uint8_t* file_name,
                                   int16_t source_preset, int16_t source_bank);
NOTEVIA_BRIDGE_API void GETINSTRDESC(uint8_t* text, int16_t bank, int16_t preset);
NOTEVIA_BRIDGE_API void CLEARINSTR(int16_t bank, int16_t preset);

/* Wave files as instruments. */
NOTEVIA_BRIDGE_API void AWECLEARWAV(int16_t bank, int16_t program);
NOTEVIA_BRIDGE_API void AWELOADWAV(int16_t bank, int16_t program, const uint8_t* file_name);
NOTEVIA_BRIDGE_API void AWEGETWAV(uint8_t* text, int16_t program);

/* Virtual SoundFont: one line, or a whole .VSF file (a DOS path). A line
 * whose numbers are not decimal integers shows the conversion error and,
 * in a file, ends the file. */
NOTEVIA_BRIDGE_API void LOADVSFINSTR(const uint8_t* line);
NOTEVIA_BRIDGE_API void LOADVSF(const uint8_t* file_name);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VANTEL_BRIDGE_NOTEVIA_BRIDGE_H */
