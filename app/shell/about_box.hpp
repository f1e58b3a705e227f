#pragma once

// TfrmAbout, the about box: the program's name and version, the card
// manager's version, and a list of acknowledgements that scrolls up through
// a box without end while the about box is shown.

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace vantel::shell {

// The scroll box. The list starts just below the visible area and moves up
// one pixel every kTickMs; once it has moved its own height plus the box's,
// it starts again from below. A right-button press on the list pauses or
// resumes; other presses and double-clicks do nothing.
class TCreditsBox final : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kTickMs = 20;

  explicit TCreditsBox(const QString& html, QWidget* parent = nullptr);

  void Start();
  void Stop();
  bool IsRunning() const { return timer_.isActive(); }
  bool IsPaused() const { return paused_; }
  // One step of the scrolling (what the timer runs).
  void Tick();
  // Where the list's top is, relative to the box's inside.
  int ListTop() const;
  QLabel* List() const { return list_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Rewind();

  QLabel* list_;
  QTimer timer_;
  int scrolled_ = 0;
  bool paused_ = false;
};

class TfrmAbout final : public QDialog {
  Q_OBJECT

 public:
  TfrmAbout(const QString& manager_version_text, QWidget* parent = nullptr);

  TCreditsBox* ScrollBox() const { return credits_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  TCreditsBox* credits_;
};

}  // namespace vantel::shell
