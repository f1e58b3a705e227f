#pragma once

// The texts of the SoundFont information window: sizes, list lines, the
// shortened path under the list, and the entries of a .VSF file. Strings are
// Windows-1252 bytes; paths are DOS paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/sounds/info/sound_file_headers.hpp"

namespace vantel::sounds::info {

// Decimal with "," between every group of three digits: 999, 1,000,
// 12,345,678, 3,000,000,000.
std::string GroupThousands(std::uint64_t value);
// "File size: 1,234 bytes".
std::string FileSizeText(std::uint64_t size);

// "22050Hz, MONO" / "44100Hz, STEREO".
std::string WaveFormatText(const WaveFormat& format);

// A number in three digits with leading zeros (more digits when it needs
// them).
std::string ThreeDigits(unsigned value);

// "bbb  ppp: name".
std::string SoundFontListLine(const PresetHeader& header);

// A VSF entry's list line: its bank index (columns 1-3), two blanks, its
// preset index (columns 5-7), ": ", the text after its first "/".
std::string VsfListLine(std::string_view vsf_line);

// The text strictly between the first "-" and the next "/" after it (to the
// line's end when no "/" follows); from the line's start without a "-".
std::string VsfSoundFontPath(std::string_view vsf_line);

// The lines of a .VSF file's text (CRLF or LF), without comment lines
// ("*" first) and blank lines, in file order.
std::vector<std::string> VsfEntryLines(std::string_view file_text);

// A path for a label `width` characters wide: a path that fits, or whose
// third character is not "\", is kept; otherwise the drive and first folder,
// "...", and as much of the path's end as leaves width + 1 characters.
std::string ShortenPath(std::string_view path, int width);

// ".SF2" for "C:\SOUNDS\Piano.sf2": from the name's last ".", upper case,
// at most four characters; empty without one.
std::string UpperExtension(std::string_view dos_path);
// "PIANO.SF2": the name without its folder, upper case.
std::string UpperFileName(std::string_view dos_path);

}  // namespace vantel::sounds::info
