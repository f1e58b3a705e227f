/*
 * Draws a caption as a vector path in up to three passes, soft shadow, outline and gradient face,
 * and turns left-button presses into click signals. The setters store their values and ask for a
 * repaint; those that change the space needed also tell the layout, because sizeHint() is computed
 * from caption, outline and shadow offset. paintEvent() reserves nearly the same margins as
 * sizeHint(), so the two must be changed together. Colours left invalid are replaced from the
 * palette at paint time, which lets the label follow a theme change.
 */
#include "app/controls/label_effect.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/controls/paint_kit.hpp"

namespace vantel::controls {

namespace {
// Layers of the soft shadow, each wider and fainter.
constexpr int kShadowLayers = 3;
}  // namespace

TLabelEffect::TLabelEffect(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

TLabelEffect::TLabelEffect(const QString& caption, QWidget* parent) : TLabelEffect(parent) {
  SetCaption(caption);
}

void TLabelEffect::SetCaption(const QString& caption) {
  caption_ = caption;
  updateGeometry();
  update();
}

void TLabelEffect::SetShadow(QPointF offset, const QColor& color) {
  shadow_offset_ = offset;
  shadow_color_ = color;
  updateGeometry();
  update();
}

void TLabelEffect::SetOutline(double width, const QColor& color) {
  // A negative width becomes 0, which paintEvent() treats as no outline and which keeps the
  // padding from shrinking.
  outline_width_ = std::max(0.0, width);
  outline_color_ = color;
  updateGeometry();
  update();
}

void TLabelEffect::SetFace(const QColor& top, const QColor& bottom) {
  face_top_ = top;
  face_bottom_ = bottom;
  // Colours do not affect the size, so a repaint is enough here and the layout is left alone.
  update();
}

void TLabelEffect::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QSize TLabelEffect::sizeHint() const {
  const QFontMetricsF metrics(font());
  // One pixel more per side than the pad in paintEvent(). With no outline that is 5 here against 4
  // there, so rounding cannot squeeze the text at its hinted size.
  const double pad = outline_width_ + kShadowLayers + 2;
  const double w = metrics.horizontalAdvance(caption_) + std::abs(shadow_offset_.x()) + 2 * pad;
  const double h = metrics.height() + std::abs(shadow_offset_.y()) + 2 * pad;
  return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize TLabelEffect::minimumSizeHint() const { return sizeHint(); }

void TLabelEffect::paintEvent(QPaintEvent*) {
  if (caption_.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const paint::Colors colors = paint::ColorsFor(*this);
  const QFontMetricsF metrics(font());

  // Place the text's box inside the widget by the alignment, leaving room
  // for outline and shadow on every side.
  const double pad = outline_width_ + kShadowLayers + 1;
  const QRectF room = QRectF(rect()).adjusted(pad, pad, -pad - std::abs(shadow_offset_.x()),
                                              -pad - std::abs(shadow_offset_.y()));
  const double width = metrics.horizontalAdvance(caption_);
  double x = room.left();
  // Left is the starting point and later matches overwrite earlier ones, so right beats centre if
  // both flags are set. The vertical choice below works the same way from the middle.
  if (alignment_ & Qt::AlignHCenter) x = room.center().x() - width / 2;
  if (alignment_ & Qt::AlignRight) x = room.right() - width;
  double top = room.center().y() - metrics.height() / 2;
  if (alignment_ & Qt::AlignTop) top = room.top();
  if (alignment_ & Qt::AlignBottom) top = room.bottom() - metrics.height();
  QPainterPath text;
  // addText() takes the baseline, not the top of the line, hence the added ascent.
  text.addText(QPointF(x, top + metrics.ascent()), font(), caption_);

  if (!shadow_offset_.isNull()) {
    QColor shadow = shadow_color_.isValid() ? shadow_color_ : QColor(0, 0, 0);
    // The loop overwrites the colour's alpha, so the strength of a given colour is saved first and
    // scaled per layer.
    const double base_alpha = shadow_color_.isValid() ? shadow_color_.alphaF()
                                                      : (paint::IsDark(palette()) ? 0.7 : 0.35);
    const QPainterPath cast = text.translated(shadow_offset_);
    // Widest and faintest first, so the narrower layers add up towards the letters. With a base of
    // 0.35 and no outline the pens are 4.2, 2.8 and 1.4 wide, with alphas of about 0.09, 0.12 and
    // 0.18.
    for (int layer = kShadowLayers; layer >= 1; --layer) {
      shadow.setAlphaF(float(base_alpha / (layer + 1)));
      painter.setPen(QPen(shadow, layer * 1.4 + outline_width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(shadow);
      painter.drawPath(cast);
    }
  }

  if (outline_width_ > 0) {
    const QColor outline = outline_color_.isValid() ? outline_color_ : paint::ReadableOn(colors.text);
    // The pen is centred on the letters' edge, so half of it falls inside. Doubling the width
    // leaves the requested width outside, and the face painted afterwards covers the inner half.
    painter.setPen(QPen(outline, outline_width_ * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(text);
  }

  const QColor face_top = face_top_.isValid() ? face_top_ : colors.text;
  const QColor face_bottom = face_bottom_.isValid() ? face_bottom_ : face_top;
  QLinearGradient face(0, top, 0, top + metrics.height());
  face.setColorAt(0.0, face_top);
  face.setColorAt(1.0, face_bottom);
  painter.setPen(Qt::NoPen);
  painter.fillPath(text, face);
}

// A press of another button clears the flag, so a left release after it is no click.
void TLabelEffect::mousePressEvent(QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }

void TLabelEffect::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && paint::IsClickRelease(*this, *event);
  pressed_ = false;
  if (click) emit OnClick(this);
}

// Qt delivers the second press as this event, so pressed_ stays false and the release after it
// emits no further OnClick. A double-click therefore gives one OnClick and one OnDblClick.
void TLabelEffect::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit OnDblClick(this);
}

}  // namespace vantel::controls
