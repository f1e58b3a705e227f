/*
 * Deletes files and writes SysEx messages at DOS paths; Delete resolves the path here, while
 * WriteSyx passes it on as it is.
 */
#include <filesystem>
#include <system_error>

#include "app/sounds/sounds_ports.hpp"
#include "platform/fs/dos_path.hpp"
#include "sysex/syx_file.hpp"

namespace vantel::sounds {

bool DiskSoundFiles::Delete(std::string_view dos_path) {
  try {
    std::error_code error;
    // Removing a missing file gives false without an error, so true means that something was
    // deleted.
    return std::filesystem::remove(fs::ToNative(dos_path), error) && !error;
  } catch (const fs::PathError&) {
    return false;
  }
}

std::optional<std::string> DiskSoundFiles::WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) {
  return sysex::WriteSyxFileAt(dos_path, message);
}

}  // namespace vantel::sounds
