#include "platform/media/smf/midi_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace vantel::media {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kDefaultTempo = 500000;  // 120 quarter notes a minute

std::uint32_t BigEndian32(Bytes bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}
std::uint16_t BigEndian16(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
std::uint32_t LittleEndian32(Bytes bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}
bool IdIs(Bytes bytes, std::size_t at, std::string_view id) {
  return bytes.size() >= at + 4 && std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// ---- Reasons -----------------------------------------------------------------

constexpr const char* kNotMidi = "Not a MIDI file.";
constexpr const char* kTooLarge = "The file is too large to be a MIDI file.";
constexpr const char* kEndsInHeader = "The file ends inside its header.";
constexpr const char* kBadHeader = "The file's header is damaged.";
constexpr const char* kFormat2 =
    "The file is a format 2 MIDI file (a set of separate patterns), which cannot be played.";
constexpr const char* kUnknownFormat = "The file is of an unknown MIDI file format.";
constexpr const char* kBadDivision = "The file's time division is damaged.";
constexpr const char* kNoTracks = "The file holds no tracks.";
constexpr const char* kChunkPastEnd = "A part of the file runs past its end.";
constexpr const char* kNoRmidData = "The RIFF file holds no MIDI data.";
constexpr const char* kLongNumber = "A track holds a number longer than four bytes.";
constexpr const char* kNoStatus = "A track starts with a data byte that has no status.";
constexpr const char* kBadMessage = "A track holds a damaged message.";
constexpr const char* kUndefinedStatus = "A track holds an undefined status byte.";
constexpr const char* kTooLong = "The piece is too long to be played.";

// ---- Reading one track -------------------------------------------------------

// A tempo event as found, before the tracks are merged.
struct FoundTempo {
  std::uint32_t tick;
  std::uint32_t us_per_quarter;
};

// What the tracks add up to.
struct Collected {
  std::vector<MidiFileEvent> events;  // track by track, each in file order
  std::vector<std::uint8_t> sysex;
  std::vector<FoundTempo> tempos;     // track by track, each in file order
  std::uint32_t end_tick = 0;
  bool truncated = false;
};

enum class Step { kOk, kCut, kError };

// Reads the events of one MTrk chunk's bytes. Running short of bytes inside
// an event ends the track there (what came before is kept, `truncated` set);
// a malformed event refuses the whole file.
class TrackReader {
 public:
  TrackReader(Bytes bytes, std::uint16_t track, Collected& out) : bytes_(bytes), track_(track), out_(out) {}

  // Empty on success, else the reason.
  std::optional<std::string> Read() {
    while (!ended_ && pos_ < bytes_.size()) {
      const Step step = ReadEvent();
      if (step == Step::kError) return std::move(error_);
      if (step == Step::kCut) {
        out_.truncated = true;
        break;
      }
    }
    out_.end_tick = std::max(out_.end_tick, end_tick_);
    return std::nullopt;
  }

 private:
  Step Fail(const char* reason) {
    error_ = reason;
    return Step::kError;
  }

  // A variable-length quantity of at most four bytes.
  Step ReadNumber(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= bytes_.size()) return Step::kCut;
      const std::uint8_t byte = bytes_[pos_++];
      value = value << 7 | (byte & 0x7Fu);
      if ((byte & 0x80) == 0) return Step::kOk;
    }
    return Fail(kLongNumber);
  }

  // `length` bytes from the current position, when there are that many.
  Step Take(std::uint32_t length, Bytes& taken) {
    if (length > bytes_.size() - pos_) return Step::kCut;
    taken = bytes_.subspan(pos_, length);
    pos_ += length;
    return Step::kOk;
  }

  Step ReadEvent() {
    std::uint32_t delta = 0;
    if (const Step step = ReadNumber(delta); step != Step::kOk) return step;
    const std::uint64_t tick = std::uint64_t{tick_} + delta;
    if (tick > std::numeric_limits<std::uint32_t>::max()) return Fail(kTooLong);
    tick_ = static_cast<std::uint32_t>(tick);
    if (pos_ >= bytes_.size()) return Step::kCut;

    std::uint8_t status = bytes_[pos_];
    if (status < 0x80) {
      if (running_status_ == 0) return Fail(kNoStatus);
      status = running_status_;
    } else {
      ++pos_;
    }
    Step step = Step::kOk;
    if (status < 0xF0) {
      step = ReadChannelMessage(status);
    } else if (status == 0xFF) {
      step = ReadMeta();
    } else if (status == 0xF0 || status == 0xF7) {
      step = ReadSysEx(status);
    } else {
      step = SkipSystemMessage(status);
    }
    if (step == Step::kOk) end_tick_ = tick_;
    return step;
  }

  Step ReadChannelMessage(std::uint8_t status) {
    const std::uint32_t data_count = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    Bytes data;
    if (const Step step = Take(data_count, data); step != Step::kOk) return step;
    std::uint32_t message = status;
    for (std::uint32_t i = 0; i < data_count; ++i) {
      if (data[i] >= 0x80) return Fail(kBadMessage);
      message |= std::uint32_t{data[i]} << (8 * (i + 1));
    }
    running_status_ = status;
    MidiFileEvent event;
    event.tick = tick_;
    event.short_message = message;
    event.track = track_;
    out_.events.push_back(event);
    return Step::kOk;
  }

  Step ReadMeta() {
    if (pos_ >= bytes_.size()) return Step::kCut;
    const std::uint8_t type = bytes_[pos_++];
    std::uint32_t length = 0;
    if (const Step step = ReadNumber(length); step != Step::kOk) return step;
    Bytes data;
    if (const Step step = Take(length, data); step != Step::kOk) return step;
    if (type == 0x2F) {
      ended_ = true;
    } else if (type == 0x51 && length == 3) {
      const std::uint32_t tempo = std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2];
      // A tempo of zero would stop time; such an event is ignored.
      if (tempo != 0) out_.tempos.push_back({tick_, tempo});
    }
    return Step::kOk;
  }

  // F0: a message of its own, stored with its F0. F7: an escape packet,
  // whatever bytes it carries, stored as they are.
  Step ReadSysEx(std::uint8_t status) {
    std::uint32_t length = 0;
    if (const Step step = ReadNumber(length); step != Step::kOk) return step;
    Bytes data;
    if (const Step step = Take(length, data); step != Step::kOk) return step;
    if (length == 0) return Step::kOk;
    MidiFileEvent event;
    event.tick = tick_;
    event.track = track_;
    event.sysex_offset = static_cast<std::uint32_t>(out_.sysex.size());
    if (status == 0xF0) out_.sysex.push_back(0xF0);
    out_.sysex.insert(out_.sysex.end(), data.begin(), data.end());
    event.sysex_length = static_cast<std::uint32_t>(out_.sysex.size()) - event.sysex_offset;
    out_.events.push_back(event);
    return Step::kOk;
  }

  // System common and real-time messages have no place in a file; the ones
  // the MIDI standard defines are stepped over with their data bytes.
  Step SkipSystemMessage(std::uint8_t status) {
    std::uint32_t data_count = 0;
    switch (status) {
      case 0xF1:
      case 0xF3:
        data_count = 1;
        break;
      case 0xF2:
        data_count = 2;
        break;
      case 0xF4:
      case 0xF5:
        return Fail(kUndefinedStatus);
      default:  // F6, F8..FE
        break;
    }
    Bytes data;
    if (const Step step = Take(data_count, data); step != Step::kOk) return step;
    if (std::any_of(data.begin(), data.end(), [](std::uint8_t b) { return b >= 0x80; })) {
      return Fail(kBadMessage);
    }
    return Step::kOk;
  }

  Bytes bytes_;
  std::uint16_t track_;
  Collected& out_;
  std::size_t pos_ = 0;
  std::uint32_t tick_ = 0;
  std::uint32_t end_tick_ = 0;
  std::uint8_t running_status_ = 0;
  bool ended_ = false;
  std::string error_;
};

// ---- Time ----------------------------------------------------------------------

// Ticks to microseconds: through the tempo map for a PPQN division, at a
// fixed rate for an SMPTE one.
class TimeBase {
 public:
  explicit TimeBase(std::uint16_t division) {
    if ((division & 0x8000) == 0) {
      ticks_per_quarter_ = division;
      return;
    }
    const int frames = -static_cast<std::int8_t>(division >> 8);
    const int ticks_per_frame = division & 0xFF;
    // "29" is the drop-frame rate of 29.97 frames a second.
    if (frames == 29) {
      smpte_numerator_ = 100'000'000;
      smpte_denominator_ = 2997LL * ticks_per_frame;
    } else {
      smpte_numerator_ = 1'000'000;
      smpte_denominator_ = static_cast<std::int64_t>(frames) * ticks_per_frame;
    }
  }

  bool Smpte() const { return ticks_per_quarter_ == 0; }

  std::int64_t SmpteTime(std::uint32_t tick) const {
    return static_cast<std::int64_t>(tick) * smpte_numerator_ / smpte_denominator_;
  }
  std::int64_t TempoTime(const TempoChange& from, std::uint32_t tick) const {
    const auto ticks = static_cast<std::int64_t>(tick - from.tick);
    return from.time_us + ticks * from.us_per_quarter / ticks_per_quarter_;
  }

 private:
  std::int64_t ticks_per_quarter_ = 0;
  std::int64_t smpte_numerator_ = 0;
  std::int64_t smpte_denominator_ = 1;
};

bool ValidDivision(std::uint16_t division) {
  if (division == 0) return false;
  if ((division & 0x8000) == 0) return true;
  const int frames = -static_cast<std::int8_t>(division >> 8);
  const int ticks_per_frame = division & 0xFF;
  return ticks_per_frame != 0 && (frames == 24 || frames == 25 || frames == 29 || frames == 30);
}

// Tempo changes in any track apply to all; at one tick, the last one found
// (track order, then file order) holds.
std::vector<TempoChange> BuildTempoMap(std::vector<FoundTempo> found, const TimeBase& time) {
  std::vector<TempoChange> map{TempoChange{0, 0, kDefaultTempo}};
  if (time.Smpte()) return map;
  std::stable_sort(found.begin(), found.end(),
                   [](const FoundTempo& a, const FoundTempo& b) { return a.tick < b.tick; });
  for (const FoundTempo& change : found) {
    if (change.tick == map.back().tick) {
      map.back().us_per_quarter = change.us_per_quarter;
    } else {
      map.push_back({change.tick, time.TempoTime(map.back(), change.tick), change.us_per_quarter});
    }
  }
  return map;
}

// Times the events (already sorted by tick) and returns the time of `end_tick`.
std::int64_t AssignTimes(std::vector<MidiFileEvent>& events, const std::vector<TempoChange>& map,
                         const TimeBase& time, std::uint32_t end_tick) {
  std::size_t segment = 0;
  const auto time_of = [&](std::uint32_t tick) {
    if (time.Smpte()) return time.SmpteTime(tick);
    while (segment + 1 < map.size() && map[segment + 1].tick <= tick) ++segment;
    return time.TempoTime(map[segment], tick);
  };
  for (MidiFileEvent& event : events) event.time_us = time_of(event.tick);
  return time_of(end_tick);
}

// ---- The file ------------------------------------------------------------------

struct Header {
  std::uint16_t format;
  std::uint16_t tracks;
  std::uint16_t division;
  std::size_t end;  // first byte after the header chunk
};

std::variant<Header, MidiFileError> ReadHeader(Bytes bytes) {
  if (!IdIs(bytes, 0, "MThd")) return MidiFileError{kNotMidi};
  if (bytes.size() < 8) return MidiFileError{kEndsInHeader};
  const std::uint32_t length = BigEndian32(bytes, 4);
  if (length < 6) return MidiFileError{kBadHeader};
  if (length > bytes.size() - 8) return MidiFileError{kEndsInHeader};
  Header header{BigEndian16(bytes, 8), BigEndian16(bytes, 10), BigEndian16(bytes, 12), 8 + std::size_t{length}};
  if (header.format == 2) return MidiFileError{kFormat2};
  if (header.format > 2) return MidiFileError{kUnknownFormat};
  if (!ValidDivision(header.division)) return MidiFileError{kBadDivision};
  if (header.tracks == 0) return MidiFileError{kNoTracks};
  return header;
}

// Reads the MTrk chunks the header announces, skipping chunks of other
// kinds. A file that ends before all of them is read as far as it goes.
std::optional<std::string> ReadTracks(Bytes bytes, const Header& header, Collected& out, int& track_count) {
  std::size_t pos = header.end;
  track_count = 0;
  while (track_count < header.tracks) {
    if (bytes.size() - pos < 8) {
      out.truncated = true;
      break;
    }
    const std::uint32_t length = BigEndian32(bytes, pos + 4);
    const std::size_t start = pos + 8;
    const std::size_t left = bytes.size() - start;
    if (!IdIs(bytes, pos, "MTrk")) {
      if (length > left) return kChunkPastEnd;
      pos = start + length;
      continue;
    }
    const bool cut = length > left;
    const Bytes track = bytes.subspan(start, cut ? left : length);
    if (auto error = TrackReader(track, static_cast<std::uint16_t>(track_count), out).Read()) return error;
    ++track_count;
    if (cut) {
      out.truncated = true;
      break;
    }
    pos = start + length;
  }
  if (track_count == 0) return kNoTracks;
  return std::nullopt;
}

MidiFileResult ParseSmf(Bytes bytes) {
  auto header_or_error = ReadHeader(bytes);
  if (auto* error = std::get_if<MidiFileError>(&header_or_error)) return std::move(*error);
  const Header header = std::get<Header>(header_or_error);

  Collected collected;
  MidiFile file;
  if (auto error = ReadTracks(bytes, header, collected, file.track_count)) return MidiFileError{std::move(*error)};

  const TimeBase time(header.division);
  file.format = header.format;
  file.division = (header.division & 0x8000) != 0 ? static_cast<std::int16_t>(header.division) : header.division;
  file.truncated = collected.truncated;
  file.tempo_map = BuildTempoMap(std::move(collected.tempos), time);
  file.events = std::move(collected.events);
  // Stable: at one tick, track order and then file order are kept.
  std::stable_sort(file.events.begin(), file.events.end(),
                   [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
  const std::uint32_t last_tick = file.events.empty() ? 0 : file.events.back().tick;
  file.length_us = AssignTimes(file.events, file.tempo_map, time, std::max(collected.end_tick, last_tick));
  file.sysex_bytes = std::move(collected.sysex);
  return file;
}

// The SMF inside an RMID file: the "data" chunk of a RIFF "RMID" form.
std::variant<Bytes, MidiFileError> UnwrapRmid(Bytes bytes) {
  if (bytes.size() < 12 || !IdIs(bytes, 8, "RMID")) return MidiFileError{kNotMidi};
  const std::size_t form_end = std::min<std::size_t>(bytes.size(), 8 + std::size_t{LittleEndian32(bytes, 4)});
  std::size_t pos = 12;
  while (form_end >= pos + 8) {
    const std::uint32_t length = LittleEndian32(bytes, pos + 4);
    const std::size_t start = pos + 8;
    const std::size_t left = form_end - start;
    if (IdIs(bytes, pos, "data")) return bytes.subspan(start, std::min<std::size_t>(length, left));
    if (length >= left) break;
    pos = start + length + (length & 1u);  // chunks are padded to even sizes
  }
  return MidiFileError{kNoRmidData};
}

// ---- Files ---------------------------------------------------------------------

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

MidiFileError OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return {"The file does not exist."};
    case EACCES:
    case EPERM:
      return {"The file may not be read."};
    default:
      return {"The file cannot be opened."};
  }
}

}  // namespace

MidiFileResult ParseMidiFile(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxMidiFileSize) return MidiFileError{kTooLarge};
  if (IdIs(bytes, 0, "RIFF")) {
    auto inner = UnwrapRmid(bytes);
    if (auto* error = std::get_if<MidiFileError>(&inner)) return std::move(*error);
    return ParseSmf(std::get<Bytes>(inner));
  }
  return ParseSmf(bytes);
}

MidiFileResult ReadMidiFile(const std::filesystem::path& native_path) {
  // Non-blocking, so a FIFO is refused below instead of waiting for a writer.
  const Descriptor file(::open(native_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return OpenError(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return MidiFileError{"The file cannot be opened."};
  if (!S_ISREG(info.st_mode)) return MidiFileError{"This is not a file that can be played."};
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxMidiFileSize) return MidiFileError{kTooLarge};

  // The size is the one just checked; a file that grows meanwhile is read
  // only that far, one that shrinks as far as it goes.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return MidiFileError{"The file cannot be read."};
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return ParseMidiFile(bytes);
}

}  // namespace vantel::media
