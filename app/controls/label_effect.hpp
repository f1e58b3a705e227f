#pragma once
// TLabelEffect, a decorative label for headings: text with a soft drop
// shadow, an optional outline and an optional two-colour gradient face.
// Events: OnClick, OnDblClick (left button).

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

namespace vantel::controls {

class TLabelEffect : public QWidget {
  Q_OBJECT

 public:
  explicit TLabelEffect(QWidget* parent = nullptr);
  explicit TLabelEffect(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

  // Shadow offset in pixels; (0, 0) draws no shadow. Invalid colour: a
  // shadow that suits the palette.
  void SetShadow(QPointF offset, const QColor& color = QColor());
  // Outline width in pixels; 0 (the default) draws none.
  void SetOutline(double width, const QColor& color = QColor());
  // Face from top to bottom; invalid colours give the palette's text colour.
  void SetFace(const QColor& top, const QColor& bottom = QColor());
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void OnClick(vantel::controls::TLabelEffect* sender);
  void OnDblClick(vantel::controls::TLabelEffect* sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QString caption_;
  QPointF shadow_offset_{2, 2};
  QColor shadow_color_;
  double outline_width_ = 0;
  QColor outline_color_;
  QColor face_top_;
  QColor face_bottom_;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  int tag_ = 0;
  bool pressed_ = false;
};

}  // namespace vantel::controls
