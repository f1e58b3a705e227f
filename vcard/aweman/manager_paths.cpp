#include "vcard/aweman/manager_paths.hpp"

#include <filesystem>
#include <string>

#include "platform/fs/dos_path.hpp"
#include "platform/text/cp1252.hpp"
#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::aweman {

bool PassesPath(std::uint16_t message) {
  return message == AWEMAN_LOAD_SBK || message == AWEMAN_LOAD_INSTRUMENT || message == AWEMAN_SET_SYNTH_PATH ||
         message == AWEMAN_LOAD_WAVE;
}

bool ReturnsPath(std::uint16_t message) {
  return message == AWEMAN_GET_SYNTH_PATH || message == AWEMAN_GET_WAVE_INFO;
}

AweManResult PrepareForCard(protocol::ManagerRequest& request) {
  if (!request.text) return AWEMAN_OK;
  protocol::ManagerTextIn& text = *request.text;
  if (ReturnsPath(request.message)) {
    // The card's native path may be longer than its DOS form: the caller's
    // room is applied to the DOS form, when the answer is written back.
    text.size = protocol::MaxTextBytes + 1;
    return AWEMAN_OK;
  }
  if (!PassesPath(request.message)) return AWEMAN_OK;
  std::string native;
  try {
    native = fs::ToNative(text.text).string();
  } catch (const fs::PathError&) {
    return AWEMAN_ERR_FILE;
  }
  // Cut by the wire, it would name another file.
  if (native.size() > protocol::MaxTextBytes) return AWEMAN_ERR_BAD_PARAMETER;
  text.text = std::move(native);
  text.size = static_cast<std::uint32_t>(text.text.size() + 1);
  return AWEMAN_OK;
}

void PrepareForCaller(std::uint16_t message, protocol::ManagerAnswer& answer) {
  if (!ReturnsPath(message) || answer.result != AWEMAN_OK || !answer.text) return;
  std::string& path = answer.text->text;
  // Only what the card stores for a file is turned; anything else (no
  // file: an empty text) is passed on as it is.
  if (path.empty() || path.front() != '/') return;
  try {
    path = fs::ToDos(std::filesystem::path(path));
  } catch (const fs::PathError&) {
    // No DOS form: the native path still tells the user which file it is.
  }
}

std::string ReasonForCaller(std::string_view reason, std::string_view native, std::string_view dos) {
  std::string text;
  for (std::size_t at = 0; at < reason.size();) {
    const std::size_t found = native.empty() ? std::string_view::npos : reason.find(native, at);
    if (found == std::string_view::npos) {
      text += text::Utf8ToCp1252Lossy(reason.substr(at));
      break;
    }
    text += text::Utf8ToCp1252Lossy(reason.substr(at, found - at));
    text += dos;  // Windows-1252 already
    at = found + native.size();
  }
  return text;
}

}  // namespace vantel::vcard::aweman
