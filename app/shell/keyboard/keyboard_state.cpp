/*
 * Formats NRPN values for labels and builds start records, in which only channel and octave differ
 * between the two keyboards.
 */
#include "app/shell/keyboard/keyboard_state.hpp"

namespace vantel::keyboard {

std::string NrpnValueLabel(std::int16_t value) {
  return value == kNrpnNotSet ? std::string("-") : std::to_string(value);
}

KeyboardRecord StartRecord(KeyboardId id) {
  KeyboardRecord record;
  record.channel = id == KeyboardId::Upper ? 0 : 1;
  record.octave = id == KeyboardId::Upper ? 5 : 3;
  return record;
}

}  // namespace vantel::keyboard
