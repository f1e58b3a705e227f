#pragma once

// Files written whole: the settings files, and the files the user edits
// (.VSF, .mps) and the card keeps (its state), complete or not at all.

#include <filesystem>
#include <string>
#include <string_view>

namespace vantel::profile {

// Replaces the contents of `file` in one step: the bytes go to a new file
// beside it, reach the disk, get the old file's permission bits, and are
// renamed over it. A symbolic link is followed, so the link stays. Refuses
// a read-only file (no write permission bit, or no write access for this
// process), a folder, or anything that is not a regular file by throwing
// ProfileError; nothing is changed then.
void ReplaceFileContents(const std::filesystem::path& file, std::string_view contents);

}  // namespace vantel::profile
