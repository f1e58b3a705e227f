#pragma once

// MCI command strings, for the commands the program and PlayScripts send:
//   open FILE|DEVICE [type sequencer|waveaudio|cdaudio] [alias NAME] [shareable] [wait|notify]
//        (also "open TYPE!FILE")
//   play DEVICE [from N] [to N] [notify] [wait]
//   pause DEVICE, resume DEVICE, stop DEVICE, seek DEVICE to N|start|end
//   set DEVICE time format milliseconds|ms
//   status DEVICE mode|length|position|ready|time format|media present
//   close DEVICE|all
// Words are compared without regard to case, device names too; positions
// are milliseconds. A device is named by its alias, else by the file name
// as it was written when it was opened.
// A file name may be quoted ("..." with blanks); it is a DOS path resolved
// through platform/fs. A simple device ("play FILE" without open) is
// opened automatically by its extension (.mid, .rmi: sequencer; .wav:
// waveaudio) and closed with "close". "close all" closes only the devices
// command strings opened (the media player controls are not touched).
// "notify" posts MM_MCINOTIFY (wParam: notify value, lParam: device id) to
// the callback window when the command completes (play and resume: at the
// play's end, or aborted/superseded; the others at once, on success only;
// "close all" names MCI_ALL_DEVICE_ID, 0xFFFF). "wait" never blocks the
// caller's (window) thread: the command is carried out as without it and
// returns at once.
// cdaudio is refused: there is no CD audio device on this system. Other
// device types and commands answer with an error number and its text.
//
// Threads: the window thread only (the devices' workers post).

#include <memory>
#include <string>
#include <string_view>

#include "platform/media/mci_errors.hpp"
#include "platform/media/media_outputs.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::media {

class MciInterpreter {
 public:
  explicit MciInterpreter(MediaOutputs outputs);
  ~MciInterpreter();  // closes every device it opened
  MciInterpreter(const MciInterpreter&) = delete;
  MciInterpreter& operator=(const MciInterpreter&) = delete;

  // mciSendString: 0 or an error number; `result` (may be null) gets the
  // return text (status queries, "open" the device id).
  MciError SendString(std::string_view command, std::string* result, win::Handle callback);

  // Devices opened by command strings and not yet closed.
  std::size_t OpenDeviceCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// mciGetErrorString, cut to `capacity` - 1 characters as the system's
// buffer would be.
std::string MciGetErrorString(MciError error, std::size_t capacity = 255);

}  // namespace vantel::media
