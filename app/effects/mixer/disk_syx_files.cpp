/*
 * Passes the path and message straight to sysex::WriteSyxFileAt and returns its result unchanged.
 */
#include "app/effects/mixer/mixer_ports.hpp"
#include "sysex/syx_file.hpp"

namespace vantel::mixer {

std::optional<std::string> DiskSyxFiles::WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) {
  return sysex::WriteSyxFileAt(dos_path, message);
}

}  // namespace vantel::mixer
