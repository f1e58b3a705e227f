// The decorative panel and labels: they paint, and a left click on them
// (press and release inside) runs their click event.

#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "app/controls/graphic_panel.hpp"
#include "app/controls/label_3d.hpp"
#include "app/controls/label_effect.hpp"

namespace vantel::controls {
namespace {

// The same test body runs for each control type in Decorations. A type added there needs a default
// constructor and the signals OnClick and OnDblClick, each passing a pointer to the control.
template <typename Control>
class DecorativeTest : public ::testing::Test {
 protected:
  DecorativeTest() {
    control_.resize(120, 40);
    control_.show();
    QObject::connect(&control_, &Control::OnClick, [this](Control* sender) {
      EXPECT_EQ(sender, &control_);
      ++clicks_;
    });
    QObject::connect(&control_, &Control::OnDblClick, [this](Control*) { ++double_clicks_; });
  }

  Control control_;
  int clicks_ = 0;
  int double_clicks_ = 0;
};

using Decorations = ::testing::Types<TGraphicPanel, TLabel3D, TLabelEffect>;
TYPED_TEST_SUITE(DecorativeTest, Decorations);

// The fixture is a base class that depends on the type parameter, so its members are found only
// through this->.
TYPED_TEST(DecorativeTest, ClickAndDoubleClick) {
  QTest::mouseClick(&this->control_, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(this->clicks_, 1);
  // Pressed inside, released outside: the user changed their mind.
  QTest::mousePress(&this->control_, Qt::LeftButton, {}, QPoint(20, 20));
  // The control is 120 pixels wide, so x 200 lies outside it.
  QTest::mouseRelease(&this->control_, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseClick(&this->control_, Qt::RightButton, {}, QPoint(20, 20));
  // Still 1 after two gestures that must not count: the press that left the control and the right
  // click.
  EXPECT_EQ(this->clicks_, 1);
  QTest::mouseDClick(&this->control_, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(this->double_clicks_, 1);
}

TEST(DecorativePaintTest, CaptionsAndPicturesAreDrawn) {
  // Each picture must differ from the same control without it.
  const auto differs = [](QWidget& widget, const std::function<void()>& remove) {
    // The size is fixed before the first picture, and at least 60 by 24, so there is an area to
    // compare even when the size hint is smaller. Both pictures then come from one size, and a
    // difference comes from what was painted.
    widget.resize(widget.sizeHint().expandedTo(QSize(60, 24)));
    const QImage with = widget.grab().toImage();
    // The first picture must be taken before this call, since it changes the widget itself.
    remove();
    return with != widget.grab().toImage();
  };
  TLabel3D label("Upper keys");
  EXPECT_TRUE(differs(label, [&] { label.SetCaption(""); }));
  TLabelEffect heading("Vantel");
  heading.SetOutline(1.5);
  EXPECT_TRUE(differs(heading, [&] { heading.SetCaption(""); }));
  TGraphicPanel panel;
  panel.SetCaption("Panel");
  // This also leaves the panel without a caption, so the next comparison depends on the graphic
  // alone.
  EXPECT_TRUE(differs(panel, [&] { panel.SetCaption(""); }));
  QPixmap dot(8, 8);
  dot.fill(Qt::red);
  panel.SetGraphic(dot, TGraphicPanel::GraphicMode::Tile);
  // A null pixmap takes the graphic away again.
  EXPECT_TRUE(differs(panel, [&] { panel.SetGraphic(QPixmap()); }));
}

}  // namespace
}  // namespace vantel::controls
