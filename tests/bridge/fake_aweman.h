#ifndef VANTEL_TESTS_BRIDGE_FAKE_AWEMAN_H
#define VANTEL_TESTS_BRIDGE_FAKE_AWEMAN_H
/*
 * A stand-in for the synthesizer manager, built as libaweman.so: its
 * AWEManager entry records every call and answers from a script set through
 * the control functions below. Tests reach those by name through the same
 * loaded library the bridge uses.
 */

#include <stddef.h>
#include <stdint.h>

#include "bridge/aweman_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeAwemanCall {
  AweManHandle handle;
  uint16_t message;
  uintptr_t param1;
  uintptr_t param2;
  /* The records as the bridge passed them, before the manager answered
   * (for messages that pass them). */
  ManagerParams params;
  uint32_t text_size;
  uintptr_t text_pointer;
  uint32_t text_source;
  uint16_t text_index;
  char text[256]; /* the passed zero-terminated text, for messages that pass one */
} FakeAwemanCall;

typedef struct FakeAwemanControl {
  /* Forgets the calls and the script; the manager answers 0 to everything. */
  void (*reset)(void);
  /* The next answers to `message`, in order; 0 once they are used up. */
  void (*queue_result)(uint16_t message, int32_t result);
  /* What AWEMAN_OPEN writes as the handle. */
  void (*set_handle)(AweManHandle handle);
  void (*set_version)(uint16_t major, uint16_t minor);
  void (*set_dram)(int32_t total_words, int32_t free_words);
  /* Written whole into the record on AWEMAN_GET_EFFECTS. */
  void (*set_effects)(const ManagerParams* params);
  /* What a text message writes into its buffer (also when it fails). */
  void (*set_text)(uint16_t message, const char* text);
  /* What AWEMAN_GET_SYNTH_BANK reports as the active emulation. */
  void (*set_emulation)(uint16_t index);
  size_t (*call_count)(void);
  /* A copy of call `index`, 0 for the first. */
  FakeAwemanCall (*call)(size_t index);
  /* AWEMAN_SEND_MIDI messages that arrived between a close and the next open. */
  size_t (*sends_while_closed)(void);
  /* What AWEMAN_GET_LAST_ERROR answers when the last other message failed
   * (an empty text after one that succeeded). Asking is not recorded as a
   * call, so the calls stay the messages the bridge sent. */
  void (*set_reason)(const char* reason);
  /* How many times AWEMAN_GET_LAST_ERROR was asked. */
  size_t (*reason_asks)(void);
} FakeAwemanControl;

/* Looked up by name, like the manager entry. */
const FakeAwemanControl* FakeAwemanControl_Get(void);

#ifdef __cplusplus
}
#endif

#endif
