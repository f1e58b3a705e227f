// Feeds arbitrary bytes, written to a file, to the RIFF reader and the
// readers of preset headers and wave formats built on it: every descent and
// read must stay inside its parent and the file, whatever the sizes say.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/sounds/info/sound_file_headers.hpp"
#include "platform/riff/riff_file.hpp"

namespace {

using namespace vantel::riff;

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::filesystem::path& InputPath() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("riff_fuzz_" + std::to_string(::getpid()) + ".bin");
  return path;
}

void CheckInside(const Chunk& chunk, const Chunk& parent, std::uint64_t file_size) {
  Check(chunk.data_offset >= parent.data_offset);
  Check(chunk.data_offset + chunk.data_size <= parent.data_offset + parent.data_size);
  Check(chunk.data_offset + chunk.data_size <= file_size);
}

// Walks the tree the way the sound readers do, plus one level of any list
// id the input names, and reads every chunk it finds.
void Walk(RiffFile& file, const Chunk& parent, const std::uint8_t* data, std::size_t size, int depth) {
  if (depth > 3 || size < 8) return;
  const FourCC id{std::string_view(reinterpret_cast<const char*>(data), 4)};
  const FourCC type{std::string_view(reinterpret_cast<const char*>(data + 4), 4)};
  if (const auto chunk = file.Descend(parent, id)) {
    CheckInside(*chunk, parent, file.size());
    const auto bytes = file.ReadAll(*chunk);
    Check(!bytes || bytes->size() == chunk->data_size);
  }
  for (const FourCC list : {kRiff, kList}) {
    if (const auto child = file.DescendList(parent, list, type)) {
      CheckInside(*child, parent, file.size());
      Walk(file, *child, data + 8, size - 8, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  if (auto file = RiffFile::Open(InputPath())) {
    Check(file->size() == size);
    Walk(*file, file->Root(), data, size, 0);
  }
  if (const auto headers = vantel::sounds::info::ReadPresetHeaders(InputPath())) Check(headers->size() >= 2);
  (void)vantel::sounds::info::ReadWaveFormat(InputPath());
  return 0;
}
