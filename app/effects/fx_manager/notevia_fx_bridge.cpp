/*
 * Passes the page's effect calls to the card manager's exports, narrowing each int to 16 bits;
 * GETEFX receives addresses, so its answer overwrites the values passed in.
 */
#include "app/effects/fx_manager/fx_manager_ports.hpp"
#include "bridge/notevia_bridge.h"

namespace vantel::fx_manager {

namespace {

std::int16_t I16(int value) { return static_cast<std::int16_t>(value); }

}  // namespace

EffectTypes NoteviaFxBridge::GetEfx(EffectTypes current) {
  std::int16_t reverb = I16(current.reverb);
  std::int16_t chorus = I16(current.chorus);
  GETEFX(&reverb, &chorus);
  return {reverb, chorus};
}

void NoteviaFxBridge::SetFxEq(int reverb, int chorus, int bass, int treble) {
  SETFXEQ(I16(reverb), I16(chorus), I16(bass), I16(treble));
}

}  // namespace vantel::fx_manager
