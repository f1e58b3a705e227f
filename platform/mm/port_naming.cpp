/*
 * Splits full port names into client and port, and derives the product name and manufacturer id
 * from the two parts. ALSA names lose their trailing address first, then take the same first-colon
 * split as JACK names. Name matching ignores case, except the check for this library's own
 * clients, which is exact.
 */
#include "platform/mm/port_naming.hpp"

#include <algorithm>
#include <cctype>

#include "platform/mm/midi_header.hpp"

namespace vantel::mm {
namespace {

// std::tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
// hence the cast to unsigned char.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool ContainsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return Lower(a) == Lower(b); }) != text.end();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The cut text is as long as the prefix, so a match can only be at its start. An empty prefix
  // gives false, because the search then returns the end of an empty range.
  return text.size() >= prefix.size() && ContainsNoCase(text.substr(0, prefix.size()), prefix);
}

PortName SplitAtFirstColon(std::string_view full) {
  const size_t colon = full.find(':');
  if (colon == std::string_view::npos) return {std::string(full), std::string(full)};
  return {std::string(full.substr(0, colon)), std::string(full.substr(colon + 1))};
}

// " 128:0" at the end of an ALSA name: the client and port numbers.
std::string_view StripAlsaAddress(std::string_view full) {
  const size_t space = full.rfind(' ');
  if (space == std::string_view::npos) return full;
  const std::string_view address = full.substr(space + 1);
  const size_t colon = address.find(':');
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  // Only digits on both sides of the colon count as an address, so "Emu8000 Port 0" keeps its last
  // word.
  if (colon == std::string_view::npos || !digits(address.substr(0, colon)) ||
      !digits(address.substr(colon + 1))) {
    return full;
  }
  return full.substr(0, space);
}

}  // namespace

PortName SplitAlsaPortName(std::string_view full) {
  // Stripping has to come first: "Synth 128:0", with no other colon, would otherwise split into
  // "Synth 128" and "0".
  return SplitAtFirstColon(StripAlsaAddress(full));
}

PortName SplitJackPortName(std::string_view full) { return SplitAtFirstColon(full); }

std::string ProductNameFor(const PortName& name) {
  // The port's own name says it all when it starts like the client's
  // ("Emu8000 WaveTable" / "Emu8000 Port 0").
  const std::string_view client_word = std::string_view(name.client).substr(0, name.client.find(' '));
  // The empty test is needed since StartsWithNoCase is false for an empty prefix; without it an
  // empty client would give ":port".
  if (client_word.empty() || StartsWithNoCase(name.port, client_word)) return name.port;
  return name.client + ":" + name.port;
}

uint16_t ManufacturerFor(const PortName& name) {
  constexpr std::string_view kVirtualCard = "AWE32 MIDI Synth";
  if (ContainsNoCase(name.client, kVirtualCard) || ContainsNoCase(name.port, kVirtualCard) ||
      ContainsNoCase(name.client, "EMU8000")) {
    return kManufacturerCreative;
  }
  return 0;
}

bool IsLinkClient(std::string_view client) {
  // JACK makes duplicate client names unique as "vantel-mm-01".
  return client == kLinkClientName ||
         (client.starts_with(kLinkClientName) && client.size() > kLinkClientName.size() &&
          client[kLinkClientName.size()] == '-');
}

}  // namespace vantel::mm
