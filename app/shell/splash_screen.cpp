/*
 * Builds the start-up window and gets it painted without a running event loop: both show methods
 * repaint and process pending events themselves. The warning label is in the layout from the start
 * but stays hidden until ShowNotAWE32.
 */
#include "app/shell/splash_screen.hpp"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "app/shell/lifecycle/version.hpp"

namespace vantel::shell {

TSplashScreen::TSplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("SplashScreen"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(36, 28, 36, 24);
  layout->setSpacing(10);

  title_ = new controls::TLabel3D(QString::fromUtf8(lifecycle::kProgramName.data(),
                                                    qsizetype(lifecycle::kProgramName.size())),
                                  this);
  title_->setObjectName(QStringLiteral("LTitle"));
  title_->SetDepth(2);
  title_->SetAlignment(Qt::AlignCenter);
  QFont title_font = font();
  // Scales with the widget's own font: 10 points become 32.
  title_font.setPointSizeF(title_font.pointSizeF() * 3.2);
  title_font.setBold(true);
  title_->setFont(title_font);
  layout->addWidget(title_);

  auto* subtitle = new QLabel(tr("a SoundBlaster AWE32 dedicated application"), this);
  subtitle->setAlignment(Qt::AlignCenter);
  layout->addWidget(subtitle);

  version_ = new QLabel(QString::fromUtf8(lifecycle::kVersionLabel.data(), qsizetype(lifecycle::kVersionLabel.size())),
                        this);
  version_->setObjectName(QStringLiteral("LVersion"));
  version_->setAlignment(Qt::AlignCenter);
  layout->addWidget(version_);

  not_awe32_ = new QLabel(tr("AWE32 not installed!"), this);
  not_awe32_->setObjectName(QStringLiteral("LNotAWE32"));
  not_awe32_->setAlignment(Qt::AlignCenter);
  QPalette red = not_awe32_->palette();
  red.setColor(QPalette::WindowText, QColor(0xd0, 0x20, 0x20));
  not_awe32_->setPalette(red);
  QFont bold = not_awe32_->font();
  bold.setBold(true);
  not_awe32_->setFont(bold);
  not_awe32_->setVisible(false);
  layout->addWidget(not_awe32_);

  setAutoFillBackground(true);
  // Override cursors form a stack, so this one must be matched by exactly one restore, which the
  // destructor makes.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  cursor_set_ = true;
}

TSplashScreen::~TSplashScreen() {
  if (cursor_set_) QApplication::restoreOverrideCursor();
}

void TSplashScreen::ShowNow() {
  // The size must be settled first, because centring uses rect(). A 400x200 window in a 1920x1040
  // area at the origin moves to 760,420.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  repaint();
  // User input is held back, not dropped, so clicks and keys cannot run handlers in the middle of
  // start-up.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplashScreen::ShowNotAWE32(const QString& text) {
  not_awe32_->setText(text);
  not_awe32_->setVisible(true);
  // The newly visible label needs room, so the window is fitted again; its top left corner stays
  // where ShowNow put it.
  adjustSize();
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace vantel::shell
