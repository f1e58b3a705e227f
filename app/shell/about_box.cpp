/*
 * Shows the program's name and versions above a list of credits that scrolls upwards by itself.
 * TfrmAbout starts the scrolling when it is shown and stops it when hidden, so the timer does not
 * run behind a closed box. In TCreditsBox the position follows from scrolled_ alone: Tick raises
 * it, Rewind clears it, and a resize places the list from it again.
 */
#include "app/shell/about_box.hpp"

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/controls/label_3d.hpp"
#include "app/shell/glyphs.hpp"
#include "app/shell/lifecycle/version.hpp"

namespace vantel::shell {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString FromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString Acknowledgements() {
  return QStringLiteral(
      "<p align='center'><b>Thanks to</b></p>"
      "<p align='center'>the FluidSynth developers,<br>whose synthesizer sounds the virtual AWE32</p>"
      "<p align='center'>Frank Wen and the makers of FluidR3 GM,<br>the SoundFont it plays</p>"
      "<p align='center'>Gary P. Scavone and the RtMidi contributors</p>"
      "<p align='center'>the JACK and ALSA developers</p>"
      "<p align='center'>the authors of the Linux kernel's EMU8000 driver<br>and of its documentation</p>"
      "<p align='center'>the Qt Project</p>"
      "<p align='center'>everyone who kept an AWE32 alive<br>and wrote down how it works</p>"
      "<p align='center'><i>Right-click pauses the list.</i></p>");
}

}  // namespace

TCreditsBox::TCreditsBox(const QString& html, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ScrollBox1"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setMinimumSize(300, 150);
  // The label is a plain child without a layout; a layout would set its position and undo the
  // moves that scroll it.
  list_ = new QLabel(html, this);
  list_->setObjectName(QStringLiteral("LCredits"));
  list_->setWordWrap(true);
  list_->setTextFormat(Qt::RichText);
  list_->setAttribute(Qt::WA_TransparentForMouseEvents);  // presses are the box's to judge
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &TCreditsBox::Tick);
}

void TCreditsBox::Start() {
  Rewind();
  timer_.start();
}

void TCreditsBox::Stop() { timer_.stop(); }

// Puts the top of the list at the bottom edge of the box, so it starts out of sight and rises into
// view.
void TCreditsBox::Rewind() {
  scrolled_ = 0;
  list_->move(contentsRect().left(), contentsRect().top() + contentsRect().height());
}

void TCreditsBox::Tick() {
  if (paused_) return;
  ++scrolled_;
  // The full way is the list's height plus the box's. With a list of 400 and an inner height of
  // 148, the last row has left at the top after 548 steps, and step 549 starts over.
  if (scrolled_ > list_->height() + contentsRect().height()) {
    Rewind();
    return;
  }
  list_->move(list_->x(), contentsRect().top() + contentsRect().height() - scrolled_);
}

// Measured from the inside of the frame: the inner height at the start, 0 when the list touches
// the top edge, negative once it runs past it.
int TCreditsBox::ListTop() const { return list_->y() - contentsRect().top(); }

void TCreditsBox::mousePressEvent(QMouseEvent* event) {
  // The label's geometry and the event's position are both in the box's coordinates, so they
  // compare directly. A right press beside the list does nothing.
  if (event->button() == Qt::RightButton && list_->geometry().contains(event->position().toPoint())) {
    paused_ = !paused_;
  }
  event->accept();
}

// The second press of a quick pair arrives here, and QWidget's default would treat it as a press.
// Accepting it alone means a double right-click toggles the pause once, not twice.
void TCreditsBox::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void TCreditsBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const QRect inside = contentsRect();
  // The width comes first, since the wrapped text's height depends on it and adjustSize() then
  // works that height out. Keeping scrolled_ lets the scrolling go on from where it was.
  list_->setFixedWidth(inside.width());
  list_->adjustSize();
  list_->move(inside.left(), inside.top() + inside.height() - scrolled_);
}

TfrmAbout::TfrmAbout(const QString& manager_version_text, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(tr("About Vantel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(8);

  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon().pixmap(64, 64));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);

  auto* title = new controls::TLabel3D(FromView(lifecycle::kProgramName), this);
  title->SetAlignment(Qt::AlignCenter);
  title->SetDepth(2);
  QFont title_font = font();
  // Scaled from the dialog's own font, so the title follows the user's setting: 9 points become
  // 21.6.
  title_font.setPointSizeF(title_font.pointSizeF() * 2.4);
  title_font.setBold(true);
  title->setFont(title_font);
  layout->addWidget(title);

  auto* subtitle = new QLabel(tr("a SoundBlaster AWE32 dedicated application"), this);
  subtitle->setObjectName(QStringLiteral("LSubtitle"));
  subtitle->setAlignment(Qt::AlignCenter);
  layout->addWidget(subtitle);

  auto* my_version = new QLabel(FromView(lifecycle::kVersionLabel), this);
  my_version->setObjectName(QStringLiteral("LMyVersion"));
  my_version->setAlignment(Qt::AlignCenter);
  layout->addWidget(my_version);

  auto* manager_version = new QLabel(manager_version_text, this);
  manager_version->setObjectName(QStringLiteral("LVersion"));
  manager_version->setAlignment(Qt::AlignCenter);
  // Without a version text the label is hidden, and a hidden widget takes no room in the layout.
  manager_version->setVisible(!manager_version_text.isEmpty());
  layout->addWidget(manager_version);

  credits_ = new TCreditsBox(Acknowledgements(), this);
  // The only row with a stretch factor, so a taller dialog gives its extra height to the credits.
  layout->addWidget(credits_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

// The credits start from the beginning at each showing, because Start rewinds before it starts the
// timer.
void TfrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  credits_->Start();
}

void TfrmAbout::hideEvent(QHideEvent* event) {
  credits_->Stop();
  QDialog::hideEvent(event);
}

}  // namespace vantel::shell
