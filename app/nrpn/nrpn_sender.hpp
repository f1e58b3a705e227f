#pragma once

// Everything the NRPN page and the CC-to-NRPN table send goes through one
// NrpnSender: it keeps every value within what its parameter and the MIDI
// data bytes allow, and it remembers which NRPN the page itself selected
// last on each channel.
//
// Why the memory: a slider drag selects its NRPN once, at the press, and
// then sends data entry only. If the page selects another NRPN on the same
// channel while the drag lasts (a bend or CC conversion arriving, a
// Reapply), the drag's next data entry would land on that one; the sender
// then selects the slider's NRPN again first. Outside a slide the memory is
// not trusted (other pages select RPN 0 on the channels), so a data entry
// made then always selects first.

#include <array>
#include <optional>

#include "app/nrpn/nrpn_ports.hpp"

namespace vantel::nrpn {

class NrpnSender {
 public:
  explicit NrpnSender(NrpnOutput& output) : output_(output) {}

  // MIDIMSG(11, ...) with the value kept within 0..127. A controller that
  // selects a parameter, or resets them (98..101, 121), makes the sender
  // forget what it selected on that channel.
  void Controller(int channel, int controller, int value);
  // Controller 99 = 127 and 98 = number on the channel.
  void Select(int channel, int number);
  // AWE32NRPN with the value kept within the parameter's output range;
  // the value sent.
  int Nrpn(int channel, int number, int value);
  // AWE32DATAENTRY of the parameter's value (kept within its output range)
  // after selecting the parameter, unless the sender knows it is the one
  // selected on the channel; the value sent.
  int DataEntry(int channel, int number, int value);
  // Selects the parameter, then AWE32DATAENTRY of its value (kept as
  // above); the value sent.
  int SelectAndEnter(int channel, int number, int value);

  // A slider drag begins and ends.
  void BeginSlide();
  void EndSlide();
  bool Sliding() const { return sliding_; }

 private:
  static constexpr int kChannels = 16;
  bool Holds(int channel, int number) const;
  void Remember(int channel, std::optional<int> number);

  NrpnOutput& output_;
  bool sliding_ = false;
  std::array<std::optional<int>, kChannels> selected_{};
};

}  // namespace vantel::nrpn
