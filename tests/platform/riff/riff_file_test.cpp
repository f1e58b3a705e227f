// The RIFF reader against small files built here: well-formed trees with odd
// sizes and nested lists, and files cut short or with forged sizes.

#include "platform/riff/riff_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vantel::riff;
using Bytes = std::vector<std::uint8_t>;

// RIFF numbers are little-endian, so the lowest byte goes first: 5 becomes 05 00 00 00.
void Append32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(value >> shift));
}

// Codes are neither padded nor checked, so callers must pass exactly four characters, as in "odd "
// with its blank; any other length would shift all that follows.
void AppendCode(Bytes& out, std::string_view code) { out.insert(out.end(), code.begin(), code.end()); }

// A chunk with its real size, or a forged one, and the pad byte after odd data.
Bytes Chunk(std::string_view id, const Bytes& data, std::int64_t forged_size = -1) {
  // The pad byte is not counted in the size field: "xyz" is stored with size 3 but takes 8 + 3 + 1
  // = 12 bytes. A forged size changes only that field, while data and padding follow the real
  // length.
  Bytes out;
  AppendCode(out, id);
  // The parameter is 64 bits wide so that -1 can mean "not forged" while a large 32-bit size such
  // as 0xFFFFFFF0 stays positive.
  Append32(out, forged_size >= 0 ? std::uint32_t(forged_size) : std::uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 == 1) out.push_back(0);
  return out;
}

// The type code is the first four bytes of the list's data and so counts in its size, as do the
// children with their pad bytes. The pdta list of NestedBank has size 4 + 12 + 14 = 30.
Bytes List(std::string_view id, std::string_view type, const std::vector<Bytes>& children,
           std::int64_t forged_size = -1) {
  Bytes data;
  AppendCode(data, type);
  for (const Bytes& child : children) data.insert(data.end(), child.begin(), child.end());
  return Chunk(id, data, forged_size);
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

class RiffFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("riff_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Write(const Bytes& bytes, std::string_view name = "file.riff") {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Throws because ASSERT macros need a function returning void; GoogleTest reports the exception
  // as a failure of the test.
  static RiffFile OpenOrFail(const std::filesystem::path& path) {
    auto file = RiffFile::Open(path);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    return std::move(*file);
  }

  std::filesystem::path dir_;
};

// sfbk { LIST INFO { ifil }, LIST pdta { odd(3 bytes) , phdr("ABCDE") } }
Bytes NestedBank() {
  return List("RIFF", "sfbk",
              {List("LIST", "INFO", {Chunk("ifil", Text("\2\0\1\0"))}),
               List("LIST", "pdta", {Chunk("odd ", Text("xyz")), Chunk("phdr", Text("ABCDE"))})});
}

TEST_F(RiffFileTest, DescendsThroughNestedListsPastOddSizedChunks) {
  RiffFile file = OpenOrFail(Write(NestedBank()));
  const auto form = file.DescendList(file.Root(), kRiff, FourCC{"sfbk"});
  ASSERT_TRUE(form);
  // The INFO list is skipped over to reach pdta; inside pdta the 3-byte
  // chunk's pad byte must be skipped to find phdr.
  const auto pdta = file.DescendList(*form, kList, FourCC{"pdta"});
  ASSERT_TRUE(pdta);
  const auto phdr = file.Descend(*pdta, FourCC{"phdr"});
  ASSERT_TRUE(phdr);
  // The size is that of the data alone, 5, although the chunk takes up 6 bytes with its pad.
  EXPECT_EQ(phdr->data_size, 5u);
  const auto data = file.ReadAll(*phdr);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data()), data->size()), "ABCDE");
}

TEST_F(RiffFileTest, SearchStaysInsideItsParent) {
  RiffFile file = OpenOrFail(Write(NestedBank()));
  const auto form = file.DescendList(file.Root(), kRiff, FourCC{"sfbk"});
  ASSERT_TRUE(form);
  const auto info = file.DescendList(*form, kList, FourCC{"INFO"});
  ASSERT_TRUE(info);
  // phdr lies in pdta, a sibling of INFO: not found from INFO.
  EXPECT_FALSE(file.Descend(*info, FourCC{"phdr"}));
  EXPECT_EQ(file.last_error(), Error::NotFound);
  // A LIST of another type is not the one asked for.
  EXPECT_FALSE(file.DescendList(*form, kList, FourCC{"sdta"}));
  EXPECT_EQ(file.last_error(), Error::NotFound);
  // A plain chunk id is not a list id.
  EXPECT_FALSE(file.DescendList(*form, FourCC{"phdr"}, FourCC{"pdta"}));
}

TEST_F(RiffFileTest, ReadsOnlyInsideTheChunk) {
  RiffFile file = OpenOrFail(Write(NestedBank()));
  auto form = file.DescendList(file.Root(), kRiff, FourCC{"sfbk"});
  auto pdta = file.DescendList(*form, kList, FourCC{"pdta"});
  auto phdr = file.Descend(*pdta, FourCC{"phdr"});
  ASSERT_TRUE(phdr);
  std::byte two[2];
  // The buffer's size sets the length of the read, so offset 3 takes bytes 3 and 4 of "ABCDE", the
  // last two.
  EXPECT_TRUE(file.Read(*phdr, 3, two));
  EXPECT_EQ(char(two[0]), 'D');
  EXPECT_FALSE(file.Read(*phdr, 4, two));  // one byte of data, then the pad
  EXPECT_EQ(file.last_error(), Error::BadSize);
  // Six bytes do lie in the file here, five of data and the pad, but a read must not go past the
  // chunk's own size.
  std::byte six[6];
  EXPECT_FALSE(file.Read(*phdr, 0, six));
}

// The error is the one last_error must report once the search for phdr has stopped.
struct BrokenCase {
  const char* name;
  Bytes bytes;
  Error error;
};

// Keeps the first bytes only; a count above the present size would add zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// Each case breaks one level of the tree. A size that reaches past its parent is BadSize, while
// data too short for a header or a list type is simply NotFound: 6 bytes cannot hold the 8-byte
// chunk header. Where the child overruns its list, the junk chunk behind it makes its 40 bytes fit
// in the file, so only a check against the parent list can catch it.
std::vector<BrokenCase> BrokenFiles() {
  const Bytes good = NestedBank();
  return {
      {"empty file", {}, Error::NotFound},
      {"header cut short", Cut(good, 6), Error::NotFound},
      {"form size beyond the file", Cut(good, good.size() - 1), Error::BadSize},
      {"form size forged huge",
       List("RIFF", "sfbk", {List("LIST", "pdta", {Chunk("phdr", Text("AB"))})}, 0xFFFFFFF0), Error::BadSize},
      {"child overruns its list",
       List("RIFF", "sfbk", {List("LIST", "pdta", {Chunk("phdr", Text("AB"), 40)}), Chunk("junk", Bytes(40))}),
       Error::BadSize},
      {"list overruns its form",
       List("RIFF", "sfbk", {List("LIST", "pdta", {Chunk("phdr", Text("AB"))}, 200)}), Error::BadSize},
      {"sibling before the target overruns",
       List("RIFF", "sfbk", {List("LIST", "pdta", {Chunk("odd ", Text("x"), 100), Chunk("phdr", Text("AB"))})}),
       Error::BadSize},
      {"list too short for its type", List("RIFF", "sfbk", {Chunk("LIST", Text("pd"))}), Error::NotFound},
      {"other form type", List("RIFF", "WAVE", {List("LIST", "pdta", {Chunk("phdr", Text("AB"))})}),
       Error::NotFound},
  };
}

TEST_F(RiffFileTest, BrokenFilesFailWithoutReadingBeyondThem) {
  for (const BrokenCase& broken : BrokenFiles()) {
    SCOPED_TRACE(broken.name);
    RiffFile file = OpenOrFail(Write(broken.bytes));
    auto form = file.DescendList(file.Root(), kRiff, FourCC{"sfbk"});
    // The type is written out in full because plain Chunk means the builder function here.
    std::optional<vantel::riff::Chunk> phdr;
    // Each step runs only if the one before succeeded, so last_error still holds the reason of the
    // first failure when it is checked.
    if (form) {
      auto pdta = file.DescendList(*form, kList, FourCC{"pdta"});
      if (pdta) phdr = file.Descend(*pdta, FourCC{"phdr"});
    }
    EXPECT_FALSE(phdr);
    EXPECT_EQ(file.last_error(), broken.error);
  }
}

TEST_F(RiffFileTest, LastChunkMayLackItsPadByte) {
  // An odd-sized last chunk whose pad byte the writer left out, then
  // nothing: the search ends cleanly and earlier chunks are still found.
  Bytes inner = Chunk("abcd", Text("x"));
  inner.pop_back();
  Bytes data = Text("sfbk");
  const Bytes first = Chunk("frst", Text("12"));
  data.insert(data.end(), first.begin(), first.end());
  data.insert(data.end(), inner.begin(), inner.end());
  // The form's data is 4 + 10 + 9 = 23 bytes. Stepping over the padding of "abcd" leads to 24, one
  // past the form's end, and that must count as the end, not as BadSize. The pad byte that Chunk
  // adds here belongs to the RIFF chunk and lies outside its size.
  RiffFile file = OpenOrFail(Write(Chunk("RIFF", data)));
  auto form = file.DescendList(file.Root(), kRiff, FourCC{"sfbk"});
  ASSERT_TRUE(form);
  EXPECT_TRUE(file.Descend(*form, FourCC{"abcd"}));
  // This chunk lies before the one just found, so each search must start again at the beginning of
  // the form.
  EXPECT_TRUE(file.Descend(*form, FourCC{"frst"}));
  EXPECT_FALSE(file.Descend(*form, FourCC{"none"}));
  EXPECT_EQ(file.last_error(), Error::NotFound);
}

TEST_F(RiffFileTest, FileShrunkAfterOpeningIsAShortRead) {
  const auto path = Write(NestedBank());
  RiffFile file = OpenOrFail(path);
  auto form = file.DescendList(file.Root(), kRiff, FourCC{"sfbk"});
  auto pdta = file.DescendList(*form, kList, FourCC{"pdta"});
  auto phdr = file.Descend(*pdta, FourCC{"phdr"});
  ASSERT_TRUE(phdr);
  // Two of the five data bytes remain. The chunk was found before the cut and still says 5, so the
  // size check passes and only the read itself can notice the loss.
  std::filesystem::resize_file(path, phdr->data_offset + 2);
  EXPECT_FALSE(file.ReadAll(*phdr));
  EXPECT_EQ(file.last_error(), Error::ShortRead);
}

TEST_F(RiffFileTest, OpensRegularFilesOnlyFollowingLinks) {
  const auto path = Write(NestedBank());
  const auto link = dir_ / "link.sf2";
  std::filesystem::create_symlink(path, link);
  EXPECT_TRUE(RiffFile::Open(link));

  // One variable serves all the calls below, so each failing Open has to store its own reason in
  // it.
  Error error = Error::None;
  EXPECT_FALSE(RiffFile::Open(dir_ / "missing.sf2", &error));
  EXPECT_EQ(error, Error::CannotOpen);
  EXPECT_FALSE(RiffFile::Open(dir_, &error));
  EXPECT_EQ(error, Error::NotAFile);
  const auto fifo = dir_ / "fifo.sf2";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Must return at once (no writer) and refuse.
  EXPECT_FALSE(RiffFile::Open(fifo, &error));
  EXPECT_EQ(error, Error::NotAFile);
  // A character device can be opened and read without end, so it must be refused by its type.
  EXPECT_FALSE(RiffFile::Open("/dev/zero", &error));
  EXPECT_EQ(error, Error::NotAFile);
}

}  // namespace
