#pragma once
// TSpinBtn, the spin button: an up and a down arrow without a field, for
// values the page shows elsewhere (the Mixer page's gain "x1".."x8").
// Pressing an arrow clicks it at once and, while held, again after 400 ms
// and then every 100 ms. Keys (when focused): Up and Down.
//
// Events: OnUpClick (`…UpClick`), OnDownClick (`…DownClick`).

#include <QTimer>
#include <QWidget>

namespace vantel::controls {

class TSpinBtn : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstRepeatDelayMs = 400;
  static constexpr int kRepeatIntervalMs = 100;

  explicit TSpinBtn(QWidget* parent = nullptr);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void OnUpClick(vantel::controls::TSpinBtn* sender);
  void OnDownClick(vantel::controls::TSpinBtn* sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  enum class Half { None, Up, Down };
  QRectF HalfRect(Half half) const;
  void Click(Half half);
  void Repeat();
  void Release();

  Half pressed_ = Half::None;
  int tag_ = 0;
  QTimer repeat_timer_;
};

}  // namespace vantel::controls
