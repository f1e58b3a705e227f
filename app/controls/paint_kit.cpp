/*
 * Derives the controls' colours by mixing a few palette roles, and supplies the font-based unit
 * and the click test they share. ColorsFor() builds on Mix() and IsDark(), and nothing is cached,
 * so each paint sees the current palette and state.
 */
#include "app/controls/paint_kit.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QWidget>

namespace vantel::controls::paint {

QColor Mix(const QColor& a, const QColor& b, double t) {
  const auto channel = [t](double x, double y) { return x * (1.0 - t) + y * t; };
  return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                          float(channel(a.blueF(), b.blueF())), float(channel(a.alphaF(), b.alphaF())));
}

namespace {
// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored.
double Luminance(const QColor& c) {
  return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}
}  // namespace

QColor ReadableOn(const QColor& background) {
  return Luminance(background) > 0.55 ? QColor(20, 20, 20) : QColor(250, 250, 250);
}

bool IsDark(const QPalette& palette) { return Luminance(palette.color(QPalette::Window)) < 0.45; }

Colors ColorsFor(const QWidget& widget) {
  const QPalette& pal = widget.palette();
  const auto group = widget.isEnabled() ? QPalette::Active : QPalette::Disabled;
  const QColor window = pal.color(group, QPalette::Window);
  const QColor text = pal.color(group, QPalette::WindowText);
  const bool dark = IsDark(pal);

  Colors c;
  c.text = text;
  c.accent = widget.isEnabled() ? pal.color(QPalette::Active, QPalette::Highlight)
                                : Mix(window, text, 0.35);
  // Dark themes take a larger share of the text colour, so the track still stands out from the
  // window.
  c.track = Mix(window, text, dark ? 0.22 : 0.16);
  c.body = Mix(pal.color(group, QPalette::Button), QColor(Qt::white), dark ? 0.06 : 0.35);
  c.body_edge = Mix(window, text, dark ? 0.45 : 0.35);
  c.pointer = widget.isEnabled() ? Mix(text, c.accent, 0.25) : Mix(window, text, 0.45);
  c.focus = pal.color(QPalette::Active, QPalette::Highlight);
  c.focus.setAlphaF(0.45f);
  return c;
}

double Em(const QWidget& widget) { return QFontMetricsF(widget.font()).height(); }

// Looks at the release alone. The caller must remember whether the press was its own, as
// TLabelEffect does with pressed_.
bool IsClickRelease(const QWidget& widget, const QMouseEvent& release) {
  return release.button() == Qt::LeftButton && widget.rect().contains(release.position().toPoint());
}

}  // namespace vantel::controls::paint
