#pragma once
// .syx files: one special SysEx message, F0 to F7, nothing before or after.
// Paths here are native; callers resolve DOS paths first.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "sysex/effect_blocks.hpp"

namespace vantel::sysex {

// Writes the message as the whole file. The file appears complete or not at
// all: the bytes go to a new file beside it, which then replaces the target.
// Returns the failure, empty on success.
std::error_code WriteSyxFile(const std::filesystem::path& file, std::span<const std::uint8_t> message);
// The same for a file named by a DOS path of this process's drive map: the
// reason in Windows-1252 text when it failed (the path names no file, or the
// write failed), nothing on success.
std::optional<std::string> WriteSyxFileAt(std::string_view dos_path, std::span<const std::uint8_t> message);

enum class SyxReadStatus {
  Reverb,         // a reverb file; its bytes were copied into the reverb block
  Chorus,         // a chorus file; the chorus block was filled
  CannotOpen,     // missing, not a regular file, or not readable
  ReadFailed,     // opened, but reading it failed
  NotEffectFile,  // the first 7 bytes are neither F0 "AWE32" "R" nor F0 "AWE32" "C",
                  // or the file ends before the message's last byte
};

// The reader of the effects import and of the PlayScript's FXLOAD. The type is
// decided by the first 7 bytes alone. The packed body is everything after them
// except the file's last byte (taken to be F7), and it is unpacked into the
// block as UpdateReverbFromBody / UpdateChorusFromBody do: a short body changes
// only what it covers, a long one (more messages after the first) no more than
// the block holds. The blocks are left untouched unless the result is Reverb or
// Chorus, and only the block of that kind is changed.
SyxReadStatus ReadEffectSyxFile(const std::filesystem::path& file, ReverbBlock& reverb,
                                ChorusBlock& chorus);
// The same for file contents already in memory.
SyxReadStatus ReadEffectSyx(std::span<const std::uint8_t> contents, ReverbBlock& reverb,
                            ChorusBlock& chorus);

}  // namespace vantel::sysex
