#pragma once

// The MIDI engine as the Arpegg page uses it: the arpeggiator's NOTEVIA
// calls and nothing else. NoteviaArpeggEngine is the real one, over
// libnotevia.so; tests put a recording one in its place.

#include <cstdint>

#include "engine/effect_types.hpp"

namespace vantel::fxpages::arpegg {

using engine::ArpeggioMode;

class ArpeggEngine {
 public:
  virtual ~ArpeggEngine() = default;

  virtual void SetFxArpegg(bool on) = 0;                          // SETFXARPEGG
  virtual void ArpeggStop() = 0;                                  // ARPEGGSTOP
  virtual void SetArpeggMode(ArpeggioMode mode) = 0;              // SETARPEGGMODE
  virtual void SetArpeggChannel(std::int16_t channel) = 0;        // SETARPEGGCHANNEL
  virtual void SetArpeggInterval(std::uint16_t milliseconds) = 0;  // SETARPEGGINTERVAL
  virtual void SetArpeggNoteLen(std::uint16_t milliseconds) = 0;   // SETARPEGGNOTELEN
  virtual void SetArpeggExtra(std::int16_t count) = 0;            // SETARPEGGEXTRA
  virtual void SetArpeggSort(bool on) = 0;                        // SETARPEGGSORT
  virtual void SetArpeggReverse(bool on) = 0;                     // SETARPEGGREVERSE
  virtual void SetArpeggBack(bool on) = 0;                        // SETARPEGGBACK
  virtual void SetArpeggShift(std::int16_t semitones) = 0;        // SETARPEGGSHIFT
};

// The calls go to libnotevia.so's exports as they are.
class NoteviaArpeggEngine final : public ArpeggEngine {
 public:
  void SetFxArpegg(bool on) override;
  void ArpeggStop() override;
  void SetArpeggMode(ArpeggioMode mode) override;
  void SetArpeggChannel(std::int16_t channel) override;
  void SetArpeggInterval(std::uint16_t milliseconds) override;
  void SetArpeggNoteLen(std::uint16_t milliseconds) override;
  void SetArpeggExtra(std::int16_t count) override;
  void SetArpeggSort(bool on) override;
  void SetArpeggReverse(bool on) override;
  void SetArpeggBack(bool on) override;
  void SetArpeggShift(std::int16_t semitones) override;
};

}  // namespace vantel::fxpages::arpegg
