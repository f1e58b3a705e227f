#pragma once
// TSpinEd, the spin edit: a number in a text field with up/down arrows, in
// decimal or in hexadecimal with a fixed number of digits (the FX page's
// register values, "any 32-bit value" with 8 digits).
//
// Limits: SetRange(minimum, maximum); both 0 means no limits, i.e. any
// 32-bit value (signed in decimal, unsigned in hexadecimal). Typed text is
// taken when the user presses Enter or leaves the field, clamped into the
// limits; text that is no number gives the previous value back. The arrows,
// Up/Down, Page Up/Down (10 steps) and the wheel step by Increment.
//
// Events:
//   OnValueChange  the value changed, whatever the way: arrows, keys, wheel,
//                  typed text, or SetValue. It runs once per change. Every
//                  value handler of a spin edit connects here, whatever its
//                  name: `SpinChanValueChange`, `SpinOctaveChange`,
//                  `UpOctChangeValue`, and handlers the pages bind to "both
//                  value events" of a spin edit (`SBanknoUpClick`,
//                  `SUBankChange`, `SpinRValExit`) connect once.
// ShowValue changes the value without the event ("without running its
// change handler").

#include <QAbstractSpinBox>
#include <optional>

namespace vantel::controls {

class TSpinEd : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEd(QWidget* parent = nullptr);

  qint64 Minimum() const { return minimum_; }
  qint64 Maximum() const { return maximum_; }
  // A maximum below the minimum is raised to it. A value pushed into the new
  // range moves silently: changing the limits is not the user's change.
  void SetRange(qint64 minimum, qint64 maximum);
  void SetMinimum(qint64 minimum) { SetRange(minimum, std::max(minimum, maximum_)); }
  void SetMaximum(qint64 maximum) { SetRange(std::min(minimum_, maximum), maximum); }
  bool HasLimits() const { return minimum_ != 0 || maximum_ != 0; }

  qint64 Value() const { return value_; }
  // Clamps into the limits; OnValueChange when the value changes.
  void SetValue(qint64 value);
  // Clamps into the limits and shows the value, without any event.
  void ShowValue(qint64 value);

  qint64 Increment() const { return increment_; }
  void SetIncrement(qint64 increment);

  bool Hexadecimal() const { return hexadecimal_; }
  void SetHexadecimal(bool hexadecimal);
  // The least number of digits shown, padded with zeros (0: no padding).
  int Digits() const { return digits_; }
  void SetDigits(int digits);

  // Not editable: the arrows and keys still step, typing does nothing.
  bool Editable() const { return editable_; }
  void SetEditable(bool editable);
  void SetMaxLength(int characters);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // The text the field shows for a value.
  QString TextFor(qint64 value) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void OnValueChange(vantel::controls::TSpinEd* sender, qint64 value);

 protected:
  QValidator::State validate(QString& input, int& position) const override;
  void fixup(QString& input) const override;
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;

 private:
  std::optional<qint64> Parse(const QString& text) const;
  // The limits in force (the 32-bit range when there are none).
  qint64 Lowest() const;
  qint64 Highest() const;
  qint64 Clamp(qint64 value) const { return std::clamp(value, Lowest(), Highest()); }
  void CommitText();
  void ShowText();

  qint64 minimum_ = 0;
  qint64 maximum_ = 0;
  qint64 value_ = 0;
  qint64 increment_ = 1;
  bool hexadecimal_ = false;
  int digits_ = 0;
  bool editable_ = true;
  int tag_ = 0;
};

}  // namespace vantel::controls
