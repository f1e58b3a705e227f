#include <filesystem>

#include "app/effects/mixer/mixer_ports.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/text/cp1252.hpp"
#include "sysex/syx_file.hpp"

namespace vantel::mixer {

std::optional<std::string> DiskSyxFiles::WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) {
  std::filesystem::path native;
  try {
    native = fs::ToNative(dos_path);
  } catch (const fs::PathError& error) {
    return text::Utf8ToCp1252Lossy(error.what());
  }
  if (const std::error_code error = sysex::WriteSyxFile(native, message)) {
    return text::Utf8ToCp1252Lossy(error.message());
  }
  return std::nullopt;
}

}  // namespace vantel::mixer
