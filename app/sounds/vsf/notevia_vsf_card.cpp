/*
 * Passes one Virtual SoundFont line to the bridge, in the form Prefixed gives it.
 */
#include "app/sounds/vsf/vsf_ports.hpp"
#include "bridge/notevia_bridge.h"
#include "engine/notevia.hpp"

namespace vantel::sounds {

void NoteviaVsfCard::LoadVsfInstr(std::string_view line) { LOADVSFINSTR(notevia::detail::Prefixed(line).data()); }

}  // namespace vantel::sounds
