#ifndef VANTEL_DRIVER_PORTULA_H
#define VANTEL_DRIVER_PORTULA_H
/*
 * libportula.so, the special-SysEx MIDI output driver: one MIDI output
 * device, "AWE32 Special SysEx driver", that carries out every special
 * System Exclusive message (F0 "AWE32" type body F7) played to it on the
 * AWE32 card. Reverb, chorus and mixer messages are written to the card's
 * ports; user-bank and emulation messages go to the synthesizer manager
 * (AWEMAN.DLL, found as libaweman.so). Every other MIDI message is accepted
 * and dropped.
 *
 * It is loaded the way the system's multimedia layer loads a MIDI output
 * driver (the host program `portula` does exactly that): DRIVERPROC with
 * DRV_LOAD, DRV_ENABLE and DRV_OPEN, then MODMESSAGE for device 0.
 *
 * The records behind the parameters are those of platform/mm/midi_header.hpp:
 *   MODM_GETDEVCAPS  param1: buffer for the 50-byte MIDIOUTCAPS wire form,
 *                    param2: its size (at most that many bytes are written)
 *   MODM_OPEN        param1: address of a vantel::mm::MidiOpenDesc,
 *                    param2: the open flags (bits 16..18: callback kind)
 *   MODM_PREPARE, MODM_UNPREPARE, MODM_LONGDATA
 *                    param1: address of a vantel::mm::MidiHeader
 *   MODM_DATA        param1: a packed short message
 *
 * Client notification (MOM_OPEN, MOM_CLOSE, MOM_DONE with the header's
 * address in param1), by the callback kind of the open flags:
 *   CALLBACK_FUNCTION  the callback is a vantel::mm::MidiCallback, called as
 *                      (client handle, message, instance, param1, param2) on
 *                      the thread that made the driver call;
 *   CALLBACK_WINDOW    the low word of the callback is a window handle of
 *   CALLBACK_TASK      platform/win (the process's windows); the message is
 *                      posted there with the client handle as wParam and the
 *                      low 32 bits of param1 as lParam. There are no tasks
 *                      with message queues here, so a task's queue is a
 *                      window it registered. MOM_DONE's header address does
 *                      not fit into the 32-bit lParam: a client that needs
 *                      it uses the function kind.
 *
 * Threads: every entry may be called from any thread. Long-message
 * processing is not reentrant: a MODM_LONGDATA arriving while another is
 * being processed (from another thread, or from inside a message box or
 * callback of the first) gets 67 (MIDIERR_NOTREADY) and its header is left
 * alone. No exception leaves the library.
 */

#include <stdint.h>

#if defined(__GNUC__)
#define PORTULA_API __attribute__((visibility("default")))
#else
#define PORTULA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Driver messages (DRIVERPROC). */
enum PortulaDriverMessage {
  DRV_LOAD = 1,
  DRV_ENABLE = 2,
  DRV_OPEN = 3,
  DRV_CLOSE = 4,
  DRV_DISABLE = 5,
  DRV_FREE = 6,
  DRV_CONFIGURE = 7,      /* param1: owner window of the boxes it shows */
  DRV_QUERYCONFIGURE = 8,
  DRV_INSTALL = 9,
  DRV_REMOVE = 10
};

/* What DRV_QUERYCONFIGURE, DRV_INSTALL and DRV_REMOVE answer besides 1. */
#define DRVCNF_RESTART 2

/* MIDI output device messages (MODMESSAGE). */
enum PortulaDeviceMessage {
  MODM_GETNUMDEVS = 1,
  MODM_GETDEVCAPS = 2,
  MODM_OPEN = 3,
  MODM_CLOSE = 4,
  MODM_PREPARE = 5,
  MODM_UNPREPARE = 6,
  MODM_DATA = 7,
  MODM_LONGDATA = 8,
  MODM_RESET = 9
};

/* Results of MODMESSAGE besides 0 (MMSYSERR_NOERROR). */
#define PORTULA_BAD_DEVICE_ID 2   /* MMSYSERR_BADDEVICEID: a device other than 0 */
#define PORTULA_ALLOCATED 4       /* MMSYSERR_ALLOCATED: another client holds the device */
#define PORTULA_NOT_SUPPORTED 8   /* MMSYSERR_NOTSUPPORTED: an unknown message */
#define PORTULA_INVALID_PARAM 11  /* MMSYSERR_INVALPARAM: a null record address */
#define PORTULA_NOT_READY 67      /* MIDIERR_NOTREADY: a long message is being processed */

/* The installable-driver entry. The low word of param1 is kept as the owner
 * window of the driver's message boxes. */
PORTULA_API int32_t DRIVERPROC(uint32_t driver_id, uint16_t driver_handle, uint16_t message,
                               uintptr_t param1, uintptr_t param2);

/* The MIDI output device entry. */
PORTULA_API int32_t MODMESSAGE(uint16_t device_id, uint16_t message, uintptr_t user_data,
                               uintptr_t param1, uintptr_t param2);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VANTEL_DRIVER_PORTULA_H */
