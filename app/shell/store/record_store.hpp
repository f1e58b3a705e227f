#pragma once
// The named-settings files: MIXER.DAT, NRPN.DAT, PATT.DAT, PSECHO.DAT,
// REVERB.DAT and CHORUS.DAT in the program's folder. Each is a plain run of
// fixed-size records (no header): a length byte, the name's characters
// (Windows-1252 bytes) up to the file's name capacity, then the payload that
// the owning page lays out.
//
// Every operation opens, works and closes; changes reach the disk before it
// returns. Failures are shown through the message-box service as errors with
// an OK button, after which the operation ends and returns false (or nothing).
// A file whose length is not a whole number of records keeps its trailing
// partial record: it is not listed and cannot be read, but no operation
// throws its bytes away. Called from the window thread only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/message_box.hpp"

namespace vantel::store {

// One kind of named-settings file.
struct RecordFile {
  std::string_view name;
  std::size_t record_size;
  std::size_t name_capacity;

  constexpr std::size_t PayloadOffset() const { return name_capacity + 1; }
  constexpr std::size_t PayloadSize() const { return record_size - name_capacity - 1; }
};

inline constexpr RecordFile kMixerFile{"MIXER.DAT", 26, 15};
inline constexpr RecordFile kNrpnFile{"NRPN.DAT", 70, 15};
inline constexpr RecordFile kPatternFile{"PATT.DAT", 23, 15};
inline constexpr RecordFile kEchoFile{"PSECHO.DAT", 73, 15};
inline constexpr RecordFile kReverbFile{"REVERB.DAT", 77, 20};
inline constexpr RecordFile kChorusFile{"CHORUS.DAT", 35, 20};

// Written beside the data file while a record is deleted, then renamed over it.
inline constexpr std::string_view kTemporaryFile = "tmp.tmp";

using Record = std::vector<std::uint8_t>;

// The name stored in a record: the length byte (limited to the capacity and
// the record) and that many characters.
std::string RecordName(std::span<const std::uint8_t> record, std::size_t name_capacity);

// Stores the name cut to the capacity; the rest of the name field is zeroed.
// The record must be longer than the capacity.
void SetRecordName(std::span<std::uint8_t> record, std::size_t name_capacity, std::string_view name);

class RecordStore {
 public:
  // folder: the native form of the program's folder. The store keeps a
  // reference to the message service.
  RecordStore(std::filesystem::path folder, dialogs::MessageBoxService& messages);

  // The names of all whole records in file order; empty when the file cannot
  // be opened (no message). A length byte beyond the record is limited to it
  // (the RecordFile form limits it to the file's name capacity).
  std::vector<std::string> ListRecordNames(std::string_view file, std::size_t size) const {
    return ListNames(file, size, size - 1);
  }

  // The record's bytes; nullopt after a message when the file cannot be
  // opened or holds no record at that index.
  std::optional<Record> ReadRecord(std::string_view file, int index, std::size_t size) const;

  // Writes the record at the index (one past the last appends), or appends
  // when the index is negative; a missing file is created. `record` must be
  // `size` bytes long (otherwise nothing is written).
  bool WriteRecord(std::string_view file, int index, std::span<const std::uint8_t> record, std::size_t size);

  // Replaces the record's name by new_name cut to name_capacity; the payload
  // stays as it is.
  bool RenameRecord(std::string_view file, int index, std::size_t size, std::size_t name_capacity,
                    std::string_view new_name);

  // Removes the record; the later ones move up. Deleting the only record
  // deletes the file. The new contents are written to tmp.tmp first and
  // renamed over the file in one step, so a failure (full disk, crash)
  // leaves the file as it was.
  bool DeleteRecord(std::string_view file, int index, std::size_t size);

  // The same with the file's own constants.
  std::vector<std::string> ListRecordNames(const RecordFile& file) const {
    return ListNames(file.name, file.record_size, file.name_capacity);
  }
  std::optional<Record> ReadRecord(const RecordFile& file, int index) const {
    return ReadRecord(file.name, index, file.record_size);
  }
  bool WriteRecord(const RecordFile& file, int index, std::span<const std::uint8_t> record) {
    return WriteRecord(file.name, index, record, file.record_size);
  }
  bool RenameRecord(const RecordFile& file, int index, std::string_view new_name) {
    return RenameRecord(file.name, index, file.record_size, file.name_capacity, new_name);
  }
  bool DeleteRecord(const RecordFile& file, int index) { return DeleteRecord(file.name, index, file.record_size); }

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::vector<std::string> ListNames(std::string_view file, std::size_t size, std::size_t name_capacity) const;
  std::filesystem::path PathOf(std::string_view file) const;
  void ShowError(std::string text) const;
  void CannotOpen(std::string_view file) const;
  void CannotReach(std::string_view file) const;
  void CannotWrite(std::string_view file, int error) const;

  std::filesystem::path folder_;
  dialogs::MessageBoxService& messages_;
};

}  // namespace vantel::store
