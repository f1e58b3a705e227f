#pragma once

// What the MIDI file player of the Sounds page and the PlayScript executor
// need of the rest of the program, each through a small interface the main
// window implements: the media player control MDPlayer, the player strip's
// own controls (PlayerView), the Keyboard page's MIDI output list, PC-key
// capture, the dialogs service, the application window, the Sounds page,
// the card manager, the FX Manager and Mixer pages, MCI command strings, the
// external editor launcher and the hourglass cursor.
//
// Texts are Windows-1252, paths DOS paths unless a parameter says native.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/sounds/sounds_logic.hpp"
#include "app/sounds/sounds_manager.hpp"
#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"
#include "platform/win/window_messages.hpp"
#include "sysex/syx_file.hpp"

namespace vantel::player {

// ---- The media player control MDPlayer -------------------------------------------

// The buttons the strip shows; the control has more, which stay hidden.
enum class PlayerButton { Play, Pause, Stop };

// Which of the visible buttons are enabled.
struct PlayerButtons {
  bool play = false;
  bool pause = false;
  bool stop = false;
  friend bool operator==(const PlayerButtons&, const PlayerButtons&) = default;
};
inline constexpr PlayerButtons kNoButtons{};
inline constexpr PlayerButtons kOnlyPlay{true, false, false};
inline constexpr PlayerButtons kPauseAndStop{false, true, true};
inline constexpr PlayerButtons kPlayAndStop{true, false, true};

// The media control interface's modes.
enum class PlayerMode { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };
// Automatic: chosen by the file's extension at Open (MIDI or wave files).
enum class PlayerDevice { AutoSelect, Sequencer };
// The notify value of the last completed command.
enum class PlayerNotifyValue { None, Successful, Superseded, Aborted, Failure };

class MediaPlayerPort {
 public:
  virtual ~MediaPlayerPort() = default;

  virtual void SetDeviceType(PlayerDevice device) = 0;  // takes effect at the next Open
  virtual void SetFileName(std::string dos_path) = 0;
  virtual std::string FileName() const = 0;
  virtual void SetEnabledButtons(PlayerButtons buttons) = 0;
  virtual PlayerButtons EnabledButtons() const = 0;
  virtual void SetNotify(bool on) = 0;
  virtual bool Notify() const = 0;
  virtual PlayerNotifyValue NotifyValue() const = 0;
  virtual bool SetTimeFormatMilliseconds() = 0;
  virtual PlayerMode Mode() const = 0;
  virtual std::uint32_t Length() const = 0;    // ms
  virtual std::uint32_t Position() const = 0;  // ms
  virtual std::uint32_t Error() const = 0;     // 0: the last method succeeded
  virtual std::string ErrorMessage() const = 0;

  // False on failure (Error and ErrorMessage say why).
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual bool Resume() = 0;
  virtual bool Seek(std::uint32_t position_ms) = 0;

  // A press of one of the buttons: PlayerController::MPlayerClick, the
  // button's own action unless the handler suppressed it, then
  // MPlayerPostClick. A disabled button does nothing.
  virtual void Press(PlayerButton button) = 0;
  // MM_MCINOTIFY posted to the player's notify window: recorded as the
  // notify value, then PlayerController::MPlayerNotify runs.
  virtual void HandleNotifyMessage(const win::Message& message) = 0;
};

// ---- The strip's own controls --------------------------------------------------------

// Every setter only shows: no control's handler runs from here.
class PlayerView {
 public:
  virtual ~PlayerView() = default;
  virtual void ShowUseMPlayer(bool checked) = 0;  // the "MIDI Player" check box
  virtual void SetOpenMidFileEnabled(bool enabled) = 0;
  virtual void SetLMidf(std::string_view text) = 0;
  // Paints LMidf now: the executor shows a status before work that blocks.
  virtual void RepaintLMidf() = 0;
  virtual void SetLMPS(std::string_view text) = 0;
  virtual void SetMPSGrpVisible(bool visible) = 0;
  // GMIDFile, the drag gauge.
  virtual void SetGaugeMaximum(int maximum) = 0;
  virtual void SetGauge(int value) = 0;
  virtual int GaugeValue() const = 0;  // where a drag left it
  // MIDTimer, 500 ms.
  virtual void SetTimerEnabled(bool on) = 0;
};

// ---- The rest of the program ---------------------------------------------------------

// The Keyboard page's MIDI output list LMidiDevs (entry 0: the card
// manager's own sending) and the output behind it.
class OutputListLink {
 public:
  virtual ~OutputListLink() = default;
  virtual int SelectedOutputEntry() const = 0;  // -1: none
  virtual void SetOutputEntry(int entry) = 0;   // shown only
  virtual void SetOutputListEnabled(bool enabled) = 0;
  virtual void LMidiDevsChange() = 0;  // the list's change handler
  virtual void EndMidi() = 0;          // ENDMIDI
  virtual bool UseAweMan() const = 0;  // USEAWEMAN
  virtual int AweOutDevice() const = 0;  // the card's MIDI output device, -1 none
};

// CaptureKeys and the main window's "capture PC &keys" check box.
class KeyCapture {
 public:
  virtual ~KeyCapture() = default;
  virtual void SetCaptureKeys(bool capture) = 0;
  virtual bool CaptureChecked() const = 0;
};

// The dialogs service.
class PlayerDialogs {
 public:
  virtual ~PlayerDialogs() = default;
  // With PC-key capture suspended while it is open.
  virtual dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                              dialogs::Buttons buttons = dialogs::Buttons::Ok) = 0;
  // The chosen file as an absolute DOS path; nullopt when cancelled.
  virtual std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) = 0;
};

// The application's main window.
class AppWindow {
 public:
  virtual ~AppWindow() = default;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
};

// The Sounds page.
class SoundsPageLink {
 public:
  virtual ~SoundsPageLink() = default;
  virtual sounds::LoadResult LoadFileIntoBank(int bank, std::string_view dos_path) = 0;
  virtual void RefreshBankDisplay() = 0;
  // SelectSyn set to item 3 (User) and SelectSynChange run.
  virtual void SelectUserEmulation() = 0;
  // The Virtual SoundFont window opened on a .VSF file (OpenVsfForEditing).
  virtual void OpenVsfForEditing(std::string_view dos_path) = 0;
};

// The card manager.
class CardManagerLink {
 public:
  virtual ~CardManagerLink() = default;
  // OPENAWEMAN as card work calls it first: true when the manager is open
  // afterwards, whether it opened now or was open already (the export
  // itself answers false for "already open").
  virtual bool OpenAweMan() = 0;
  virtual sounds::SoundsManager& Manager() = 0;
};

// The FX Manager page.
class EffectsLink {
 public:
  virtual ~EffectsLink() = default;
  // A reverb or chorus setting stored in a .syx file (read through
  // sysex::ReadEffectSyxFile): shown on the page as its import shows it,
  // then written to the chip in the synthesizer bracket. Nothing changes
  // unless the result is Reverb or Chorus.
  virtual sysex::SyxReadStatus ApplyEffectFile(const std::filesystem::path& native_file) = 0;
};

// The Mixer page's controls a MIXER line sets, in its order after the gain
// (the same order as mixer::MixerSlider).
enum class MixerControl { SldMaster, sldTreble, sldBass, sldDAC, SldMidi, STreble, SBass, SLineIn, SCD };
inline constexpr int kMixerControlCount = 9;

class MixerLink {
 public:
  virtual ~MixerLink() = default;
  // MixerSetGain(factor) and LGain := "x" + factor; false when refused.
  virtual bool MixerSetGain(int factor) = 0;
  // The control assigned; its change handler sends the value to the mixer
  // when it differs.
  virtual void SetMixerControl(MixerControl control, int value) = 0;
};

// MCI command strings, with the PlayScript editor as the callback window.
class MciLink {
 public:
  virtual ~MciLink() = default;
  // mciSendString without a return buffer: 0 or the error number.
  virtual std::uint32_t SendString(std::string_view command) = 0;
  // mciGetErrorString: at most 254 characters.
  virtual std::string ErrorString(std::uint32_t error) = 0;
};

// The external SoundFont and wave editors.
class EditorLauncher {
 public:
  virtual ~EditorLauncher() = default;
  // Starts the configured command (program and its own arguments, split
  // without a shell) with the file as one more argument, and waits for it
  // to end; below 32 the error code when it could not be started.
  virtual int RunAndWait(std::string_view command, const std::filesystem::path& native_file) = 0;
};

// The hourglass cursor, shown for as long as the returned object lives.
class BusyScope {
 public:
  virtual ~BusyScope() = default;
};
class BusyCursorLink {
 public:
  virtual ~BusyCursorLink() = default;
  [[nodiscard]] virtual std::unique_ptr<BusyScope> ShowBusyCursor() = 0;
};

}  // namespace vantel::player
