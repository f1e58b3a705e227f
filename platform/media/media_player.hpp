#pragma once

// The media player control of a window: one device (a MIDI file on the
// sequencer, or a wave file on the card's voice channel), the buttons the
// program enables, and the notification of a completed command.
//
// Model (the system's media control interface, with its quirks where the
// program relies on them):
// - Methods return false on failure and leave Error()/ErrorMessage() set;
//   a success sets Error() to 0.
// - Play while at the end rewinds first (auto-rewind). Seek stops playback
//   (the device is then stopped at the new position). Resume works only on
//   a paused device and fails otherwise. Stop keeps the position; the Stop
//   *button*'s own action also rewinds, so the next Play starts the piece.
// - Notify is a switch. When a play ends while it is on, the player posts
//   MM_MCINOTIFY to its notify window (wParam: the notify value, lParam: the
//   device id); the owner hands that message to HandleNotifyMessage on the
//   window thread, which records the value and runs the Notify event. The
//   value is 1 (successful) at the end of the piece, 4 (aborted) when Stop,
//   Pause, Seek or Close cut the play off while Notify was on, 2
//   (superseded) when another Play replaced it, 8 (failure) when the output
//   went away while playing.
// - Click is a press of one of the control's buttons: the Click event gets
//   the button and a "do default" flag (true on entry); when the handler
//   leaves it true the button's own action runs (Play: Play; Pause: Pause,
//   or Resume when paused; Stop: Stop and rewind; Next/Prev: to the end /
//   the start); then the PostClick event runs. A disabled button does
//   nothing. When the button's own action fails (nothing open, say), the
//   click ends there, as the failed command would: PostClick does not run
//   and Error()/ErrorMessage() say why.
// - Open closes a device still open first. AutoSelect chooses by the file's
//   extension (.MID, .RMI: sequencer; .WAV: waveaudio; others:
//   kMciErrExtensionNotFound); CdAudio fails with kMciErrDeviceNotInstalled.
//   A missing file gives kMciErrFileNotFound, one that cannot be read or
//   played kMciErrInvalidFile, a MIDI output that cannot be opened
//   kMciErrSequencerNoMidiPresent; ErrorMessage() then adds the reason in
//   words. Methods other than Open and Close fail with
//   kMciErrInvalidDeviceId while nothing is open.
//
// Threads: the window thread only, except that the device's worker posts
// the notification through platform/win.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/media/mci_errors.hpp"
#include "platform/media/media_outputs.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::media {

inline constexpr std::uint16_t kMmMciNotify = 0x3B9;  // MM_MCINOTIFY

enum class NotifyValue : std::uint16_t { None = 0, Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };

enum class MediaButton : std::uint8_t { Play, Pause, Stop, Next, Prev, Step, Back, Record, Eject };

class ButtonSet {
 public:
  constexpr ButtonSet() = default;
  constexpr ButtonSet(std::initializer_list<MediaButton> buttons) {
    for (MediaButton b : buttons) bits_ |= Bit(b);
  }
  constexpr bool Has(MediaButton button) const { return (bits_ & Bit(button)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(ButtonSet, ButtonSet) = default;

 private:
  static constexpr std::uint16_t Bit(MediaButton b) { return std::uint16_t(1u << unsigned(b)); }
  std::uint16_t bits_ = 0;
};

enum class DeviceType : std::uint8_t { AutoSelect, Sequencer, WaveAudio, CdAudio };

// MCI_MODE_* numbers.
enum class MediaMode : std::uint16_t {
  NotReady = 524, Stopped = 525, Playing = 526, Recording = 527, Seeking = 528, Paused = 529, Open = 530
};

class MediaPlayer {
 public:
  class Events {
   public:
    virtual ~Events() = default;
    virtual void Click(MediaButton button, bool& do_default) = 0;
    virtual void PostClick(MediaButton button) = 0;
    virtual void Notify() = 0;
  };

  // `notify_window` receives MM_MCINOTIFY; the outputs and the events
  // outlive the player.
  MediaPlayer(MediaOutputs outputs, win::Handle notify_window, Events& events);
  ~MediaPlayer();  // closes the device (no notification)
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // -- Properties --
  void SetDeviceType(DeviceType type);  // takes effect at the next Open
  DeviceType GetDeviceType() const;
  // A DOS path (resolved through platform/fs at Open).
  void SetFileName(std::string dos_path);
  const std::string& FileName() const;
  // All buttons at first, as the control comes; the program narrows them.
  void SetEnabledButtons(ButtonSet buttons);
  ButtonSet EnabledButtons() const;
  void SetNotify(bool on);
  bool Notify() const;
  NotifyValue GetNotifyValue() const;  // of the last notification handled
  // Only milliseconds are kept. False while nothing is open, leaving
  // Error() as it was (so the error of a failed Open stays to be shown).
  bool SetTimeFormatMilliseconds();
  MediaMode Mode() const;               // NotReady while no device is open
  std::uint32_t Length() const;         // ms; 0 while nothing is open
  std::uint32_t Position() const;       // ms
  MciError Error() const;
  // MciErrorText(Error()), followed by the reason in words when the
  // failure had one (what is wrong with the file, why the output failed).
  std::string ErrorMessage() const;
  // The device id MM_MCINOTIFY carries (0 while closed).
  std::uint32_t DeviceId() const;

  // -- Methods --
  bool Open();   // the file with the device type (AutoSelect: by extension)
  void Close();
  bool Play();
  bool Pause();
  bool Resume();
  bool Stop();
  bool Seek(std::uint32_t position_ms);
  bool Rewind();

  // A press of a button (by the user, or by tests).
  void Click(MediaButton button);
  // MM_MCINOTIFY posted to the notify window; messages of other devices or
  // of a closed one are ignored.
  void HandleNotifyMessage(const win::Message& message);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantel::media
