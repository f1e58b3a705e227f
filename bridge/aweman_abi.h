#ifndef VANTEL_BRIDGE_AWEMAN_ABI_H
#define VANTEL_BRIDGE_AWEMAN_ABI_H
/*
 * The interface of the AWE32 synthesizer manager (AWEMAN.DLL, here
 * libaweman.so): one entry, "AWEManager", taking the manager handle, a
 * message number and two parameters, returning 0 for success and anything
 * else for failure.
 *
 * The manager was designed for 16-bit Windows, where a 32-bit parameter
 * could carry a far pointer. On a 64-bit system an address no longer fits
 * in 32 bits, so both parameters are pointer-sized (uintptr_t); a parameter
 * that carries a number still only ever holds a 32-bit value. The records
 * keep their fields in their original order; the one far pointer
 * (ManagerText.text) is a native pointer, so ManagerText is no longer 14
 * bytes long.
 *
 * This header is C so that any manager implementation can use it.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library and entry names the bridge looks for. */
#define AWEMAN_LIBRARY_NAME "AWEMAN.DLL"
#define AWEMAN_ENTRY_NAME "AWEManager"

/* Written by the manager during AWEMAN_OPEN; 0 before. */
typedef uint32_t AweManHandle;

/* 0 is success; every other value is a failure. */
typedef int32_t AweManResult;

typedef AweManResult (*AWEManagerProc)(AweManHandle handle, uint16_t message,
                                       uintptr_t param1, uintptr_t param2);

/* The manager's entry, for implementations to define with the checked type. */
AweManResult AWEManager(AweManHandle handle, uint16_t message,
                        uintptr_t param1, uintptr_t param2);

/*
 * Message numbers. For each: what param1 and param2 carry. "Params" is the
 * address of a ManagerParams, "Text" the address of a ManagerText.
 */
enum AweManMessage {
  /* param1: address of an AweManHandle the manager fills; param2: 0. Sent with handle 0. */
  AWEMAN_OPEN = 901,
  /* 0, 0 */
  AWEMAN_CLOSE = 902,
  /* param1: address of a uint16_t major version; param2: of a uint16_t minor version. */
  AWEMAN_GET_VERSION = 309,
  /* param1: address of an int32_t total, param2: of an int32_t free sample
   * memory, both counted in 16-bit words. */
  AWEMAN_GET_DRAM_INFO = 308,
  /* param1: a short MIDI message (status in bits 0-7, data 1 in 8-15,
   * data 2 in 16-23); param2: 0. */
  AWEMAN_SEND_MIDI = 401,
  /* Params (the manager fills reverb_type, chorus_type, bass, treble); 0 */
  AWEMAN_GET_EFFECTS = 904,
  /* Params (reverb_type and chorus_type to set, word3 = 0); 0 */
  AWEMAN_SET_EFFECTS = 905,
  /* Params (reverb_type, chorus_type, bass, treble to set, word3 = 0); 0 */
  AWEMAN_SET_EFFECTS_EQ = 922,
  /* Text (size 128, a scratch buffer); the manager puts the active
   * emulation index into Text.index. 0 */
  AWEMAN_GET_SYNTH_BANK = 906,
  /* param1: the emulation index; 0 */
  AWEMAN_SELECT_SYNTH_BANK = 907,
  /* Text (size = buffer size, index = emulation); the manager fills the
   * emulation's bank file path. 0 */
  AWEMAN_GET_SYNTH_PATH = 924,
  /* Text (size 255, text = the bank file path, index = emulation); 0 */
  AWEMAN_SET_SYNTH_PATH = 926,
  /* param1: the bank; param2: Text (the SoundFont file name, index 0) */
  AWEMAN_LOAD_SBK = 908,
  /* param1: the bank; param2: Text (buffer for the bank's description) */
  AWEMAN_GET_SBK_INFO = 909,
  /* param1: the bank; 0 */
  AWEMAN_CLEAR_SBK = 910,
  /* Params (bank, program: the destination);
   * Text (text = SoundFont file name, source = AWEMAN_SOURCE(preset, bank)
   * of the preset in that file, index 0) */
  AWEMAN_LOAD_INSTRUMENT = 911,
  /* Params (bank, program); Text (buffer for the preset's name) */
  AWEMAN_GET_INSTRUMENT_INFO = 912,
  /* param1: the bank; param2: the program */
  AWEMAN_CLEAR_INSTRUMENT = 913,
  /* param1: AWEMAN_BANK_PROGRAM(bank, program); param2: Text (the wave file name, index 0) */
  AWEMAN_LOAD_WAVE = 929,
  /* Text (buffer for the wave file path, index = program); 0 */
  AWEMAN_GET_WAVE_INFO = 930,
  /* Text (size = the buffer's room); the manager fills, in words, why the
   * last message the calling thread sent failed, short MIDI messages (401)
   * and this one not counted (an empty text after a success, or when the
   * manager has nothing to add to the result). It succeeds for any handle
   * and leaves that reason as it is. 0 */
  AWEMAN_GET_LAST_ERROR = 931
};

/* param1 of AWEMAN_LOAD_WAVE, and ManagerText.source of AWEMAN_LOAD_INSTRUMENT. */
#define AWEMAN_BANK_PROGRAM(bank, program) \
  ((((uint32_t)(uint16_t)(bank)) << 16) | (uint32_t)(uint16_t)(program))
#define AWEMAN_SOURCE(preset, bank) AWEMAN_BANK_PROGRAM(bank, preset)

/*
 * Request record for instrument and effect messages: eleven 16-bit words.
 * The bridge writes only the named words; word0, word4, word9 and word10
 * stay as the manager leaves them (zero at first).
 */
typedef struct ManagerParams {
  uint16_t word0;
  uint16_t bank;        /* word 1: instrument messages */
  uint16_t program;     /* word 2: program / preset, instrument messages */
  uint16_t word3;       /* set to 0 before every effect message that sets values */
  uint16_t word4;
  uint16_t reverb_type; /* word 5 */
  uint16_t chorus_type; /* word 6 */
  uint16_t bass;        /* word 7 */
  uint16_t treble;      /* word 8 */
  uint16_t word9;
  uint16_t word10;
} ManagerParams;

/*
 * Request record for text messages. Texts the bridge passes are
 * zero-terminated; for texts the manager returns, size is the room in the
 * buffer (terminating zero included) and the manager reports the returned
 * length, terminating zero included, in returned_length.
 */
typedef struct ManagerText {
  uint32_t size; /* in: text length + 1, or the room in the buffer */
  uint8_t* text; /* the zero-terminated text, or the buffer to fill */
  union {
    uint32_t returned_length; /* out: length of the returned text + 1 */
    uint32_t source;          /* in, AWEMAN_LOAD_INSTRUMENT: AWEMAN_SOURCE(preset, bank) */
  };
  uint16_t index; /* emulation or program number, or 0 */
} ManagerText;

/*
 * Result codes. Only AWEMAN_OK has a meaning the bridge relies on; the
 * others are what our own manager answers so that a failure says why.
 */
enum AweManResultCode {
  AWEMAN_OK = 0,
  AWEMAN_ERR_FAILED = 1,          /* the operation failed */
  AWEMAN_ERR_BAD_HANDLE = 2,      /* the handle is not one the manager gave out */
  AWEMAN_ERR_UNKNOWN_MESSAGE = 3, /* no such message */
  AWEMAN_ERR_BAD_PARAMETER = 4,   /* a parameter or record field is out of range */
  AWEMAN_ERR_FILE = 5,            /* a file could not be found, opened or read */
  AWEMAN_ERR_NO_MEMORY = 6,       /* the card's sample memory is full */
  AWEMAN_ERR_NO_CARD = 7          /* the card does not answer */
};

#ifdef __cplusplus
static_assert(sizeof(ManagerParams) == 22, "ManagerParams is eleven 16-bit words");
} /* extern "C" */
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(ManagerParams) == 22, "ManagerParams is eleven 16-bit words");
#endif

#endif /* VANTEL_BRIDGE_AWEMAN_ABI_H */
