#pragma once

// What the Pseudo-Echo page's logic (EchoController) works through: the
// engine calls it makes (NoteviaEchoEngine over libnotevia.so, a recording
// one in tests) and the page's controls (TEchoPage, or a recording view).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/fxpages/echo/echo_rules.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"

namespace vantel::fxpages::echo {

class EchoEngine {
 public:
  virtual ~EchoEngine() = default;
  virtual void SetFxEcho(bool on) = 0;                 // SETFXECHO
  virtual void SetEchoFirstDecay(int amount) = 0;      // SETECHOFIRSTDECAY
  virtual void SetEchoDecay(int amount) = 0;           // SETECHODECAY
  virtual void SetEchoDelay(int milliseconds) = 0;     // SETECHODELAY
  virtual void SetEchoPanned(bool on) = 0;             // SETECHOPANNED
  virtual void SetEchoSrcChannel(int channel) = 0;     // SETECHOSRCCHANNEL, 0..15
  virtual void SetEchoNrChannels(int count) = 0;       // SETECHONRCHANNELS
  // ECHOCHANTABLE(table, false): the repeats' channels and shifts.
  virtual void EchoChanTable(std::span<const EchoEntry, kTableEntries> table) = 0;
  // ECHOINIT(-1, -1, table): notes off on the source and repeat channels,
  // the repeats' pans sent and written into the channel-state table.
  virtual void EchoInit(std::span<std::uint8_t, keyboard::kChannelTableBytes> channel_state) = 0;
  virtual void ArpeggStop() = 0;                                  // ARPEGGSTOP
  virtual void Controller(int channel, int controller, int value) = 0;  // MIDIMSG, kind 11
  virtual void SetPatch(int channel, int program) = 0;            // MIDISETPATCH
};

// The calls go to libnotevia.so's exports as they are.
class NoteviaEchoEngine final : public EchoEngine {
 public:
  void SetFxEcho(bool on) override;
  void SetEchoFirstDecay(int amount) override;
  void SetEchoDecay(int amount) override;
  void SetEchoDelay(int milliseconds) override;
  void SetEchoPanned(bool on) override;
  void SetEchoSrcChannel(int channel) override;
  void SetEchoNrChannels(int count) override;
  void EchoChanTable(std::span<const EchoEntry, kTableEntries> table) override;
  void EchoInit(std::span<std::uint8_t, keyboard::kChannelTableBytes> channel_state) override;
  void ArpeggStop() override;
  void Controller(int channel, int controller, int value) override;
  void SetPatch(int channel, int program) override;
};

// The page's controls. Every setter only shows: no handler runs from here.
class EchoView {
 public:
  virtual ~EchoView() = default;
  virtual void SetLEchoSrc(std::string_view text) = 0;
  virtual void SetSpeedButton3Visible(bool visible) = 0;
  // The slider at the value, its label (LbInit, lbNext, LbDelay) showing `label`.
  virtual void ShowSlider(EchoSlider slider, int value, std::string_view label) = 0;
  virtual void ShowCbPanned(bool checked) = 0;
  virtual void ShowEchochs(int value) = 0;
  virtual void ShowCkTable(bool checked) = 0;
  // CkTable, Echochs and CbPanned together.
  virtual void SetEchoOptionsEnabled(bool enabled) = 0;
  // ChnList with its header CHeader.
  virtual void SetChnListEnabled(bool enabled) = 0;
  virtual void SetChnListLines(const std::vector<std::string>& lines) = 0;
  virtual int ChnListIndex() const = 0;  // -1: none
  virtual void SetChnListIndex(int index) = 0;
};

}  // namespace vantel::fxpages::echo
