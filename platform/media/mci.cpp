/*
 * Interprets textual MCI commands against a list of open media devices. SendString splits the text
 * into words, Send finds the handler and the named device, and the handler parses the remaining
 * words before acting on the device. Commands other than close open a file on first use when no
 * entry has its name. Errors travel back as return codes, and the result text reaches the caller
 * only on success. Entries are held by value in a vector, so a pointer to one is good only until
 * the list changes.
 */
#include "platform/media/mci.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/media/media_device.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::media {

namespace {

using Words = std::vector<std::string>;
using detail::DeviceKind;
using detail::MediaDevice;
using detail::NotifyTarget;

// MCI_ALL_DEVICE_ID: the device a "close all" notification names.
constexpr std::uint32_t kAllDevicesId = 0xFFFF;

bool Is(std::string_view word, std::string_view keyword) { return text::EqualsIgnoreCase(word, keyword); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Words separated by blanks; a double-quoted stretch (a file name with
// blanks) belongs to its word, without the quotes.
MciError Tokenize(std::string_view command, Words& words) {
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (const char c : command) {
    if (c == '"') {
      // Quotes only switch blank handling on and off and do not end a word, so a"b c"d becomes the
      // single word ab cd. Setting in_word here lets "" produce an empty word.
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && IsBlank(c)) {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  // Checked before the last word is stored, so an unclosed quote is reported even if nothing else
  // was read. Words found earlier stay in the output, which the caller must ignore on error.
  if (quoted) return kMciErrNoClosingQuote;
  if (in_word) words.push_back(std::move(word));
  return words.empty() ? kMciErrMissingCommandString : kMciNoError;
}

std::optional<std::uint32_t> ParseNumber(std::string_view word) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word has to be consumed: "12ms" stops at the m and is refused, as are "-5", an empty
  // word, and 4294967296, which overflows 32 bits.
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

// A keyword a command takes: one or two words ("time format"), with or
// without a value after it.
struct Keyword {
  std::string_view name;
  bool takes_value = false;
};

// What followed the device name.
struct Arguments {
  // The keys are views of names in the constant keyword tables, not of the command text, so they
  // stay valid as long as the map does and carry the table's spelling.
  std::map<std::string_view, std::string> given;  // by keyword name; the value or ""
  bool notify = false;
  bool wait = false;

  bool Has(std::string_view name) const { return given.contains(name); }
  const std::string* Value(std::string_view name) const {
    const auto found = given.find(name);
    return found == given.end() ? nullptr : &found->second;
  }
};

// How many of `words` from `at` on spell `name`; 0 when they do not.
std::size_t Match(std::span<const std::string> words, std::size_t at, std::string_view name) {
  // Consumes name one blank-separated part at a time. For "time format" against the words TIME,
  // format, ms it returns 2. A quoted "time format" arrives as one word and does not match.
  std::size_t count = 0;
  while (!name.empty()) {
    const std::size_t blank = name.find(' ');
    const std::string_view part = name.substr(0, blank);
    if (at + count >= words.size() || !Is(words[at + count], part)) return 0;
    ++count;
    name = blank == std::string_view::npos ? std::string_view() : name.substr(blank + 1);
  }
  return count;
}

MciError TakeFlag(bool& flag) {
  if (flag) return kMciErrDuplicateFlags;
  flag = true;
  return kMciNoError;
}

// Keywords may come in any order, but each at most once. The flags notify and wait are recognised
// before the command's own table, so they are accepted even by commands that pass an empty table.
MciError ParseArguments(std::span<const std::string> words, std::span<const Keyword> keywords, Arguments& out) {
  for (std::size_t i = 0; i < words.size();) {
    if (Is(words[i], "notify") || Is(words[i], "wait")) {
      if (const MciError error = TakeFlag(Is(words[i], "notify") ? out.notify : out.wait)) return error;
      ++i;
      continue;
    }
    const auto keyword = std::find_if(keywords.begin(), keywords.end(),
                                      [&](const Keyword& k) { return Match(words, i, k.name) > 0; });
    if (keyword == keywords.end()) return kMciErrUnrecognizedKeyword;
    if (out.Has(keyword->name)) return kMciErrDuplicateFlags;
    // The match is known to be at least one word long here, so i always advances and the loop
    // ends.
    i += Match(words, i, keyword->name);
    std::string value;
    if (keyword->takes_value) {
      if (i >= words.size()) return kMciErrMissingParameter;
      // The next word is taken as it stands, even if it spells a keyword: "alias notify" gives the
      // alias notify and does not set the flag.
      value = words[i++];
    }
    out.given.emplace(keyword->name, std::move(value));
  }
  return kMciNoError;
}

// A number after a keyword, if the keyword was given.
MciError NumberOf(const Arguments& arguments, std::string_view name, std::optional<std::uint32_t>& number) {
  // An absent keyword is not an error; number stays empty, which lets callers tell "not given"
  // from 0.
  const std::string* value = arguments.Value(name);
  if (value == nullptr) return kMciNoError;
  number = ParseNumber(*value);
  return number ? kMciNoError : kMciErrBadInteger;
}

bool HasExtension(std::string_view name) {
  // Searching for separators along with the dot keeps a dot in a folder name from counting: in
  // dir.x\song the last hit is the backslash, in song.mid it is the dot.
  const std::size_t dot = name.find_last_of(".\\/:");
  return dot != std::string_view::npos && name[dot] == '.';
}

// A device name that is not a file: what opening it means here.
std::optional<MciError> DeviceNameError(std::string_view name) {
  if (Is(name, "cdaudio")) return kMciErrDeviceNotInstalled;
  if (Is(name, "sequencer") || Is(name, "waveaudio")) return kMciErrFilenameRequired;
  return std::nullopt;
}

// The device kind of a file opened without a type.
MciError KindByName(std::string_view element, DeviceKind& kind) {
  // Reserved device names are ruled out first, so "sequencer" yields a missing file name rather
  // than an unknown device. For other names without a known kind, the error depends on whether
  // there is an extension.
  if (const std::optional<MciError> error = DeviceNameError(element)) return *error;
  const std::optional<DeviceKind> by_extension = detail::KindOfFile(element);
  if (!by_extension) return HasExtension(element) ? kMciErrExtensionNotFound : kMciErrInvalidDeviceName;
  kind = *by_extension;
  return kMciNoError;
}

MciError KindByType(std::string_view type, DeviceKind& kind) {
  if (Is(type, "cdaudio")) return kMciErrDeviceNotInstalled;
  if (Is(type, "sequencer")) {
    kind = DeviceKind::Sequencer;
  } else if (Is(type, "waveaudio")) {
    kind = DeviceKind::WaveAudio;
  } else {
    return kMciErrInvalidDeviceName;
  }
  return kMciNoError;
}

std::string ModeText(MediaMode mode) {
  switch (mode) {
    case MediaMode::NotReady: return "not ready";
    case MediaMode::Stopped: return "stopped";
    case MediaMode::Playing: return "playing";
    case MediaMode::Recording: return "recording";
    case MediaMode::Seeking: return "seeking";
    case MediaMode::Paused: return "paused";
    case MediaMode::Open: return "open";
  }
  return "not ready";
}

// The flag tells ParseArguments whether to consume a following word. "time format" needs one in
// the set table but none in the status table, where it is a question.
constexpr Keyword kOpenKeywords[] = {{"type", true}, {"alias", true}, {"shareable", false}};
constexpr Keyword kPlayKeywords[] = {{"from", true}, {"to", true}};
constexpr Keyword kSeekKeywords[] = {{"to", true}};
constexpr Keyword kSetKeywords[] = {{"time format", true}};
constexpr Keyword kStatusKeywords[] = {{"mode", false},        {"length", false},        {"position", false},
                                       {"ready", false},       {"time format", false},   {"media present", false}};

}  // namespace

struct MciInterpreter::Impl {
  struct Entry {
    std::string name;  // the alias, else the file name as written
    std::unique_ptr<MediaDevice> device;
  };

  explicit Impl(MediaOutputs o) : outputs(std::move(o)) {}

  // words must not be empty; Tokenize reports an error instead of handing over an empty list. Open
  // is handled apart from the table because it creates the entry that the other handlers receive.
  MciError Send(const Words& words, std::string& result, win::Handle callback) {
    const std::string& command = words[0];
    if (Is(command, "open")) {
      if (words.size() < 2) return kMciErrMissingDeviceName;
      return Open(words, result, callback);
    }
    using Handler = MciError (Impl::*)(Entry&, std::span<const std::string>, std::string&, win::Handle);
    static constexpr std::pair<std::string_view, Handler> kCommands[] = {
        {"close", &Impl::Close},   {"play", &Impl::Play}, {"pause", &Impl::Pause},
        {"resume", &Impl::Resume}, {"stop", &Impl::Stop}, {"seek", &Impl::Seek},
        {"set", &Impl::Set},       {"status", &Impl::Status},
    };
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const auto& entry) { return Is(command, entry.first); });
    // An unknown command is reported before a missing device name: "foo" alone is unrecognised,
    // whereas "play" alone lacks its device.
    if (found == std::end(kCommands)) return kMciErrUnrecognizedCommand;
    if (words.size() < 2) return kMciErrMissingDeviceName;
    const std::span<const std::string> rest = std::span(words).subspan(2);
    if (Is(words[1], "all")) {
      return found->second == &Impl::Close ? CloseAll(rest, callback) : kMciErrCannotUseAll;
    }
    Entry* entry = Find(words[1]);
    if (entry == nullptr) {
      // Closing what is not open opens nothing.
      if (found->second == &Impl::Close) return kMciErrInvalidDeviceName;
      // The device opened here stays in the list after the command, even if the handler then
      // rejects its arguments.
      if (const MciError error = AutoOpen(words[1], entry)) return error;
    }
    return (this->*found->second)(*entry, rest, result, callback);
  }

  Entry* Find(std::string_view name) {
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&](const Entry& entry) { return Is(entry.name, name); });
    return found == devices.end() ? nullptr : &*found;
  }

  // On success entry points into devices. A later Add may reallocate the vector and a close shifts
  // its elements, so the pointer must not be kept beyond the current command.
  MciError Add(DeviceKind kind, const std::string& element, std::string name, Entry*& entry) {
    detail::OpenResult opened = detail::OpenDevice(kind, element, outputs);
    if (!opened.device) return opened.error;
    devices.push_back({std::move(name), std::move(opened.device)});
    entry = &devices.back();
    return kMciNoError;
  }

  MciError AutoOpen(const std::string& element, Entry*& entry) {
    DeviceKind kind{};
    if (const MciError error = KindByName(element, kind)) return error;
    return Add(kind, element, element, entry);
  }

  MciError Open(const Words& words, std::string& result, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(std::span(words).subspan(2), kOpenKeywords, arguments)) return error;
    std::string element = words[1];
    std::optional<std::string> type;
    // Splits at the first '!': waveaudio!a.wav gives type waveaudio and element a.wav. Giving the
    // type keyword as well is refused below, even if both name the same type.
    if (const std::size_t bang = element.find('!'); bang != std::string::npos) {
      type = element.substr(0, bang);
      element.erase(0, bang + 1);
    }
    if (const std::string* given = arguments.Value("type")) {
      if (type) return kMciErrFlagsNotCompatible;
      type = *given;
    }
    DeviceKind kind{};
    if (const MciError error = type ? KindByType(*type, kind) : KindByName(element, kind)) return error;
    // A type still needs a file to go with it, so "sequencer!waveaudio" fails here because its
    // element is a device name.
    if (type && DeviceNameError(element)) return kMciErrFilenameRequired;
    const std::string* alias = arguments.Value("alias");
    std::string name = alias ? *alias : element;
    // Send reads "all" as every device, so an entry with that name could not be addressed.
    if (Is(name, "all")) return kMciErrCannotUseAll;
    // Checked before Add, so no device is opened for a name already taken. The error tells a
    // clashing alias from a file that is already open under its own name.
    if (Find(name) != nullptr) return alias ? kMciErrDuplicateAlias : kMciErrDeviceOpen;
    Entry* entry = nullptr;
    if (const MciError error = Add(kind, element, std::move(name), entry)) return error;
    // The reply to open is the device id in decimal.
    result = std::to_string(entry->device->Id());
    return Completed(*entry->device, arguments, callback);
  }

  // A command that completes at once notifies at once.
  static MciError Completed(MediaDevice& device, const Arguments& arguments, win::Handle callback) {
    if (arguments.notify) detail::PostNotify({callback, nullptr}, NotifyValue::Successful, device.Id());
    return kMciNoError;
  }

  static NotifyTarget TargetOf(const Arguments& arguments, win::Handle callback) {
    // A zero handle stands for "no notification asked for", so Play and Resume can pass a target
    // on in either case.
    return {arguments.notify ? callback : win::Handle{0}, nullptr};
  }

  MciError Close(Entry& entry, std::span<const std::string> rest, std::string&, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, {}, arguments)) return error;
    entry.device->Stop();
    // Read before the erase, which destroys the device; neither entry nor its device may be
    // touched after that. The result of Stop is not consulted, so closing goes ahead whatever it
    // returns.
    const std::uint32_t id = entry.device->Id();
    std::erase_if(devices, [&](const Entry& e) { return &e == &entry; });
    if (arguments.notify) detail::PostNotify({callback, nullptr}, NotifyValue::Successful, id);
    return kMciNoError;
  }

  MciError CloseAll(std::span<const std::string> rest, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, {}, arguments)) return error;
    // All devices are stopped before the first is destroyed. An empty list is fine: the command
    // still succeeds and posts its single notification.
    for (Entry& entry : devices) entry.device->Stop();
    devices.clear();
    if (arguments.notify) detail::PostNotify({callback, nullptr}, NotifyValue::Successful, kAllDevicesId);
    return kMciNoError;
  }

  MciError Play(Entry& entry, std::span<const std::string> rest, std::string&, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, kPlayKeywords, arguments)) return error;
    std::optional<std::uint32_t> from;
    std::optional<std::uint32_t> to;
    if (const MciError error = NumberOf(arguments, "from", from)) return error;
    if (const MciError error = NumberOf(arguments, "to", to)) return error;
    // The notification target goes to the device instead of through Completed, because returning
    // from this call does not mean playback has finished.
    return entry.device->Play(from, to, TargetOf(arguments, callback));
  }

  MciError Resume(Entry& entry, std::span<const std::string> rest, std::string&, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, {}, arguments)) return error;
    return entry.device->Resume(TargetOf(arguments, callback));
  }

  MciError Pause(Entry& entry, std::span<const std::string> rest, std::string&, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, {}, arguments)) return error;
    // A refused pause returns before Completed, so no success notification is posted for it.
    if (const MciError error = entry.device->Pause()) return error;
    return Completed(*entry.device, arguments, callback);
  }

  MciError Stop(Entry& entry, std::span<const std::string> rest, std::string&, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, {}, arguments)) return error;
    if (const MciError error = entry.device->Stop()) return error;
    return Completed(*entry.device, arguments, callback);
  }

  MciError Seek(Entry& entry, std::span<const std::string> rest, std::string&, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, kSeekKeywords, arguments)) return error;
    const std::string* target = arguments.Value("to");
    if (target == nullptr) return kMciErrMissingParameter;
    std::optional<std::uint32_t> position;
    // The words start and end are tried before the number parser, which would reject them as bad
    // integers. Since "to" is known to be present, position holds a value once this chain is
    // passed.
    if (Is(*target, "start")) {
      position = 0;
    } else if (Is(*target, "end")) {
      position = entry.device->LengthMs();
    } else if (const MciError error = NumberOf(arguments, "to", position)) {
      return error;
    }
    if (const MciError error = entry.device->Seek(*position)) return error;
    return Completed(*entry.device, arguments, callback);
  }

  MciError Set(Entry& entry, std::span<const std::string> rest, std::string&, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, kSetKeywords, arguments)) return error;
    const std::string* format = arguments.Value("time format");
    if (format == nullptr) return kMciErrMissingParameter;
    // Milliseconds are the only unit, so nothing needs storing: the command just confirms it, and
    // status can answer with a fixed text.
    if (!Is(*format, "milliseconds") && !Is(*format, "ms")) return kMciErrBadTimeFormat;
    return Completed(*entry.device, arguments, callback);
  }

  MciError Status(Entry& entry, std::span<const std::string> rest, std::string& result, win::Handle callback) {
    Arguments arguments;
    if (const MciError error = ParseArguments(rest, kStatusKeywords, arguments)) return error;
    if (arguments.given.empty()) return kMciErrMissingParameter;
    // There is one result string, so exactly one item can be asked for; notify and wait are kept
    // outside given and do not count.
    if (arguments.given.size() > 1) return kMciErrFlagsNotCompatible;
    // The key has the table's lower-case spelling however the user typed it, which is why plain ==
    // is enough below.
    const std::string_view item = arguments.given.begin()->first;
    const MediaDevice& device = *entry.device;
    if (item == "mode") {
      result = ModeText(device.Mode());
    } else if (item == "length") {
      result = std::to_string(device.LengthMs());
    } else if (item == "position") {
      result = std::to_string(device.PositionMs());
    } else if (item == "time format") {
      result = "milliseconds";
    } else {  // ready, media present: an open file is both
      result = "true";
    }
    return Completed(*entry.device, arguments, callback);
  }

  MediaOutputs outputs;
  // A list, not a map: every command string looks names up without regard
  // to case, and there are a handful of devices at most.
  std::vector<Entry> devices;
};

MciInterpreter::MciInterpreter(MediaOutputs outputs) : impl_(std::make_unique<Impl>(std::move(outputs))) {}

MciInterpreter::~MciInterpreter() = default;

MciError MciInterpreter::SendString(std::string_view command, std::string* result, win::Handle callback) {
  std::string text;
  Words words;
  MciError error = Tokenize(command, words);
  if (error == kMciNoError) error = impl_->Send(words, text, callback);
  // On failure the caller's string is emptied, so it cannot keep the reply of an earlier command.
  // A null result means the reply is not wanted.
  if (result != nullptr) *result = error == kMciNoError ? std::move(text) : std::string();
  return error;
}

std::size_t MciInterpreter::OpenDeviceCount() const { return impl_->devices.size(); }

std::string MciGetErrorString(MciError error, std::size_t capacity) {
  std::string text = MciErrorText(error);
  // capacity counts a terminating zero, as for a C buffer: 10 keeps at most 9 characters, and 1
  // keeps none. Zero is handled separately because capacity - 1 would wrap to a huge size and cut
  // nothing.
  text.resize(std::min(text.size(), capacity == 0 ? 0 : capacity - 1));
  return text;
}

}  // namespace vantel::media
