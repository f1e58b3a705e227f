/*
 * Turns the two untyped parameters of a manager call into a ManagerRequest and carries a
 * ManagerAnswer back through the same addresses. LayoutOf is the table behind both directions: it
 * tells for a message what each parameter holds and which way its text goes. A client takes the
 * layout, reads with ReadManagerCall, and after the answer calls WriteManagerAnswer with the same
 * layout and parameters, which writes through the addresses that the reading step checked for
 * null. On the card side CheckManagerRequest holds a received request against the same table, and
 * FitText cuts a text to the caller's room. Nothing is kept between calls.
 */
#include "vcard/protocol/manager_calls.hpp"

#include <algorithm>
#include <cstring>

#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::protocol {

// A message needs a row here before it can be read or accepted. For AWEMAN_LOAD_SBK, for example,
// param1 = 3 and param2 = the address of a ManagerText become number1 = 3 and a filled text, while
// number2 keeps its default.
std::optional<ManagerLayout> LayoutOf(std::uint16_t message) {
  using P = ParamUse;
  using T = TextUse;
  switch (message) {
    case AWEMAN_OPEN: return ManagerLayout{P::HandleOut, P::Unused, T::None};
    case AWEMAN_CLOSE: return ManagerLayout{P::Unused, P::Unused, T::None};
    case AWEMAN_GET_VERSION: return ManagerLayout{P::Word16Out, P::Word16Out, T::None};
    case AWEMAN_GET_DRAM_INFO: return ManagerLayout{P::Int32Out, P::Int32Out, T::None};
    case AWEMAN_SEND_MIDI: return ManagerLayout{P::Number, P::Unused, T::None};
    case AWEMAN_GET_EFFECTS:
    case AWEMAN_SET_EFFECTS:
    // One layout serves reading and setting: the caller's record is copied into the request even
    // for a get, and is overwritten whenever the answer holds params.
    case AWEMAN_SET_EFFECTS_EQ: return ManagerLayout{P::Params, P::Unused, T::None};
    case AWEMAN_GET_SYNTH_BANK: return ManagerLayout{P::Text, P::Unused, T::Out};
    case AWEMAN_SELECT_SYNTH_BANK: return ManagerLayout{P::Number, P::Unused, T::None};
    case AWEMAN_GET_SYNTH_PATH: return ManagerLayout{P::Text, P::Unused, T::Out};
    case AWEMAN_SET_SYNTH_PATH: return ManagerLayout{P::Text, P::Unused, T::In};
    case AWEMAN_LOAD_SBK: return ManagerLayout{P::Number, P::Text, T::In};
    case AWEMAN_GET_SBK_INFO: return ManagerLayout{P::Number, P::Text, T::Out};
    case AWEMAN_CLEAR_SBK: return ManagerLayout{P::Number, P::Unused, T::None};
    case AWEMAN_LOAD_INSTRUMENT: return ManagerLayout{P::Params, P::Text, T::In};
    case AWEMAN_GET_INSTRUMENT_INFO: return ManagerLayout{P::Params, P::Text, T::Out};
    case AWEMAN_CLEAR_INSTRUMENT: return ManagerLayout{P::Number, P::Number, T::None};
    case AWEMAN_LOAD_WAVE: return ManagerLayout{P::Number, P::Text, T::In};
    case AWEMAN_GET_WAVE_INFO: return ManagerLayout{P::Text, P::Unused, T::Out};
    case AWEMAN_GET_LAST_ERROR: return ManagerLayout{P::Text, P::Unused, T::Out};
    default: return std::nullopt;
  }
}

namespace {

template <typename T>
T* As(std::uintptr_t address) {
  // Nothing is checked here. The caller must have ruled out null and picked T from the parameter's
  // ParamUse.
  return reinterpret_cast<T*>(address);
}

// Reads one parameter into the request; false when it must be an address and is null.
bool ReadParam(ParamUse use, TextUse text_use, std::uintptr_t value, std::uint32_t& number, ManagerRequest& request) {
  switch (use) {
    case ParamUse::Unused: return true;
    case ParamUse::Number:
      // A parameter that carries a number only ever holds 32 bits.
      number = static_cast<std::uint32_t>(value);
      return true;
    case ParamUse::Params:
      if (value == 0) return false;
      request.params = *As<const ManagerParams>(value);
      return true;
    case ParamUse::Text: {
      if (value == 0) return false;
      const ManagerText& record = *As<const ManagerText>(value);
      // The text pointer is required for an Out text too, even when the record's size is 0.
      if (record.text == nullptr) return false;
      ManagerTextIn text;
      text.size = record.size;
      text.source = record.source;
      text.index = record.index;
      if (text_use == TextUse::In) {
        // The text ends at its zero, and never beyond the length the caller
        // gave: a text without its zero is read no further than that.
        const std::size_t limit = std::min<std::size_t>(record.size, MaxTextBytes);
        const auto* chars = reinterpret_cast<const char*>(record.text);
        // With a limit of 3, the characters ABCDE without a zero give ABC; with a limit of 8, AB
        // and a zero give AB.
        text.text.assign(chars, strnlen(chars, limit));
      }
      request.text = std::move(text);
      return true;
    }
    case ParamUse::Word16Out:
    case ParamUse::Int32Out:
    // Output variables are checked for null but not read, so the caller may leave them
    // uninitialised. WriteParam relies on this check.
    case ParamUse::HandleOut: return value != 0;
  }
  return false;
}

void WriteParam(ParamUse use, std::uintptr_t value, std::int32_t output, const ManagerAnswer& answer) {
  switch (use) {
    // The variable is 16 bits wide, so a wider write would hit its neighbour. The low half is
    // kept: 0x00010002 writes 2.
    case ParamUse::Word16Out: *As<std::uint16_t>(value) = static_cast<std::uint16_t>(output); break;
    case ParamUse::Int32Out: *As<std::int32_t>(value) = output; break;
    case ParamUse::Params:
      if (answer.params) *As<ManagerParams>(value) = *answer.params;
      break;
    case ParamUse::Text: {
      if (!answer.text) break;
      ManagerText& record = *As<ManagerText>(value);
      // The index is written before the room is looked at, so a caller with no room for text still
      // gets it.
      record.index = answer.text->index;
      if (record.size == 0 || record.text == nullptr) break;
      // A size of 0 has left already, as size - 1 would wrap around. With size 8 and a text of 11
      // characters, 7 are copied, the zero goes to position 7 and returned_length becomes 8,
      // counting the zero.
      const std::size_t length = std::min<std::size_t>(answer.text->text.size(), record.size - 1);
      std::memcpy(record.text, answer.text->text.data(), length);
      record.text[length] = 0;
      record.returned_length = static_cast<std::uint32_t>(length + 1);
      break;
    }
    case ParamUse::Unused:
    case ParamUse::Number:
    case ParamUse::HandleOut: break;
  }
}

}  // namespace

std::optional<ManagerRequest> ReadManagerCall(std::uint16_t message, const ManagerLayout& layout,
                                              std::uintptr_t param1, std::uintptr_t param2) {
  ManagerRequest request;
  request.message = message;
  if (!ReadParam(layout.param1, layout.text, param1, request.number1, request)) return std::nullopt;
  if (!ReadParam(layout.param2, layout.text, param2, request.number2, request)) return std::nullopt;
  return request;
}

void WriteManagerAnswer(const ManagerAnswer& answer, const ManagerLayout& layout, std::uintptr_t param1,
                        std::uintptr_t param2) {
  WriteParam(layout.param1, param1, answer.value1, answer);
  WriteParam(layout.param2, param2, answer.value2, answer);
}

AweManResult CheckManagerRequest(const ManagerRequest& request) {
  const std::optional<ManagerLayout> layout = LayoutOf(request.message);
  // Opening and closing belong to the client library's own connection, and
  // the reasons of its caller's failures to the caller's thread: they never
  // reach the card as messages.
  if (!layout || request.message == AWEMAN_OPEN || request.message == AWEMAN_CLOSE ||
      request.message == AWEMAN_GET_LAST_ERROR) {
    return AWEMAN_ERR_UNKNOWN_MESSAGE;
  }
  // Only absence is judged: numbers are not checked for range, and a record the message does not
  // need is let through.
  if (layout->UsesParams() && !request.params) return AWEMAN_ERR_BAD_PARAMETER;
  if (layout->text != TextUse::None && !request.text) return AWEMAN_ERR_BAD_PARAMETER;
  return AWEMAN_OK;
}

ManagerTextOut FitText(std::string text, std::uint32_t room, std::uint16_t index) {
  // Room counts the terminating zero: 8 keeps 7 characters, while 0 and 1 both give an empty text.
  // Zero is handled apart because 0 - 1 would wrap to a huge room.
  const std::size_t fits = room == 0 ? 0 : room - 1;
  if (text.size() > fits) text.resize(fits);
  return ManagerTextOut{index, std::move(text)};
}

}  // namespace vantel::vcard::protocol
