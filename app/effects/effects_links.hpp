#pragma once
// What the FX Manager page and the Mixer page need of each other, and the
// name dialog every save and rename of the program asks through.

#include <string>
#include <string_view>

namespace vantel::effects {

// AskName: the modal name dialog (TfrmEfx). The name the user typed, or the
// empty text after Cancel; the dialog itself refuses an empty name.
// `max_length` 0 means 255.
class NameAsker {
 public:
  virtual ~NameAsker() = default;
  virtual std::string AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                              int max_length) = 0;
};

// The FX Manager's ApplyEqAndEffects, which the Mixer page's digital tone
// sliders run: the digital equaliser sent, custom effects sent again.
class EqualizerLink {
 public:
  virtual ~EqualizerLink() = default;
  virtual void ApplyEqAndEffects() = 0;
};

// The Mixer page's digital tone sliders SBass and STreble (0..11), which
// ApplyEqAndEffects sends.
class DigitalTone {
 public:
  virtual ~DigitalTone() = default;
  virtual int DigitalBass() const = 0;
  virtual int DigitalTreble() const = 0;
};

}  // namespace vantel::effects
