/*
 * Plays the sound manager for the bridge's tests: its one entry point records a call, writes
 * scripted values through the caller's pointers and returns a queued result or success. A second
 * export hands the tests a table of functions that fill the script and read back the calls. Both
 * sides work on a single state behind one mutex, because notes may be sent from several threads.
 * Requests for the last error's reason take a path of their own and are counted, not recorded.
 */
#include "tests/bridge/fake_aweman.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// C linkage keeps the name unmangled, so it can be looked up by name at run time; default
// visibility exports it even when the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Script {
  // One queue per message, used up from the front; an empty queue means success. The texts below
  // stay in place and serve every call.
  std::map<std::uint16_t, std::deque<std::int32_t>> results;
  std::map<std::uint16_t, std::string> texts;
  AweManHandle handle = 0x5A17;
  // While both version numbers are 0, the caller's variables are not written, so a test can see
  // what the bridge makes of an unanswered request. A total of 0 words does the same for the
  // memory sizes.
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::int32_t total_words = 0;
  std::int32_t free_words = 0;
  ManagerParams effects{};
  std::uint16_t emulation = 0;
  std::string reason;
};

struct State {
  std::mutex mutex;
  Script script;
  std::vector<FakeAwemanCall> calls;
  // Follows the open and close calls alone. A reset of the script leaves it as it is, so a manager
  // opened earlier still counts as open.
  bool open = false;
  std::size_t sends_while_closed = 0;
  bool last_failed = false;
  std::size_t reason_asks = 0;
};

State& TheState() {
  // Built on first use, which C++ guarantees to happen once even when several threads arrive
  // together.
  static State state;
  return state;
}

// Tells for which messages param1 points to a parameter record. Elsewhere it may be a plain
// number, and reading through it would touch arbitrary memory.
bool PassesParams(std::uint16_t message) {
  switch (message) {
    case AWEMAN_GET_EFFECTS:
    case AWEMAN_SET_EFFECTS:
    case AWEMAN_SET_EFFECTS_EQ:
    case AWEMAN_LOAD_INSTRUMENT:
    case AWEMAN_GET_INSTRUMENT_INFO:
      return true;
    default:
      return false;
  }
}

// The text record, or nullptr for messages without one.
ManagerText* TextRecord(std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) {
  // The record comes in param1 when it is the main argument, and in param2 when param1 is already
  // taken by an index or a parameter record.
  switch (message) {
    case AWEMAN_GET_SYNTH_BANK:
    case AWEMAN_GET_SYNTH_PATH:
    case AWEMAN_SET_SYNTH_PATH:
    case AWEMAN_GET_WAVE_INFO:
      return reinterpret_cast<ManagerText*>(param1);
    case AWEMAN_LOAD_SBK:
    case AWEMAN_GET_SBK_INFO:
    case AWEMAN_LOAD_INSTRUMENT:
    case AWEMAN_GET_INSTRUMENT_INFO:
    case AWEMAN_LOAD_WAVE:
      return reinterpret_cast<ManagerText*>(param2);
    default:
      return nullptr;
  }
}

// Messages whose text goes to the manager. For the others the buffer is there to receive an answer
// and may hold anything before the call, so it is not copied.
bool PassesText(std::uint16_t message) {
  return message == AWEMAN_SET_SYNTH_PATH || message == AWEMAN_LOAD_SBK || message == AWEMAN_LOAD_INSTRUMENT ||
         message == AWEMAN_LOAD_WAVE;
}

FakeAwemanCall Record(AweManHandle handle, std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) {
  FakeAwemanCall call{};
  call.handle = handle;
  call.message = message;
  call.param1 = param1;
  call.param2 = param2;
  // Copied by value, since the caller's record need not exist any more when a test looks at the
  // call.
  if (PassesParams(message)) call.params = *reinterpret_cast<const ManagerParams*>(param1);
  if (const ManagerText* text = TextRecord(message, param1, param2)) {
    call.text_size = text->size;
    call.text_pointer = reinterpret_cast<std::uintptr_t>(text->text);
    call.text_source = text->source;
    call.text_index = text->index;
    if (PassesText(message) && text->text != nullptr) {
      const std::uint8_t* begin = text->text;
      // Stops at the first zero or one byte short of the array. The call was zero-initialised, so
      // the copy stays terminated either way.
      std::copy(begin, std::find(begin, begin + sizeof call.text - 1, 0), call.text);
    }
  }
  return call;
}

void WriteText(ManagerText& record, const std::string& text) {
  // With a size of 0 there is no room even for the terminating zero, and size - 1 would be no
  // usable limit.
  if (record.size == 0 || record.text == nullptr) return;
  // Longer text is cut to fit: "Strings" into a size of 4 leaves "Str" and a zero, with a returned
  // length of 4. With room enough the returned length is 8, as it counts the zero.
  const std::size_t length = std::min<std::size_t>(text.size(), record.size - 1);
  std::memcpy(record.text, text.data(), length);
  record.text[length] = 0;
  record.returned_length = static_cast<std::uint32_t>(length + 1);
}

// What the manager does besides answering: the values it writes back.
void Answer(Script& script, std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2) {
  switch (message) {
    case AWEMAN_OPEN:
      *reinterpret_cast<AweManHandle*>(param1) = script.handle;
      break;
    case AWEMAN_GET_VERSION:
      if (script.major != 0 || script.minor != 0) {
        *reinterpret_cast<std::uint16_t*>(param1) = script.major;
        *reinterpret_cast<std::uint16_t*>(param2) = script.minor;
      }
      break;
    case AWEMAN_GET_DRAM_INFO:
      if (script.total_words != 0) {
        *reinterpret_cast<std::int32_t*>(param1) = script.total_words;
        *reinterpret_cast<std::int32_t*>(param2) = script.free_words;
      }
      break;
    case AWEMAN_GET_EFFECTS:
      *reinterpret_cast<ManagerParams*>(param1) = script.effects;
      break;
    case AWEMAN_GET_SYNTH_BANK:
      reinterpret_cast<ManagerText*>(param1)->index = script.emulation;
      break;
    default:
      break;
  }
  // Applies to whichever message has both a scripted text and a text record; a text set for
  // another message has no effect.
  if (const auto text = script.texts.find(message); text != script.texts.end()) {
    if (ManagerText* record = TextRecord(message, param1, param2)) WriteText(*record, text->second);
  }
}

}  // namespace

FAKE_EXPORT AweManResult AWEManager(AweManHandle handle, std::uint16_t message, std::uintptr_t param1,
                                     std::uintptr_t param2) {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  // Answered before anything is recorded, so the last recorded call is still the one the reason is
  // about, and no queued result is used up.
  if (message == AWEMAN_GET_LAST_ERROR) {
    ++state.reason_asks;
    if (param1 == 0) return AWEMAN_ERR_BAD_PARAMETER;
    // After a success the text is empty, even if a reason has been scripted.
    WriteText(*reinterpret_cast<ManagerText*>(param1), state.last_failed ? state.script.reason : std::string());
    return AWEMAN_OK;
  }
  // Recorded before the answer is written, so the call shows what the caller passed in and not
  // what it got back.
  state.calls.push_back(Record(handle, message, param1, param2));
  if (message == AWEMAN_SEND_MIDI && !state.open) ++state.sends_while_closed;
  // Values are written back even when the queued result is a failure, so a test can check that the
  // bridge ignores them.
  Answer(state.script, message, param1, param2);
  std::int32_t result = AWEMAN_OK;
  if (auto& queued = state.script.results[message]; !queued.empty()) {
    result = queued.front();
    queued.pop_front();
  }
  // As the manager keeps no reason for short MIDI messages.
  if (message != AWEMAN_SEND_MIDI) state.last_failed = result != AWEMAN_OK;
  // Only a successful open counts, while a close takes effect whatever its result.
  if (message == AWEMAN_OPEN && result == AWEMAN_OK) state.open = true;
  if (message == AWEMAN_CLOSE) state.open = false;
  return result;
}

namespace {

template <typename Change>
void WithState(Change change) {
  // The change runs with the mutex held. It must not call the manager or another control function,
  // as std::mutex cannot be locked twice by one thread.
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  change(state);
}

// Lambdas without captures convert to plain function pointers, so the table can be used through a
// C header. Its entries have to stay in the order of the struct's members.
const FakeAwemanControl kControl{
    .reset =
        [] {
          WithState([](State& s) {
            // Replaces the whole script, so a field added to Script is reset without further work;
            // one added to State needs its own line here.
            s.script = Script{};
            s.calls.clear();
            s.sends_while_closed = 0;
            s.last_failed = false;
            s.reason_asks = 0;
          });
        },
    .queue_result = [](std::uint16_t message,
                       std::int32_t result) { WithState([&](State& s) { s.script.results[message].push_back(result); }); },
    .set_handle = [](AweManHandle handle) { WithState([&](State& s) { s.script.handle = handle; }); },
    .set_version =
        [](std::uint16_t major, std::uint16_t minor) {
          WithState([&](State& s) {
            s.script.major = major;
            s.script.minor = minor;
          });
        },
    .set_dram =
        [](std::int32_t total, std::int32_t free_words) {
          WithState([&](State& s) {
            s.script.total_words = total;
            s.script.free_words = free_words;
          });
        },
    .set_effects = [](const ManagerParams* params) { WithState([&](State& s) { s.script.effects = *params; }); },
    .set_text = [](std::uint16_t message,
                   const char* text) { WithState([&](State& s) { s.script.texts[message] = text; }); },
    .set_emulation = [](std::uint16_t index) { WithState([&](State& s) { s.script.emulation = index; }); },
    .call_count =
        [] {
          // Copied out under the lock. Another thread may add calls before the test asks for one
          // by index, so the count is a lower bound while notes are being sent.
          std::size_t count = 0;
          WithState([&](State& s) { count = s.calls.size(); });
          return count;
        },
    .call =
        [](std::size_t index) {
          // An index past the end gives back this zeroed call instead of failing.
          FakeAwemanCall call{};
          WithState([&](State& s) {
            if (index < s.calls.size()) call = s.calls[index];
          });
          return call;
        },
    .sends_while_closed =
        [] {
          std::size_t count = 0;
          WithState([&](State& s) { count = s.sends_while_closed; });
          return count;
        },
    .set_reason = [](const char* reason) { WithState([&](State& s) { s.script.reason = reason; }); },
    .reason_asks =
        [] {
          std::size_t count = 0;
          WithState([&](State& s) { count = s.reason_asks; });
          return count;
        },
};

}  // namespace

// The table has static storage, so the pointer holds for as long as the library stays loaded.
FAKE_EXPORT const FakeAwemanControl* FakeAwemanControl_Get(void) { return &kControl; }
