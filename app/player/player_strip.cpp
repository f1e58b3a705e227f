/*
 * Builds the player's row of controls and passes events both ways between them and the player's
 * logic. User events, timer ticks and notifications go out through Forward to the controller,
 * while button presses go to the media player; after either, RefreshPlayerButtons copies the
 * player's enabled set to the three buttons. In the other direction the logic shows its state
 * through the PlayerView setters. Until Connect has run, events are dropped and the player's
 * buttons stay disabled.
 */
#include "app/player/player_strip.hpp"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"
#include "app/player/player_rules.hpp"

namespace vantel::player {
namespace {

using controls::FromCp1252;
using controls::Named;

// The icon comes from the parent's style, so the parent must not be null. An empty hint leaves the
// button without a tooltip of its own.
QToolButton* GlyphButton(QWidget* parent, const char* name, QStyle::StandardPixmap glyph, const QString& hint) {
  auto* button = Named(new QToolButton(parent), name);
  button->setIcon(parent->style()->standardIcon(glyph));
  button->setAutoRaise(true);
  if (!hint.isEmpty()) button->setToolTip(hint);
  return button;
}

}  // namespace

TPlayerStrip::TPlayerStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PlayerStrip"));
  auto* strip = new QHBoxLayout(this);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(6);

  UseMPlayer = Named(new QCheckBox(tr("MIDI Player"), this), "UseMPlayer");
  OpenMidFile = GlyphButton(this, "OpenMidFile", QStyle::SP_DialogOpenButton, tr("Open MIDI file"));
  // Stays disabled until the logic calls SetOpenMidFileEnabled.
  OpenMidFile->setEnabled(false);
  strip->addWidget(UseMPlayer);
  strip->addWidget(OpenMidFile);
  strip->addWidget(BuildPlayerButtons());

  auto* playing = new QVBoxLayout;
  playing->setSpacing(2);
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel(tr("Playing:"), this));
  LMidf = Named(new QLabel(FromCp1252(kNoFile), this), "LMidf");
  name_row->addWidget(LMidf, 1);
  playing->addLayout(name_row);
  GMIDFile = Named(new controls::TDragGauge(this), "GMIDFile");
  GMIDFile->SetRange(0, kGaugeMaximum);
  GMIDFile->SetValue(0);
  playing->addWidget(GMIDFile);
  strip->addLayout(playing, 1);
  strip->addWidget(BuildScriptGroup());

  // Only the interval is set here; the timer does not run until SetTimerEnabled switches it on.
  MIDTimer = Named(new QTimer(this), "MIDTimer");
  MIDTimer->setInterval(kTimerIntervalMs);
}

QWidget* TPlayerStrip::BuildPlayerButtons() {
  MDPlayer = Named(new QWidget(this), "MDPlayer");
  MDPlayer->setToolTip(tr("Playing controls"));
  auto* buttons = new QHBoxLayout(MDPlayer);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  // With no hint of their own, the three buttons let Qt pass the tooltip request up to MDPlayer,
  // whose "Playing controls" then shows for all of them.
  btPlay = GlyphButton(MDPlayer, "btPlay", QStyle::SP_MediaPlay, {});
  btPause = GlyphButton(MDPlayer, "btPause", QStyle::SP_MediaPause, {});
  btStop = GlyphButton(MDPlayer, "btStop", QStyle::SP_MediaStop, {});
  for (QToolButton* button : {btPlay, btPause, btStop}) {
    button->setEnabled(false);  // the program enables them
    buttons->addWidget(button);
  }
  return MDPlayer;
}

QGroupBox* TPlayerStrip::BuildScriptGroup() {
  MPSGrp = Named(new QGroupBox(tr("Playscript"), this), "MPSGrp");
  auto* layout = new QHBoxLayout(MPSGrp);
  layout->setContentsMargins(6, 2, 6, 2);
  LMPS = Named(new QLabel(FromCp1252(kNoScript), MPSGrp), "LMPS");
  BmpsPrev = GlyphButton(MPSGrp, "BmpsPrev", QStyle::SP_MediaSkipBackward, tr("Previous command"));
  BmpsNext = GlyphButton(MPSGrp, "BmpsNext", QStyle::SP_MediaSkipForward, tr("Next command"));
  layout->addWidget(LMPS, 1);
  layout->addWidget(BmpsPrev);
  layout->addWidget(BmpsNext);
  // Hidden until the logic calls SetMPSGrpVisible.
  MPSGrp->setVisible(false);
  return MPSGrp;
}

template <typename Action>
void TPlayerStrip::Forward(Action action) {
  // Before Connect there is no controller and the event is dropped. The buttons are refreshed
  // after the action because a handler may change the player's enabled set without telling the
  // strip.
  if (!controller_) return;
  action(*controller_);
  RefreshPlayerButtons();
}

// Call this once: a second call would add a second set of connections, and each event would then
// be handled twice. The pointers are kept without ownership.
void TPlayerStrip::Connect(PlayerController& controller, MediaPlayerPort& player) {
  controller_ = &controller;
  player_ = &player;
  // Uses clicked and not toggled, because setChecked emits only the latter. ShowUseMPlayer can
  // therefore set the box without running UseMPlayerClick.
  connect(UseMPlayer, &QCheckBox::clicked, this,
          [this](bool checked) { Forward([checked](PlayerController& c) { c.UseMPlayerClick(checked); }); });
  connect(OpenMidFile, &QToolButton::clicked, this,
          [this] { Forward([](PlayerController& c) { c.OpenMidFileClick(); }); });
  // Makes one slot for each button. It goes to the player and not through Forward, because Press
  // itself runs the controller's click handlers around the button's action, so the refresh has to
  // be made here.
  const auto press = [this](PlayerButton button) {
    return [this, button] {
      if (!player_) return;
      player_->Press(button);
      RefreshPlayerButtons();
    };
  };
  connect(btPlay, &QToolButton::clicked, this, press(PlayerButton::Play));
  connect(btPause, &QToolButton::clicked, this, press(PlayerButton::Pause));
  connect(btStop, &QToolButton::clicked, this, press(PlayerButton::Stop));
  connect(MIDTimer, &QTimer::timeout, this, [this] { Forward([](PlayerController& c) { c.MIDTimerTimer(); }); });
  connect(GMIDFile, &controls::TDragGauge::OnStartDrag, this,
          [this] { Forward([](PlayerController& c) { c.GMIDFileStartDrag(); }); });
  connect(GMIDFile, &controls::TDragGauge::OnEndDrag, this,
          [this] { Forward([](PlayerController& c) { c.GMIDFileEndDrag(); }); });
  connect(BmpsPrev, &QToolButton::clicked, this, [this] { Forward([](PlayerController& c) { c.BmpsPrevClick(); }); });
  connect(BmpsNext, &QToolButton::clicked, this, [this] { Forward([](PlayerController& c) { c.BmpsNextClick(); }); });
  RefreshPlayerButtons();
}

void TPlayerStrip::HandleNotifyMessage(const win::Message& message) {
  Forward([&message](PlayerController& c) { c.HandleNotifyMessage(message); });
}

// Returns false when no controller is connected, since the action that sets the result never runs.
bool TPlayerStrip::StartScript(std::string_view dos_path) {
  bool started = false;
  Forward([&](PlayerController& c) { started = c.StartScript(dos_path); });
  return started;
}

void TPlayerStrip::RefreshPlayerButtons() {
  // Without a player all three buttons are shown disabled.
  const PlayerButtons enabled = player_ ? player_->EnabledButtons() : kNoButtons;
  btPlay->setEnabled(enabled.play);
  btPause->setEnabled(enabled.pause);
  btStop->setEnabled(enabled.stop);
}

// ---- PlayerView --------------------------------------------------------------------

void TPlayerStrip::ShowUseMPlayer(bool checked) { UseMPlayer->setChecked(checked); }
void TPlayerStrip::SetOpenMidFileEnabled(bool enabled) { OpenMidFile->setEnabled(enabled); }
void TPlayerStrip::SetLMidf(std::string_view text) { LMidf->setText(FromCp1252(text)); }
// repaint draws at once, where update would wait for the event loop, which does not run while the
// caller blocks.
void TPlayerStrip::RepaintLMidf() { LMidf->repaint(); }
void TPlayerStrip::SetLMPS(std::string_view text) { LMPS->setText(FromCp1252(text)); }
void TPlayerStrip::SetMPSGrpVisible(bool visible) { MPSGrp->setVisible(visible); }
void TPlayerStrip::SetGaugeMaximum(int maximum) { GMIDFile->SetRange(0, maximum); }
void TPlayerStrip::SetGauge(int value) { GMIDFile->SetValue(value); }
int TPlayerStrip::GaugeValue() const { return GMIDFile->Value(); }

// Switching a running timer on again keeps its rhythm.
void TPlayerStrip::SetTimerEnabled(bool on) {
  if (!on) {
    MIDTimer->stop();
  } else if (!MIDTimer->isActive()) {
    // QTimer::start on an active timer begins the interval anew. Switched on again 400 ms after a
    // tick, it would fire 900 ms after that tick and not 500, hence the check.
    MIDTimer->start();
  }
}

}  // namespace vantel::player
