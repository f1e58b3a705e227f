/*
 * Sends controllers, NRPN selections and data entries to one output. Nrpn, DataEntry and
 * SelectAndEnter clamp first, then send, and return the value that went out. Selections are
 * recorded per channel through Remember, and Holds consults that record during a slide so that
 * DataEntry can skip a selection that still stands.
 */
#include "app/nrpn/nrpn_sender.hpp"

#include <algorithm>

#include "app/nrpn/nrpn_rules.hpp"

namespace vantel::nrpn {
namespace {

constexpr int kRpnMsbController = 101;
constexpr int kRpnLsbController = 100;
constexpr int kResetAllControllers = 121;

bool ChangesSelection(int controller) {
  return controller == kNrpnMsbController || controller == kNrpnLsbController ||
         controller == kRpnMsbController || controller == kRpnLsbController || controller == kResetAllControllers;
}

}  // namespace

void NrpnSender::Controller(int channel, int controller, int value) {
  output_.Controller(channel, controller, std::clamp(value, 0, 127));
  // An empty entry equals no number, so the next DataEntry on this channel selects again.
  if (ChangesSelection(controller)) Remember(channel, std::nullopt);
}

void NrpnSender::Select(int channel, int number) {
  output_.Controller(channel, kNrpnMsbController, kCardNrpnMsb);
  output_.Controller(channel, kNrpnLsbController, number);
  Remember(channel, number);
}

int NrpnSender::Nrpn(int channel, int number, int value) {
  const int sent = ClampToOutput(number, value);
  output_.Nrpn(channel, number, sent);
  Remember(channel, number);
  return sent;
}

int NrpnSender::DataEntry(int channel, int number, int value) {
  const int sent = ClampToOutput(number, value);
  if (!Holds(channel, number)) Select(channel, number);
  output_.DataEntry(channel, sent);
  return sent;
}

int NrpnSender::SelectAndEnter(int channel, int number, int value) {
  const int sent = ClampToOutput(number, value);
  Select(channel, number);
  output_.DataEntry(channel, sent);
  return sent;
}

void NrpnSender::BeginSlide() {
  sliding_ = true;
  // Entries recorded before the slide may be stale; clearing them makes the first DataEntry on a
  // channel select.
  selected_.fill(std::nullopt);
}

void NrpnSender::EndSlide() { sliding_ = false; }

bool NrpnSender::Holds(int channel, int number) const {
  // The range test has to come before the indexing; channel 16, for instance, is never held.
  return sliding_ && channel >= 0 && channel < kChannels && selected_[std::size_t(channel)] == number;
}

void NrpnSender::Remember(int channel, std::optional<int> number) {
  if (channel >= 0 && channel < kChannels) selected_[std::size_t(channel)] = number;
}

}  // namespace vantel::nrpn
