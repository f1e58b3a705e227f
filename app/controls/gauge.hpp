#pragma once
// ToaGauge, the gauge: shows a value within a minimum and a maximum as a
// filled bar with a text on it (the Sounds page's free-memory gauge, "lime
// on red"). TDragGauge, the drag gauge: the same, and the user may press and
// drag on it to choose a position (the player's seekable progress gauge).
//
// A gauge is a display: SetValue only shows (it runs no event).
//
// ToaGauge events:   OnDblClick  left double-click          (`…DblClick`)
// TDragGauge events: OnStartDrag the user presses on it      (`…StartDrag`)
//                    OnChange    the value follows the pointer (while dragging)
//                    OnEndDrag   the user lets go; Value() is the chosen
//                                position                    (`…EndDrag`)
// Keys on a focused drag gauge (Left/Right ±1, Page Up/Down ±10, Home/End)
// are a short drag each: OnStartDrag, the change, OnEndDrag.

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/controls/bounded_value.hpp"

namespace vantel::controls {

class ToaGauge : public QWidget {
  Q_OBJECT

 public:
  explicit ToaGauge(QWidget* parent = nullptr);

  int Minimum() const { return range_.Minimum(); }
  int Maximum() const { return range_.Maximum(); }
  int Value() const { return range_.Value(); }
  void SetRange(int minimum, int maximum);
  void SetMinimum(int minimum) { SetRange(minimum, std::max(minimum, Maximum())); }
  void SetMaximum(int maximum) { SetRange(std::min(Minimum(), maximum), maximum); }
  // Clamped into the range; shown only.
  void SetValue(int value);
  // Share of the range below the value, 0..100, rounded down.
  int Percent() const;

  // The bar's fill and background; an invalid colour (the default) takes
  // the palette's accent and track colours.
  QColor ForeColor() const { return fore_color_; }
  void SetForeColor(const QColor& color);
  QColor BackColor() const { return back_color_; }
  void SetBackColor(const QColor& color);

  // The text on the bar: "%p" is replaced by the percentage, "%v" by the
  // value, "%m" by the maximum; an empty format shows no text. Default "%p%".
  QString TextFormat() const { return text_format_; }
  void SetTextFormat(const QString& format);
  QString Text() const;

  Qt::Orientation Orientation() const { return orientation_; }
  void SetOrientation(Qt::Orientation orientation);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void OnDblClick(vantel::controls::ToaGauge* sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

  QRectF BarRect() const;
  // The value under a point of the bar.
  int ValueAt(QPointF position) const;
  BoundedValue& Range() { return range_; }
  // A drag gauge draws a handle at the end of the fill.
  virtual bool ShowsHandle() const { return false; }

 private:
  BoundedValue range_;
  QColor fore_color_;
  QColor back_color_;
  QString text_format_ = QStringLiteral("%p%");
  Qt::Orientation orientation_ = Qt::Horizontal;
  int tag_ = 0;
};

class TDragGauge : public ToaGauge {
  Q_OBJECT

 public:
  explicit TDragGauge(QWidget* parent = nullptr);

  bool IsDragging() const { return dragging_; }

 signals:
  void OnStartDrag(vantel::controls::TDragGauge* sender);
  void OnChange(vantel::controls::TDragGauge* sender, int value);
  void OnEndDrag(vantel::controls::TDragGauge* sender);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool ShowsHandle() const override { return true; }

 private:
  void MoveTo(int value);
  // Ends a mouse drag: at the release, or when the gauge is hidden or
  // disabled in the middle of it.
  void EndDrag();
  void DragByStep(int target);

  bool dragging_ = false;
};

}  // namespace vantel::controls
