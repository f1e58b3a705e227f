// Every custom control once in a light and once in a dark palette, wired the
// way the pages wire them (value labels fed by the display events), for
// looking at the painting. `--screenshot FILE` saves the window as a PNG and
// quits.

#include <QApplication>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <optional>

#include "app/controls/controls.hpp"

namespace {

using namespace vantel::controls;

// Roles left unset here, such as links, are not given a colour by this palette; only the ones
// below differ from the light column by choice.
QPalette DarkPalette() {
  QPalette p;
  const QColor window(37, 39, 43), base(28, 30, 33), text(226, 228, 232), button(52, 55, 60);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(74, 144, 226));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(130, 132, 138));
  // The calls above name no colour group and so set active, inactive and disabled alike. These
  // three must come after them, or the general text colours would overwrite the greyed ones.
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 122, 128));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 122, 128));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 122, 128));
  return p;
}

// A small keyboard glyph, like the selector's "KEYB0"/"KEYB1".
QPixmap KeyboardGlyph(const QColor& ink, double dpr) {
  // The size is in logical pixels. At a ratio of 2 the pixmap holds 68 by 36 device pixels, and
  // because the ratio is set before the painter starts, the drawing below can keep to 34 by 18
  // coordinates.
  const QSize size(34, 18);
  QPixmap glyph(size * dpr);
  glyph.setDevicePixelRatio(dpr);
  // A new pixmap has undefined contents, so it is cleared before anything is drawn; the corners
  // outside the rounded outline stay transparent.
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 1.2));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0.5, 0.5, 33, 17), 2, 2);
  // Six lines split the width into seven white keys, each 34 / 7 or about 4.86 wide.
  for (int k = 1; k < 7; ++k) p.drawLine(QPointF(k * 34.0 / 7, 1), QPointF(k * 34.0 / 7, 17));
  p.setBrush(ink);
  // Black keys sit centred on the borders between white keys: 3.6 wide, hence the shift by 1.8.
  // Border 3 is left out because an octave from C has no black key between its third and fourth
  // white keys.
  for (const int k : {1, 2, 4, 5, 6}) p.drawRect(QRectF(k * 34.0 / 7 - 1.8, 1, 3.6, 10));
  return glyph;
}

QLabel* ValueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  // Room for five digits keeps the layout from shifting while a value changes; the longest value
  // set in this gallery, 11000 on the Bend fader with its maximum of 16383, fits.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
  return label;
}

QWidget* Knobs(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Controllers"), parent);
  auto* grid = new QGridLayout(box);
  const struct {
    const char* name;
    int value;
    bool centred;
  } knobs[] = {{"Modulation:", 0, false}, {"Volume:", 100, false}, {"Panning:", 64, true},
               {"Expression:", 127, false}, {"Reverb:", 64, false}, {"Chorus:", 30, false}};
  int column = 0;
  for (const auto& k : knobs) {
    auto* knob = new TTuner(box);
    auto* value = ValueLabel(box);
    // The label starts empty and this connection is its only source of text, so it is made before
    // ShowValue. Passing the label as context ends the connection when the label is destroyed, so
    // the captured pointer is not used afterwards.
    QObject::connect(knob, &TTuner::OnDispValue, value,
                     [value](TTuner*, int v) { value->setText(QString::number(v)); });
    knob->SetTag(1000 + column);
    // Only Panning is centred: its arc origin is 64, the same as the value it shows, while the
    // other knobs keep the origin they were built with.
    if (k.centred) knob->SetArcOrigin(64);
    knob->ShowValue(k.value);
    grid->addWidget(new QLabel(QString::fromLatin1(k.name), box), 0, column, Qt::AlignCenter);
    grid->addWidget(knob, 1, column, Qt::AlignCenter);
    grid->addWidget(value, 2, column, Qt::AlignCenter);
    // Column runs this once per palette, so two Volume knobs ask for focus in the same window. The
    // later request, from the dark column, replaces the first.
    if (column == 1) knob->setFocus();
    ++column;
  }
  return box;
}

QWidget* Sliders(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Sliders"), parent);
  auto* row = new QHBoxLayout(box);

  auto* horizontal = new QFormLayout;
  const struct {
    const char* name;
    int minimum, maximum, value;
    // An origin is given only where the range has a meaningful middle: 0 for -36..36 here, and
    // 8192 for 0..16383 among the faders below. The other rows pass nullopt.
    std::optional<int> origin;
  } lines[] = {{"21: Initial Filter", 0, 127, 88, std::nullopt},
               {"Pitch shift:", -36, 36, -7, 0},
               {"Delay (ms):", 0, 1000, 110, std::nullopt}};
  for (const auto& l : lines) {
    auto* slider = new TNewSlider(Qt::Horizontal, box);
    auto* value = ValueLabel(box);
    QObject::connect(slider, &TNewSlider::OnDispValue, value,
                     [value](TNewSlider*, int v) { value->setText(QString::number(v)); });
    // The range goes in before the value, so that a value such as 110 out of 1000 is shown against
    // its own limits and not against those the slider starts with.
    slider->SetRange(l.minimum, l.maximum);
    slider->SetFillOrigin(l.origin);
    slider->ShowValue(l.value);
    auto* line = new QHBoxLayout;
    // The stretch of 1 gives spare width to the slider, while the number beside it keeps to the
    // width ValueLabel reserved.
    line->addWidget(slider, 1);
    line->addWidget(value);
    horizontal->addRow(QString::fromLatin1(l.name), line);
  }
  auto* disabled = new TNewSlider(Qt::Horizontal, box);
  // No range is set and no label connected: this slider is only there to show the disabled look,
  // with the limits it was built with.
  disabled->ShowValue(40);
  disabled->setEnabled(false);
  horizontal->addRow(QStringLiteral("(disabled)"), disabled);
  row->addLayout(horizontal, 1);

  const struct {
    const char* name;
    int minimum, maximum, value;
    std::optional<int> origin;
  } faders[] = {{"Master", 0, 31, 24, std::nullopt}, {"Treble", 0, 15, 8, std::nullopt},
                {"Bend", 0, 16383, 11000, 8192}, {"Vel", 0, 127, 100, std::nullopt}};
  // Same wiring order as the horizontal sliders: connect, range, origin, value. Each fader gets
  // its own column with the number above and the name below, and only the fader stretches in
  // height.
  for (const auto& f : faders) {
    auto* column = new QVBoxLayout;
    auto* slider = new TNewSlider(Qt::Vertical, box);
    auto* value = ValueLabel(box);
    QObject::connect(slider, &TNewSlider::OnDispValue, value,
                     [value](TNewSlider*, int v) { value->setText(QString::number(v)); });
    slider->SetRange(f.minimum, f.maximum);
    slider->SetFillOrigin(f.origin);
    slider->ShowValue(f.value);
    slider->setMinimumHeight(120);
    column->addWidget(value, 0, Qt::AlignHCenter);
    column->addWidget(slider, 1, Qt::AlignHCenter);
    column->addWidget(new QLabel(QString::fromLatin1(f.name), box), 0, Qt::AlignHCenter);
    row->addLayout(column);
  }
  return box;
}

QWidget* Numbers(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Spin edits, gauges"), parent);
  auto* form = new QFormLayout(box);

  auto* channel = new TSpinEd(box);
  channel->SetRange(1, 16);
  channel->ShowValue(1);
  auto* bend = new TSpinEd(box);
  bend->SetRange(1, 12);
  bend->ShowValue(2);
  bend->SetEditable(false);
  auto* word = new TSpinEd(box);
  word->SetHexadecimal(true);
  // Four digits match the upper limit 0xFFFF set next; the double word below uses eight.
  word->SetDigits(4);
  word->SetRange(0, 0xFFFF);
  word->ShowValue(0xB488);
  auto* dword = new TSpinEd(box);
  dword->SetHexadecimal(true);
  dword->SetDigits(8);
  // Unlike the others, this one sets no range, so the limits it starts with have to admit
  // 0x00BC6F28, which is 12349224.
  dword->ShowValue(0x00BC6F28);
  auto* numbers = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(channel), static_cast<QWidget*>(bend),
                     static_cast<QWidget*>(word), static_cast<QWidget*>(dword)}) {
    numbers->addWidget(w);
  }
  numbers->addStretch();
  form->addRow(QStringLiteral("Chan, bend, hex:"), numbers);

  auto* gain = new QLabel(QStringLiteral("x2"), box);
  auto* spin = new TSpinBtn(box);
  // The label's text is the only store of the gain: the leading x is cut off and the rest read as
  // a number. Up doubles it while it is below 8, so x2 goes to x4, then x8, and stays there.
  QObject::connect(spin, &TSpinBtn::OnUpClick, gain, [gain] {
    const int g = gain->text().mid(1).toInt();
    if (g < 8) gain->setText(QStringLiteral("x%1").arg(g * 2));
  });
  // Down halves until x1, where the test fails; without it, 1 / 2 would give x0, and doubling
  // could never leave that again.
  QObject::connect(spin, &TSpinBtn::OnDownClick, gain, [gain] {
    const int g = gain->text().mid(1).toInt();
    if (g > 1) gain->setText(QStringLiteral("x%1").arg(g / 2));
  });
  auto* gain_row = new QHBoxLayout;
  gain_row->addWidget(gain);
  gain_row->addWidget(spin);
  gain_row->addStretch();
  form->addRow(QStringLiteral("Gain:"), gain_row);

  auto* ram = new ToaGauge(box);
  ram->SetForeColor(QColor(122, 214, 74));
  ram->SetBackColor(QColor(214, 72, 66));
  // The range must precede the value: a gauge starts at 0..100, and 17804 would be clamped to 100.
  // With the format below, the bar reads "17804 of 28672 k".
  ram->SetRange(0, 28672);
  ram->SetValue(17804);
  ram->SetTextFormat(QStringLiteral("%v of %m k"));
  form->addRow(QStringLiteral("AWE32 RAM free (k):"), ram);

  auto* level = new ToaGauge(box);
  // Range and text format stay at their defaults, so this bar reads "37%".
  level->SetValue(37);
  form->addRow(QStringLiteral("Gauge:"), level);

  auto* seek = new TDragGauge(box);
  seek->SetValue(62);
  form->addRow(QStringLiteral("Drag gauge:"), seek);
  return box;
}

QWidget* Lists(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("Check lists, decoration"), parent);
  auto* row = new QHBoxLayout(box);

  auto* reverb = new TcheckList(box);
  reverb->SetTabStop(52);
  const char* rows[] = {"Early delay", "Early level", "Late delay", "Late level", "Feedback", "Diffusion"};
  int n = 0;
  for (const char* r : rows) {
    // The number after the tab rises by 0x123 per row and is written in upper-case hex: 7F00, 8023
    // and so on up to 84AF. The names hold no percent sign, so the second arg call can only fill
    // the second place.
    reverb->AddRow(QStringLiteral("%1\t%2").arg(QString::fromLatin1(r)).arg(QString::number(0x7F00 + n * 0x123, 16).toUpper()));
    ++n;
  }
  reverb->SetItemIndex(2);
  reverb->setFixedHeight(120);
  // An ignored width keeps the list's own size hint from widening the column. The stretch factors
  // 3, 3 and 2 then share out the row among the two lists and the decoration.
  reverb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->addWidget(reverb, 3);

  auto* echo = new TcheckList(box);
  echo->SetCheckable(true);
  echo->SetTabStop(18);
  echo->AddRow(QStringLiteral("  2\t+12\t0\tStrings"));
  echo->AddRow(QStringLiteral("  3\t0\t0\tPiano"));
  echo->AddRow(QStringLiteral("  4\t-12\t8\tBass"));
  // Ticks go by row index, so they are set only after the rows have been added.
  echo->SetChecked(0, true);
  echo->SetChecked(2, true);
  echo->setFixedHeight(120);
  echo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->addWidget(echo, 3);

  auto* decoration = new QVBoxLayout;
  auto* heading = new TLabelEffect(QStringLiteral("Vantel"), box);
  // font() gives the inherited font, so a copy is changed and handed back. The heading scales with
  // the desktop's font: 10 pt becomes 18 pt.
  QFont big = heading->font();
  big.setPointSizeF(big.pointSizeF() * 1.8);
  big.setBold(true);
  heading->setFont(big);
  heading->SetFace(QColor(110, 170, 255), QColor(40, 90, 200));
  decoration->addWidget(heading);
  auto* panel = new TGraphicPanel(box);
  auto* panel_row = new QHBoxLayout(panel);
  auto* keys = new TLabel3D(QStringLiteral("Upper keys"), panel);
  auto* glyph = new QLabel(panel);
  // The ink is dark in both columns because the glyph paints its own white keys, whatever the
  // palette.
  glyph->setPixmap(KeyboardGlyph(QColor(40, 40, 40), parent->devicePixelRatioF()));
  panel_row->addWidget(keys);
  panel_row->addWidget(glyph);
  decoration->addWidget(panel);
  auto* sunken = new TLabel3D(QStringLiteral("Lowered"), box);
  sunken->SetStyle(TLabel3D::Style::Lowered);
  decoration->addWidget(sunken);
  row->addLayout(decoration, 2);
  return box;
}

QWidget* Column(const QString& title, const QPalette& palette, QWidget* parent) {
  auto* column = new QWidget(parent);
  column->setPalette(palette);
  // A child widget does not paint its own background by default. Without this the dark column
  // would put its light text on the window's background. The palette itself reaches the groups
  // below through their parent.
  column->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(column);
  auto* heading = new QLabel(title, column);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  layout->addWidget(Knobs(column));
  layout->addWidget(Sliders(column));
  layout->addWidget(Numbers(column));
  layout->addWidget(Lists(column));
  layout->addStretch();
  return column;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("controls_gallery"));
  // The style has to be in place before the columns are built, because the first of them takes its
  // palette from the current style.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("Shows every custom control of Vantel."));
  options.addHelpOption();
  const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                      QStringLiteral("Save the window as a PNG file and quit."),
                                      QStringLiteral("FILE"));
  options.addOption(screenshot);
  // Ends the program by itself for --help or an unknown option, so no window is built in those
  // cases.
  options.process(app);

  // Declared after app, so it is destroyed first, along with the child widgets it owns; widgets
  // must not outlive the application object.
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vantel controls"));
  auto* layout = new QHBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Column(QStringLiteral("Light"), QApplication::style()->standardPalette(), &window));
  layout->addWidget(Column(QStringLiteral("Dark"), DarkPalette(), &window));
  // Top-level windows start at most 2/3 of the screen; the gallery wants
  // every control at its natural size.
  window.resize(window.sizeHint());
  window.show();
  window.activateWindow();  // so the focused knob shows its focus ring

  if (options.isSet(screenshot)) {
    const QString file = options.value(screenshot);
    // The timer can fire only once exec is running, which is what lets quit and exit below take
    // effect. The 300 ms also give the window time to appear and become active before it is
    // grabbed.
    QTimer::singleShot(300, &window, [&window, file] {
      if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "controls_gallery: cannot write %s\n", qPrintable(file));
        // Becomes the return value of exec and so the process's exit status, which lets a script
        // notice the failure. The return keeps the quit below, with status 0, from running as
        // well.
        QApplication::exit(1);
        return;
      }
      QApplication::quit();
    });
  }
  return QApplication::exec();
}
