#pragma once

// The help window: short HTML topics, one per page of the main window,
// shown at the help context of the page the user is on (F1).
//
// Help contexts: 1 Keyboard, 6 Pseudo-Echo, 8 Chords/Patterns, 9 Arpegg,
// 10 Sounds, 13 NRPNs, 14 FX Manager, 15 Mixer. Any other context shows the
// contents.

#include <QString>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace vantel::help {

// The topic of a help context (a qrc: URL).
QUrl TopicForContext(int context);

class THelpWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit THelpWindow(QWidget* parent = nullptr);

  // Shows the window (raised) at the topic of the context.
  void ShowContext(int context);
  QUrl CurrentTopic() const;

 private:
  QTextBrowser* browser_;
};

}  // namespace vantel::help
