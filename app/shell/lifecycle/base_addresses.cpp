/*
 * Settles the two base addresses by walking a list of sources until one yields a usable
 * hexadecimal number. DiscoverBaseAddresses reads the settings, leaves the choice to
 * PlanBaseAddresses, then reports and stores what had to be assumed and writes both results for
 * the driver. The port and the chip base are searched independently, so they can come from
 * different sources. ReadSystemAddressSources gathers the environment and card values, which enter
 * the discovery as a parameter.
 */
#include "app/shell/lifecycle/base_addresses.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/io/port_io.hpp"

namespace vantel::lifecycle {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void ShowError(dialogs::MessageBoxService& messages, std::string_view text) {
  dialogs::Message message;
  message.text = std::string(text);
  message.kind = dialogs::MessageKind::Error;
  messages.Show(message);
}

// A write that fails is told to the user; the addresses found stay valid.
template <typename Write>
void TryWrite(dialogs::MessageBoxService& messages, Write&& write) {
  // Only SettingsError is caught; any other exception leaves the discovery.
  try {
    write();
  } catch (const settings::SettingsError& error) {
    ShowError(messages, error.what());
  }
}

}  // namespace

std::optional<std::uint16_t> ParseHexAddress(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
    // Checked at each digit, so value is at most 0xFFFF before the next multiplication and cannot
    // wrap. "10000" is refused at its fifth digit, while "00220" passes because leading zeros add
    // nothing.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::string HexAddressText(std::uint16_t address) {
  // Sixteen bits need at most four digits and the terminator; %03X pads short values but does not
  // cut longer ones.
  char text[8];
  std::snprintf(text, sizeof text, "%03X", static_cast<unsigned>(address));
  return text;
}

SystemAddressSources ReadSystemAddressSources(io::PortIo* card_ports) {
  SystemAddressSources sources;
  if (const char* blaster = std::getenv(kBlasterVariable)) sources.blaster = blaster;
  if (card_ports == nullptr) return sources;
  try {
    if (const auto reported = card_ports->CardAddresses()) {
      sources.card_reported = BaseAddresses{reported->sb_port, reported->emu_base};
    }
  } catch (const io::PortIoError&) {
    // A card that cannot be asked: the other sources decide.
  }
  return sources;
}

// Takes one blank-separated field per round and cuts it off the front. For "A220 I5 E620" the A
// field gives 0x220, I5 falls to the default case and the E field gives 0x620.
BlasterAddresses ParseBlaster(std::string_view text) {
  BlasterAddresses found;
  while (!text.empty()) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    // Skips a lone letter and the empty field that trailing blanks leave; front() and substr(1)
    // below need a character.
    if (field.size() < 2) continue;
    const auto value = ParseHexAddress(field.substr(1));
    switch (field.front()) {
      case 'A':
      case 'a':
        // The first usable field wins: in "A22G A240" the first A leaves the optional empty, so
        // 0x240 is taken.
        if (!found.sb_port) found.sb_port = value;
        break;
      case 'E':
      case 'e':
        if (!found.emu_base) found.emu_base = value;
        break;
      default: break;
    }
  }
  return found;
}

BaseAddressPlan PlanBaseAddresses(std::string_view vantel_sb_port, std::string_view system_port,
                                  std::string_view vantel_emu_base, const SystemAddressSources& sources) {
  const BlasterAddresses blaster = ParseBlaster(sources.blaster);
  const auto& card = sources.card_reported;
  BaseAddressPlan plan;
  // With "24x" in the program's own key and "240" in the system's, the first parse fails and the
  // port becomes 0x240.
  if (const auto port = ParseHexAddress(vantel_sb_port)) {
    plan.addresses.sb_port = *port;
  } else if (const auto system = ParseHexAddress(system_port)) {
    plan.addresses.sb_port = *system;
  } else if (blaster.sb_port) {
    plan.addresses.sb_port = *blaster.sb_port;
  } else if (card) {
    plan.addresses.sb_port = card->sb_port;
  } else {
    // The constant is valid hexadecimal, so the optional holds a value. The flag is what makes
    // DiscoverBaseAddresses show the message and store the text.
    plan.addresses.sb_port = *ParseHexAddress(kAssumedSbPortText);
    plan.sb_port_assumed = true;
  }
  if (const auto base = ParseHexAddress(vantel_emu_base)) {
    plan.addresses.emu_base = *base;
  } else if (blaster.emu_base) {
    plan.addresses.emu_base = *blaster.emu_base;
  } else if (card) {
    plan.addresses.emu_base = card->emu_base;
  } else {
    plan.addresses.emu_base = *ParseHexAddress(kAssumedEmuBaseText);
    plan.emu_base_assumed = true;
  }
  return plan;
}

BaseAddresses DiscoverBaseAddresses(settings::SettingsFile& program, const settings::SettingsFile& system,
                                    settings::SettingsFile& portula, dialogs::MessageBoxService& messages,
                                    const SystemAddressSources& sources) {
  namespace general = settings::general;
  const std::string vantel_sb_port = program.Read(general::kSection, general::kSBPort);
  // SYSTEM.INI is asked only when VANTEL.INI has no usable address.
  const std::string system_port = ParseHexAddress(vantel_sb_port)
                                      ? std::string()
                                      : system.Read(settings::sndblst_drv::kSection, settings::sndblst_drv::kPort);
  const std::string vantel_emu_base = program.Read(general::kSection, general::kEmuBase);
  const BaseAddressPlan plan = PlanBaseAddresses(vantel_sb_port, system_port, vantel_emu_base, sources);

  if (plan.sb_port_assumed) {
    ShowError(messages, kSbPortMissingMessage);
    TryWrite(messages, [&] { program.WriteText(general::kSection, general::kSBPort.name, kAssumedSbPortText); });
  }
  if (plan.emu_base_assumed) {
    ShowError(messages, kEmuBaseMissingMessage);
    TryWrite(messages, [&] { program.WriteText(general::kSection, general::kEmuBase.name, kAssumedEmuBaseText); });
  }
  // Both writes share one TryWrite: if the first throws, the second is skipped and one message
  // appears.
  TryWrite(messages, [&] {
    portula.WriteText(settings::ports::kSection, settings::ports::kSBPort.name,
                      HexAddressText(plan.addresses.sb_port));
    portula.WriteText(settings::ports::kSection, settings::ports::kEmuBase.name,
                      HexAddressText(plan.addresses.emu_base));
  });
  return plan.addresses;
}

}  // namespace vantel::lifecycle
