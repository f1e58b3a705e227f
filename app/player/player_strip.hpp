#pragma once

// The MIDI file player's strip at the foot of the Sounds page: the "MIDI
// Player" check box, the open button, the media player's Play, Pause and
// Stop buttons, what is playing, the seekable progress gauge, the 500 ms
// timer and the PlayScript group. The strip holds no behaviour: Connect
// hands each control's user event to the player's logic
// (PlayerController), and after every event, notification and timer tick
// the media player's buttons are shown enabled as the player says.
//
// The main window places the strip into the Sounds page's PlayerArea and
// routes the media player's MM_MCINOTIFY to HandleNotifyMessage.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "app/controls/gauge.hpp"
#include "app/player/player_controller.hpp"
#include "app/player/player_ports.hpp"

namespace vantel::player {

class TPlayerStrip final : public QWidget, public PlayerView {
  Q_OBJECT

 public:
  explicit TPlayerStrip(QWidget* parent = nullptr);

  // Hands the controls' events to the logic and the buttons' presses to the
  // media player; both must outlive the strip's use.
  void Connect(PlayerController& controller, MediaPlayerPort& player);

  // MM_MCINOTIFY of the media player, delivered on the window thread.
  void HandleNotifyMessage(const win::Message& message);
  // For the command line: PlayerController::StartScript, the buttons
  // shown after it.
  bool StartScript(std::string_view dos_path);
  // The media player's buttons shown enabled as its enabled set says.
  void RefreshPlayerButtons();

  // PlayerView
  void ShowUseMPlayer(bool checked) override;
  void SetOpenMidFileEnabled(bool enabled) override;
  void SetLMidf(std::string_view text) override;
  void RepaintLMidf() override;
  void SetLMPS(std::string_view text) override;
  void SetMPSGrpVisible(bool visible) override;
  void SetGaugeMaximum(int maximum) override;
  void SetGauge(int value) override;
  int GaugeValue() const override;
  void SetTimerEnabled(bool on) override;

  QCheckBox* UseMPlayer;
  QToolButton* OpenMidFile;
  // MDPlayer, the media player's visible buttons.
  QWidget* MDPlayer;
  QToolButton* btPlay;
  QToolButton* btPause;
  QToolButton* btStop;
  QLabel* LMidf;
  controls::TDragGauge* GMIDFile;
  QTimer* MIDTimer;
  QGroupBox* MPSGrp;
  QLabel* LMPS;
  QToolButton* BmpsPrev;
  QToolButton* BmpsNext;

 private:
  QWidget* BuildPlayerButtons();
  QGroupBox* BuildScriptGroup();
  // Runs a forwarded event, then shows the buttons as it left them.
  template <typename Action>
  void Forward(Action action);

  PlayerController* controller_ = nullptr;
  MediaPlayerPort* player_ = nullptr;
};

}  // namespace vantel::player
