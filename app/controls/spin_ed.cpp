/*
 * Keeps one number, value_, and the text of the line edit in step. Typed text passes validate at
 * each edit and fixup when it is finished but not acceptable; CommitText then takes it over, while
 * arrows, keys and wheel come in through stepBy. Both ways end in SetValue, the one place that
 * emits OnValueChange. SetRange, SetHexadecimal and ShowValue clamp value_ without the event.
 * ShowText then writes the stored value back, so after a commit the field shows the clamped,
 * padded form and not what was typed.
 */
#include "app/controls/spin_ed.hpp"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace vantel::controls {

namespace {
// Longer input is refused while typing: no 32-bit value needs more.
constexpr int kMaxHexDigits = 8;
// Ten digits hold 4294967295. The sign is not counted, as validate takes it off before it measures
// the text.
constexpr int kMaxDecimalDigits = 10;
}  // namespace

TSpinEd::TSpinEd(QWidget* parent) : QAbstractSpinBox(parent) {
  // Text counts only when it is finished, so a half-typed number is never
  // sent (typing 12 does not pass through 1).
  setKeyboardTracking(false);
  setAccelerated(true);
  connect(this, &QAbstractSpinBox::editingFinished, this, &TSpinEd::CommitText);
  ShowText();
}

// Without limits the lower end depends on the base: 0 in hexadecimal, -2147483648 in decimal.
// Clamp, validate and stepEnabled all follow it.
qint64 TSpinEd::Lowest() const {
  if (HasLimits()) return minimum_;
  return hexadecimal_ ? 0 : std::numeric_limits<std::int32_t>::min();
}

qint64 TSpinEd::Highest() const {
  if (HasLimits()) return maximum_;
  return hexadecimal_ ? qint64(std::numeric_limits<std::uint32_t>::max())
                      : std::numeric_limits<std::int32_t>::max();
}

void TSpinEd::SetRange(qint64 minimum, qint64 maximum) {
  minimum_ = minimum;
  // Clamp hands both ends to std::clamp, which needs the lower one not above the upper one.
  maximum_ = std::max(minimum, maximum);
  value_ = Clamp(value_);
  ShowText();
  updateGeometry();
}

void TSpinEd::SetValue(qint64 value) {
  const qint64 clamped = Clamp(value);
  // The change is judged after clamping: with limits 0..127 and 127 stored, SetValue(200) rewrites
  // the text but emits nothing. The value and the text are set before the event, so a handler
  // already reads the new state.
  const bool changed = clamped != value_;
  value_ = clamped;
  ShowText();
  if (changed) emit OnValueChange(this, value_);
}

void TSpinEd::ShowValue(qint64 value) {
  value_ = Clamp(value);
  ShowText();
}

// At least 1, since 0 would make the arrows do nothing and a negative increment would turn them
// round.
void TSpinEd::SetIncrement(qint64 increment) { increment_ = std::max<qint64>(1, increment); }

void TSpinEd::SetHexadecimal(bool hexadecimal) {
  hexadecimal_ = hexadecimal;
  // The unlimited range differs between the bases, so a stored -1 becomes 0 on the switch to
  // hexadecimal.
  value_ = Clamp(value_);
  ShowText();
  updateGeometry();
}

void TSpinEd::SetDigits(int digits) {
  digits_ = std::clamp(digits, 0, 16);
  ShowText();
  updateGeometry();
}

void TSpinEd::SetEditable(bool editable) {
  editable_ = editable;
  lineEdit()->setReadOnly(!editable);
}

void TSpinEd::SetMaxLength(int characters) { lineEdit()->setMaxLength(characters); }

QString TSpinEd::TextFor(qint64 value) const {
  // The sign is taken off first and put back in front of the padding: -5 with three digits gives
  // "-005".
  const QString digits = QString::number(value < 0 ? -value : value, hexadecimal_ ? 16 : 10).toUpper();
  const QString padded = digits.rightJustified(digits_, QLatin1Char('0'));
  return value < 0 ? QLatin1Char('-') + padded : padded;
}

// Gives nothing for empty text or a lone sign. The number is not clamped here; the callers do
// that.
std::optional<qint64> TSpinEd::Parse(const QString& text) const {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok, hexadecimal_ ? 16 : 10);
  if (!ok) return std::nullopt;
  return value;
}

// Runs on unfinished text too, so empty text or a lone sign is Intermediate and typing can go on.
// With limits 10..100 a "5" is also Intermediate, because "50" may follow. A minus is refused at
// once when no negative value is allowed.
QValidator::State TSpinEd::validate(QString& input, int&) const {
  QString text = input.trimmed();
  if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
    if (text.startsWith(QLatin1Char('-')) && Lowest() >= 0) return QValidator::Invalid;
    text.remove(0, 1);
  }
  if (text.isEmpty()) return QValidator::Intermediate;
  const int base = hexadecimal_ ? 16 : 10;
  const bool digits_only = std::all_of(text.begin(), text.end(), [base](QChar c) {
    return base == 16 ? QStringLiteral("0123456789abcdefABCDEF").contains(c) : c.isDigit();
  });
  if (!digits_only || text.size() > (hexadecimal_ ? kMaxHexDigits : kMaxDecimalDigits)) {
    return QValidator::Invalid;
  }
  const std::optional<qint64> value = Parse(input);
  if (!value) return QValidator::Invalid;
  // Out of the limits may still become a good number as the user types on.
  return Clamp(*value) == *value ? QValidator::Acceptable : QValidator::Intermediate;
}

// Qt calls this when editing ends on text that validate does not accept. With a maximum of 127,
// "200" becomes "127"; a lone "-" becomes the stored value again.
void TSpinEd::fixup(QString& input) const {
  const std::optional<qint64> value = Parse(input);
  input = TextFor(value ? Clamp(*value) : value_);
}

void TSpinEd::CommitText() {
  if (const std::optional<qint64> typed = Parse(lineEdit()->text())) SetValue(*typed);
  // SetValue has shown the text already when it parsed; this call puts the stored value back when
  // it did not.
  ShowText();
}

void TSpinEd::stepBy(int steps) {
  // Text typed but not yet confirmed is the base of the step.
  const std::optional<qint64> typed = Parse(lineEdit()->text());
  const qint64 base = typed ? Clamp(*typed) : value_;
  // With 5 stored, 12 typed and an increment of 1, one step up gives 13 in a single event.
  // SetValue clamps a step that runs past an end.
  SetValue(base + qint64(steps) * increment_);
}

QAbstractSpinBox::StepEnabled TSpinEd::stepEnabled() const {
  StepEnabled enabled = StepNone;
  if (value_ < Highest()) enabled |= StepUpEnabled;
  if (value_ > Lowest()) enabled |= StepDownEnabled;
  return enabled;
}

void TSpinEd::ShowText() {
  const QString text = TextFor(value_);
  // QLineEdit's setText moves the cursor to the end and clears the selection and the undo history,
  // so equal text is left alone.
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

QSize TSpinEd::sizeHint() const {
  ensurePolished();
  const QFontMetrics metrics(font());
  // Both ends are measured, as either may be the wider one ("-2147483648" against "2147483647").
  // The width thus depends on the limits, base and digits, not on the present value.
  const int width = std::max(metrics.horizontalAdvance(TextFor(Lowest()) + QLatin1Char(' ')),
                             metrics.horizontalAdvance(TextFor(Highest()) + QLatin1Char(' '))) +
                    2;  // room for the cursor
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option,
                                   QSize(width, lineEdit()->sizeHint().height()), this);
}

QSize TSpinEd::minimumSizeHint() const { return sizeHint(); }

}  // namespace vantel::controls
