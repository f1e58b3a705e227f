#pragma once
// TLabel3D, a decorative label whose text looks raised from the surface or
// pressed into it (a highlight and a shadow beside the letters).
// Events: OnClick, OnDblClick (left button) — e.g. `LKeys` of the keyboard
// selector, whose click switches keyboards.

#include <QString>
#include <QWidget>

namespace vantel::controls {

class TLabel3D : public QWidget {
  Q_OBJECT

 public:
  enum class Style { Raised, Lowered };

  explicit TLabel3D(QWidget* parent = nullptr);
  explicit TLabel3D(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  Style TextStyle() const { return style_; }
  void SetStyle(Style style);
  // Offset of highlight and shadow in pixels (at least 1).
  int Depth() const { return depth_; }
  void SetDepth(int depth);
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void OnClick(vantel::controls::TLabel3D* sender);
  void OnDblClick(vantel::controls::TLabel3D* sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QString caption_;
  Style style_ = Style::Raised;
  int depth_ = 1;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
  int tag_ = 0;
  bool pressed_ = false;
};

}  // namespace vantel::controls
