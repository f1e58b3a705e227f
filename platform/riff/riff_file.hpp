#pragma once

// Reading RIFF files (SoundFont banks, wave files) without trusting them.
// A RIFF file is a tree of chunks: an id, a 32-bit little-endian size, the
// data, and one pad byte after odd-sized data. "RIFF" and "LIST" chunks
// start their data with a four-character type and hold further chunks.
//
// Every size read from the file is checked against the chunk that holds it
// and against the file's size before anything is read or allocated, so a
// forged size can neither make the reader leave its parent nor allocate
// more than the file holds.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantel::riff {

// A four-character code as it appears in the file, "fmt " or "phdr".
struct FourCC {
  char bytes[4] = {' ', ' ', ' ', ' '};

  constexpr FourCC() = default;
  // Shorter text is padded with blanks, as mmioStringToFOURCC does.
  constexpr explicit FourCC(std::string_view text) {
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i) bytes[i] = text[i];
  }
  friend constexpr bool operator==(const FourCC&, const FourCC&) = default;
};

inline constexpr FourCC kRiff{"RIFF"};
inline constexpr FourCC kList{"LIST"};

enum class Error {
  None,
  CannotOpen,   // missing, no permission, ...
  NotAFile,     // a folder, FIFO, device or socket
  NotFound,     // no chunk of that id (and type) inside the parent
  BadSize,      // a size that overruns its parent or the file
  ShortRead,    // the file ended (or failed) before the bytes asked for
};

// Where a chunk lies. For "RIFF" and "LIST" chunks `type` is the form or
// list type and the data starts after it (the first child chunk).
struct Chunk {
  FourCC id;
  FourCC type;               // blanks for plain chunks
  std::uint64_t data_offset = 0;  // file offset of the data
  std::uint64_t data_size = 0;    // bytes of data (for lists: without the type)
};

class RiffFile {
 public:
  // Opens a regular file (links followed). A FIFO, device, socket or folder
  // is refused without reading from it.
  static std::optional<RiffFile> Open(const std::filesystem::path& path, Error* error = nullptr);

  RiffFile(RiffFile&& other) noexcept;
  RiffFile& operator=(RiffFile&& other) noexcept;
  RiffFile(const RiffFile&) = delete;
  RiffFile& operator=(const RiffFile&) = delete;
  ~RiffFile();

  std::uint64_t size() const noexcept { return size_; }
  // Why the last call that failed did so.
  Error last_error() const noexcept { return last_error_; }

  // The whole file as the parent of its top-level chunks.
  Chunk Root() const noexcept;

  // The first plain chunk with `id` among the children of `parent`.
  std::optional<Chunk> Descend(const Chunk& parent, FourCC id);
  // The first "RIFF" or "LIST" chunk (`list_id`) of type `type` among the
  // children of `parent`.
  std::optional<Chunk> DescendList(const Chunk& parent, FourCC list_id, FourCC type);

  // Exactly out.size() bytes of the chunk's data from `offset` on; false
  // when that range is not inside the chunk or the file gives fewer bytes.
  bool Read(const Chunk& chunk, std::uint64_t offset, std::span<std::byte> out);
  // The chunk's whole data (the allocation is bounded by the file's size,
  // which the chunk was checked against).
  std::optional<std::vector<std::byte>> ReadAll(const Chunk& chunk);

 private:
  RiffFile(int fd, std::uint64_t size) noexcept : fd_(fd), size_(size) {}
  std::optional<Chunk> Find(const Chunk& parent, FourCC id, const FourCC* type);
  bool ReadAt(std::uint64_t offset, std::span<std::byte> out);
  bool Fail(Error error) noexcept;

  int fd_ = -1;
  std::uint64_t size_ = 0;
  Error last_error_ = Error::None;
};

}  // namespace vantel::riff
