/*
 * Exercises the record store on real files of fixed-size records, each starting with a length byte
 * and a name. Appending, overwriting and renaming work on the data file, while deleting writes the
 * remaining records to tmp.tmp and renames it over the original. Each failure path is checked for
 * three things: the return value, the message shown and the bytes left on disk. Write and rename
 * failures are forced through a file size limit and a replaced rename(), both of which act on the
 * whole process and must be undone before the next test.
 */
#include "app/shell/store/record_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

// Linked with --wrap=rename: the store's rename() calls land here, and a test
// can make them fail the way a rename over a busy or protected file fails.
namespace {
// Shared by the whole process, so TearDown clears it even when a test stops early.
std::atomic<bool> fail_rename{false};
}
// With --wrap, the linker binds this name to the real rename(). Without that option it stays
// undefined and the program does not link.
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to) {
  if (fail_rename) {
    // Fails the way the system call does, with -1 and errno set, and leaves both files untouched.
    errno = EBUSY;
    return -1;
  }
  return __real_rename(from, to);
}

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using dialogs::Buttons;
using dialogs::MessageKind;
using Bytes = std::vector<std::uint8_t>;

// Gives each test a folder, a message box that records what is shown, and a store that uses both.
// The store is optional because it can only be built once SetUp knows the folder. It is declared
// after the message box and so is destroyed before it.
class RecordStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) /
              ("vantel-store-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was broken off may have left this folder behind, and its old records would spoil
    // the counts.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    store_.emplace(folder_, messages_);
  }
  void TearDown() override {
    fail_rename = false;
    fs::remove_all(folder_);
  }

  // A record with the name and every payload byte set to `fill`.
  static Record Make(const RecordFile& file, std::string_view name, std::uint8_t fill) {
    // The fill comes first because the name is then written over the start of the record. Equal
    // arguments give equal records, so tests can call this again to get the expected bytes.
    Record record(file.record_size, fill);
    SetRecordName(record, file.name_capacity, name);
    return record;
  }
  // A missing file gives an empty result, just like an empty one, so tests that care about the
  // difference also ask fs::exists.
  Bytes FileBytes(std::string_view name) const {
    std::ifstream in(folder_ / std::string(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(std::string_view name, const Bytes& bytes) const {
    std::ofstream out(folder_ / std::string(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Three NRPN.DAT records "A", "BB", "CCC" with payload bytes 1, 2, 3.
  Bytes WriteThreeNrpnSets() {
    // Records are 70 bytes long, so the three start at offsets 0, 70 and 140. Other tests cut the
    // returned copy at these places to build the expected contents.
    Bytes all;
    for (int i = 1; i <= 3; ++i) {
      const Record record = Make(kNrpnFile, std::string(static_cast<std::size_t>(i), static_cast<char>('A' + i - 1)),
                                 static_cast<std::uint8_t>(i));
      all.insert(all.end(), record.begin(), record.end());
    }
    WriteFile(kNrpnFile.name, all);
    return all;
  }
  // Clears the messages at the end, so that the next call again expects exactly one. If the count
  // is wrong, ASSERT leaves only this helper, and the calling test goes on.
  void ExpectOnlyMessage(const std::string& text) {
    ASSERT_EQ(messages_.Shown().size(), 1u) << "expected: " << text;
    EXPECT_EQ(messages_.Shown()[0].text, text);
    EXPECT_EQ(messages_.Shown()[0].kind, MessageKind::Error);
    EXPECT_EQ(messages_.Shown()[0].buttons, Buttons::Ok);
    messages_.Clear();
  }
  // symlink_status does not follow links, so even a link that leads nowhere counts as a leftover.
  bool TemporaryExists() const { return fs::exists(fs::symlink_status(folder_ / std::string(kTemporaryFile))); }

  fs::path folder_;
  dialogs::ScriptedMessageBox messages_;
  std::optional<RecordStore> store_;
};

TEST_F(RecordStoreTest, ThreeSavesIntoAMissingNrpnFileMake210Bytes) {
  Record soft = Make(kNrpnFile, "Soft", 0);
  // 27 little-endian values; 32767 leaves an NRPN alone.
  for (std::size_t n = 0; n < 27; ++n) {
    // The values run from -100 at n = 0 to -75 at n = 25, so the negative ones test the sign bytes
    // too. The last one is 32767.
    const std::int16_t value = n == 26 ? 32767 : static_cast<std::int16_t>(-100 + static_cast<int>(n));
    // The payload starts at byte 16, low byte first: -100 is 0xFF9C, so byte 16 gets 0x9C and byte
    // 17 gets 0xFF.
    soft[16 + 2 * n] = static_cast<std::uint8_t>(value & 0xFF);
    soft[17 + 2 * n] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  }
  // Index -1 means append, and the first call also creates the file.
  ASSERT_TRUE(store_->WriteRecord(kNrpnFile, -1, soft));
  ASSERT_TRUE(store_->WriteRecord(kNrpnFile, -1, Make(kNrpnFile, "Bright lead", 7)));
  ASSERT_TRUE(store_->WriteRecord(kNrpnFile, -1, Make(kNrpnFile, "X", 9)));

  const Bytes bytes = FileBytes("NRPN.DAT");
  ASSERT_EQ(bytes.size(), 210u);
  // Each record's first byte is the length of its name: 4 for "Soft", 11 for "Bright lead" and 1
  // for "X".
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[70], 11);
  EXPECT_EQ(bytes[140], 1);
  EXPECT_EQ(store_->ListRecordNames(kNrpnFile), (std::vector<std::string>{"Soft", "Bright lead", "X"}));
  EXPECT_EQ(store_->ReadRecord(kNrpnFile, 0), soft);
  // Value 26 lies at 16 + 2 * 26 = 68, so it fills the last two bytes of the 70-byte record.
  EXPECT_EQ(bytes[16 + 52], 0xFF);  // 32767 low byte
  EXPECT_EQ(bytes[17 + 52], 0x7F);
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(RecordStoreTest, WriteAtAnIndexOverwritesInPlaceAndOnePastTheEndAppends) {
  Bytes before = WriteThreeNrpnSets();
  ASSERT_TRUE(store_->WriteRecord(kNrpnFile, 1, Make(kNrpnFile, "New", 5)));
  // With three records, index 3 is the place right after the last one, so this appends just as -1
  // would.
  ASSERT_TRUE(store_->WriteRecord(kNrpnFile, 3, Make(kNrpnFile, "Four", 4)));
  EXPECT_EQ(store_->ListRecordNames(kNrpnFile), (std::vector<std::string>{"A", "New", "CCC", "Four"}));
  const Bytes after = FileBytes("NRPN.DAT");
  // The records on both sides of the overwritten one, bytes 0 to 69 and 140 to 209, must be
  // unchanged.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 70, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + 140, before.end(), after.begin() + 140));
}

TEST_F(RecordStoreTest, DeletingRecordZeroOfThreeKeepsTheOthersInOrderAndTheFileMode) {
  const Bytes before = WriteThreeNrpnSets();
  // The contents arrive in a new file, so the old file's mode has to be carried over to it.
  // Without that, the result would have whatever mode new files get.
  fs::permissions(folder_ / "NRPN.DAT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_TRUE(store_->DeleteRecord(kNrpnFile, 0));
  EXPECT_EQ(FileBytes("NRPN.DAT"), Bytes(before.begin() + 70, before.end()));
  EXPECT_EQ(store_->ListRecordNames(kNrpnFile), (std::vector<std::string>{"BB", "CCC"}));
  EXPECT_FALSE(TemporaryExists());
  EXPECT_EQ(fs::status(folder_ / "NRPN.DAT").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Two records are left, so index 1 is now "CCC", which was at index 2 before.
  ASSERT_TRUE(store_->DeleteRecord(kNrpnFile, 1));  // the last one
  EXPECT_EQ(FileBytes("NRPN.DAT"), Bytes(before.begin() + 70, before.begin() + 140));
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(RecordStoreTest, DeletingTheOnlyRecordRemovesTheFileAndTheNextSaveCreatesIt) {
  ASSERT_TRUE(store_->WriteRecord(kMixerFile, -1, Make(kMixerFile, "Loud", 1)));
  ASSERT_TRUE(store_->DeleteRecord(kMixerFile, 0));
  // No empty file stays behind. A missing file and one without records look the same to the list,
  // and neither shows a message.
  EXPECT_FALSE(fs::exists(folder_ / "MIXER.DAT"));
  EXPECT_TRUE(store_->ListRecordNames(kMixerFile).empty());

  ASSERT_TRUE(store_->WriteRecord(kMixerFile, -1, Make(kMixerFile, "Quiet", 2)));
  EXPECT_EQ(FileBytes("MIXER.DAT"), Make(kMixerFile, "Quiet", 2));
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(RecordStoreTest, RenameCutsToTheFilesCapacityAndKeepsThePayload) {
  const std::string twenty = "Twenty characters!!!";
  ASSERT_EQ(twenty.size(), 20u);
  // Two files with different record layouts, so an offset or capacity fixed for one of them would
  // fail on the other.
  for (const RecordFile* file : {&kMixerFile, &kReverbFile}) {
    SCOPED_TRACE(file->name);
    Record record = Make(*file, "Old", 0);
    // Each payload byte holds its own offset, so bytes that were moved as well as bytes that were
    // overwritten show up.
    for (std::size_t i = file->PayloadOffset(); i < file->record_size; ++i) record[i] = static_cast<std::uint8_t>(i);
    // The record in front makes the renamed one sit at index 1. An offset computed without the
    // index would damage this one, which is compared at the end of the loop.
    ASSERT_TRUE(store_->WriteRecord(*file, -1, Make(*file, "First", 0xEE)));
    ASSERT_TRUE(store_->WriteRecord(*file, -1, record));

    ASSERT_TRUE(store_->RenameRecord(*file, 1, twenty));
    const std::optional<Record> renamed = store_->ReadRecord(*file, 1);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(RecordName(*renamed, file->name_capacity), twenty.substr(0, file->name_capacity));
    EXPECT_TRUE(std::equal(renamed->begin() + static_cast<std::ptrdiff_t>(file->PayloadOffset()), renamed->end(),
                           record.begin() + static_cast<std::ptrdiff_t>(file->PayloadOffset())));
    EXPECT_EQ(store_->ReadRecord(*file, 0), Make(*file, "First", 0xEE));
  }
  EXPECT_EQ(kMixerFile.PayloadSize(), 10u);
  EXPECT_EQ(kReverbFile.PayloadSize(), 56u);
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(RecordStoreTest, AMissingFileListsEmptyAndReadRenameDeleteSayNotFound) {
  // Listing treats a missing file as having no records and stays silent, while the calls that need
  // a certain record report it.
  EXPECT_TRUE(store_->ListRecordNames(kPatternFile).empty());
  EXPECT_TRUE(messages_.Shown().empty());

  EXPECT_FALSE(store_->ReadRecord(kPatternFile, 0));
  ExpectOnlyMessage("File \"PATT.DAT\" not found!");
  EXPECT_FALSE(store_->RenameRecord(kPatternFile, 0, "x"));
  ExpectOnlyMessage("File \"PATT.DAT\" not found!");
  EXPECT_FALSE(store_->DeleteRecord(kPatternFile, 0));
  ExpectOnlyMessage("File \"PATT.DAT\" not found!");
  // None of the failed calls may create the file as a side effect.
  EXPECT_FALSE(fs::exists(folder_ / "PATT.DAT"));
}

TEST_F(RecordStoreTest, AnUnreachableRecordSaysSoAndChangesNothing) {
  const Bytes before = WriteThreeNrpnSets();
  EXPECT_FALSE(store_->ReadRecord(kNrpnFile, 3));
  ExpectOnlyMessage("Record not found in \"NRPN.DAT\" !");
  // No negative index reaches a record: -1 stands for append when writing only, and deleting with
  // -1 is refused below.
  EXPECT_FALSE(store_->ReadRecord(kNrpnFile, -2));
  ExpectOnlyMessage("Record not found in \"NRPN.DAT\" !");
  // Index 3 would append. Index 4 would leave a gap of one record in the file, so it is refused.
  EXPECT_FALSE(store_->WriteRecord(kNrpnFile, 4, Make(kNrpnFile, "far", 0)));
  ExpectOnlyMessage("Record not found in \"NRPN.DAT\" !");
  EXPECT_FALSE(store_->RenameRecord(kNrpnFile, 3, "far"));
  ExpectOnlyMessage("Record not found in \"NRPN.DAT\" !");
  EXPECT_FALSE(store_->DeleteRecord(kNrpnFile, 3));
  ExpectOnlyMessage("Record not found in \"NRPN.DAT\" !");
  EXPECT_FALSE(store_->DeleteRecord(kNrpnFile, -1));
  ExpectOnlyMessage("Record not found in \"NRPN.DAT\" !");
  EXPECT_EQ(FileBytes("NRPN.DAT"), before);
  EXPECT_FALSE(TemporaryExists());
}

// A file that ends in a partial record: the partial bytes are not a record,
// but no operation throws them away.
TEST_F(RecordStoreTest, ATrailingPartialRecordIsNotListedAndIsKept) {
  const Record first = Make(kChorusFile, "One", 1);
  const Record second = Make(kChorusFile, "Two", 2);
  // A length byte of 5, the name "Three" and two more bytes: it looks like the start of a record
  // but is too short to be one.
  const Bytes partial = {5, 'T', 'h', 'r', 'e', 'e', 9, 9};
  Bytes file = first;
  file.insert(file.end(), second.begin(), second.end());
  file.insert(file.end(), partial.begin(), partial.end());
  WriteFile("CHORUS.DAT", file);
  auto concat = [](std::initializer_list<const Bytes*> parts) {
    Bytes all;
    for (const Bytes* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
  };

  EXPECT_EQ(store_->ListRecordNames(kChorusFile), (std::vector<std::string>{"One", "Two"}));
  EXPECT_FALSE(store_->ReadRecord(kChorusFile, 2));
  ExpectOnlyMessage("Record not found in \"CHORUS.DAT\" !");
  EXPECT_FALSE(store_->RenameRecord(kChorusFile, 2, "x"));
  ExpectOnlyMessage("Record not found in \"CHORUS.DAT\" !");

  const Record third = Make(kChorusFile, "Three", 3);
  ASSERT_TRUE(store_->WriteRecord(kChorusFile, -1, third));
  // The new record goes in front of the partial bytes, at index 2. Behind them it would not start
  // at a multiple of the record size and could not be found by its index.
  EXPECT_EQ(FileBytes("CHORUS.DAT"), concat({&first, &second, &third, &partial}));

  ASSERT_TRUE(store_->DeleteRecord(kChorusFile, 0));
  ASSERT_TRUE(store_->DeleteRecord(kChorusFile, 0));
  EXPECT_EQ(FileBytes("CHORUS.DAT"), concat({&third, &partial}));
  ASSERT_TRUE(store_->DeleteRecord(kChorusFile, 0));  // the only record, but not the only bytes
  // A file without records is normally removed, but here that would throw away the partial bytes,
  // so it stays and holds only them.
  EXPECT_EQ(FileBytes("CHORUS.DAT"), partial);
  EXPECT_TRUE(store_->ListRecordNames(kChorusFile).empty());
  EXPECT_TRUE(messages_.Shown().empty());
}

TEST_F(RecordStoreTest, AnExistingFileIsFoundWhateverTheCaseOfItsName) {
  WriteFile("reverb.dat", Make(kReverbFile, "Hall", 1));
  EXPECT_EQ(store_->ListRecordNames(kReverbFile), (std::vector<std::string>{"Hall"}));
  ASSERT_TRUE(store_->WriteRecord(kReverbFile, -1, Make(kReverbFile, "Room", 2)));
  // Both the append and the delete must keep the name found on disk. The check needs a file system
  // that tells upper from lower case, since otherwise this path would find reverb.dat.
  EXPECT_FALSE(fs::exists(folder_ / "REVERB.DAT"));
  EXPECT_EQ(FileBytes("reverb.dat").size(), 2 * kReverbFile.record_size);
  ASSERT_TRUE(store_->DeleteRecord(kReverbFile, 0));
  EXPECT_EQ(FileBytes("reverb.dat"), Make(kReverbFile, "Room", 2));
  EXPECT_FALSE(fs::exists(folder_ / "REVERB.DAT"));
}

TEST_F(RecordStoreTest, NamesAreBytesAndADamagedLengthByteIsLimited) {
  // The bytes come back unchanged, with no conversion to another encoding. The space after \xE9
  // also ends the escape, which would otherwise take in any hex digits that follow.
  const std::string name = "Caf\xE9 \x80";  // Windows-1252 é and the euro sign
  ASSERT_TRUE(store_->WriteRecord(kEchoFile, -1, Make(kEchoFile, name, 0)));
  EXPECT_EQ(store_->ListRecordNames(kEchoFile), std::vector<std::string>{name});

  Record damaged(kEchoFile.record_size, 'z');
  // The length byte claims 200 characters. With the file's name capacity the name is cut to 15,
  // and the overload that knows only the record size stops at 72.
  damaged[0] = 200;
  WriteFile("PSECHO.DAT", damaged);
  EXPECT_EQ(store_->ListRecordNames(kEchoFile), std::vector<std::string>{std::string(15, 'z')});
  EXPECT_EQ(store_->ListRecordNames("PSECHO.DAT", kEchoFile.record_size),
            std::vector<std::string>{std::string(72, 'z')});
}

// Limits how large a file this process can write, for as long as the object lives. Only the soft
// limit is lowered, so the destructor can raise it again without special rights. The limit applies
// to every file the process writes, so tests keep the object in a block of its own around the one
// call that is to fail.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal is ignored before the limit drops, and the destructor goes the other way round.
    // At no point can a write exceed the limit while the default action, which ends the process,
    // is in force.
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);  // get EFBIG instead of the signal
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

// The disk fills up while tmp.tmp is written (a file size limit does the same
// to the writes): the data file stays whole and tmp.tmp is removed.
TEST_F(RecordStoreTest, DeleteThatCannotWriteTheNewContentsLosesNothing) {
  const Bytes before = WriteThreeNrpnSets();
  {
    // Two of the three records remain, 2 * 70 = 140 bytes, so the write breaks off inside the
    // second one.
    FileSizeLimit limit(100);  // tmp.tmp needs 140 bytes
    EXPECT_FALSE(store_->DeleteRecord(kNrpnFile, 0));
  }
  ASSERT_EQ(messages_.Shown().size(), 1u);
  // rfind with position 0 finds the text only at the start, so this checks the beginning of the
  // message and leaves the rest open.
  EXPECT_EQ(messages_.Shown()[0].text.rfind("File \"NRPN.DAT\" could not be written", 0), 0u)
      << messages_.Shown()[0].text;
  EXPECT_EQ(FileBytes("NRPN.DAT"), before);
  EXPECT_FALSE(TemporaryExists());
}

TEST_F(RecordStoreTest, DeleteWhoseRenameFailsLosesNothing) {
  const Bytes before = WriteThreeNrpnSets();
  // Here tmp.tmp is written in full and only the last step fails. The original has not been
  // replaced yet, so it must be whole, and the finished tmp.tmp must still be removed.
  fail_rename = true;
  EXPECT_FALSE(store_->DeleteRecord(kNrpnFile, 1));
  fail_rename = false;
  ASSERT_EQ(messages_.Shown().size(), 1u);
  EXPECT_EQ(messages_.Shown()[0].text.rfind("File \"NRPN.DAT\" could not be written", 0), 0u);
  EXPECT_EQ(FileBytes("NRPN.DAT"), before);
  EXPECT_FALSE(TemporaryExists());
}

// Something else named tmp.tmp that is not ours to remove.
TEST_F(RecordStoreTest, DeleteWithAFolderInTheWayOfTmpTmpLeavesBothAlone) {
  const Bytes before = WriteThreeNrpnSets();
  fs::create_directory(folder_ / "tmp.tmp");
  // The file inside shows afterwards that cleaning up did not delete the folder or what it holds.
  std::ofstream(folder_ / "tmp.tmp" / "keep") << "x";
  EXPECT_FALSE(store_->DeleteRecord(kNrpnFile, 0));
  EXPECT_EQ(messages_.Shown().size(), 1u);
  EXPECT_EQ(FileBytes("NRPN.DAT"), before);
  EXPECT_TRUE(fs::exists(folder_ / "tmp.tmp" / "keep"));
}

TEST_F(RecordStoreTest, AnAppendThatDoesNotFitLeavesNoPartialRecord) {
  const Bytes before = WriteThreeNrpnSets();
  {
    FileSizeLimit limit(250);  // room for 40 of the 70 bytes
    EXPECT_FALSE(store_->WriteRecord(kNrpnFile, -1, Make(kNrpnFile, "Four", 4)));
  }
  EXPECT_EQ(messages_.Shown().size(), 1u);
  // The three old records take 210 bytes. Whatever part of the new one got written before the
  // failure must be gone, or it would stay as a partial record at the end.
  EXPECT_EQ(FileBytes("NRPN.DAT"), before);
}

TEST_F(RecordStoreTest, AWrongRecordLengthWritesNothing) {
  // The length does not match the file's record size. The call is refused before the file is
  // opened for writing, so none is created.
  EXPECT_FALSE(store_->WriteRecord(kMixerFile, -1, Record(25, 0)));
  EXPECT_FALSE(fs::exists(folder_ / "MIXER.DAT"));
}

}  // namespace
}  // namespace vantel::store
