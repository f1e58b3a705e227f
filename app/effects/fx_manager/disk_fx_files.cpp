/*
 * Gives the effects manager its disk access: it reads the start of a file chosen for import and
 * writes SysEx files. Reading reports each failure it handles as an empty optional, while WriteSyx
 * hands on the result of the shared SysEx writer.
 */
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/effects/fx_manager/fx_manager_ports.hpp"
#include "platform/fs/dos_path.hpp"
#include "sysex/syx_file.hpp"

namespace vantel::fx_manager {

std::optional<std::vector<std::uint8_t>> DiskFxFiles::ReadStart(std::string_view dos_path, std::size_t limit) {
  std::filesystem::path native;
  try {
    native = fs::ToNative(dos_path);
  } catch (const fs::PathError&) {
    return std::nullopt;
  }
  std::error_code error;
  // The error_code form reports a failed lookup without throwing; folders and missing files end
  // here too.
  if (!std::filesystem::is_regular_file(native, error)) return std::nullopt;
  std::ifstream in(native, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(limit);
  // A file shorter than the limit sets the stream's fail bit but not its bad bit, so it counts as
  // read. The buffer is then cut to the count: 5 bytes read under a limit of 100 give 5 bytes.
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::optional<std::string> DiskFxFiles::WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) {
  return sysex::WriteSyxFileAt(dos_path, message);
}

}  // namespace vantel::fx_manager
