#include "driver/message_actions.hpp"

#include <exception>
#include <utility>

#include "bridge/vsf_line.hpp"
#include "driver/driver_settings.hpp"
#include "platform/dialogs/message_box.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/io/port_io.hpp"
#include "platform/profile/profile_file.hpp"
#include "sysex/messages.hpp"

namespace vantel::driver {
namespace {

using sysex::MessageType;

// The manager is opened for each message that needs it and closed again, so
// the driver holds no manager handle between messages.
class ManagerSession {
 public:
  ManagerSession(bridge::ManagerBridge& manager, std::uint16_t owner)
      : manager_(manager), open_(manager.OPENAWEMAN()) {
    // The manager itself says nothing when it cannot be loaded or refuses to
    // open; without a word the message would seem to have been carried out.
    if (!open_) ShowDriverError("Cannot open AWEMAN.DLL!", owner);
  }
  ~ManagerSession() {
    if (open_) manager_.CLOSEAWEMAN();
  }
  ManagerSession(const ManagerSession&) = delete;
  ManagerSession& operator=(const ManagerSession&) = delete;

  explicit operator bool() const { return open_; }
  bool LastSucceeded() const { return manager_.AWEMANERROR() == AWEMAN_OK; }

 private:
  bridge::ManagerBridge& manager_;
  bool open_;
};

bridge::Text AsText(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void ShowDriverError(std::string text, std::uint16_t owner) {
  dialogs::Message message;
  message.text = std::move(text);
  message.caption = "Error";
  message.kind = dialogs::MessageKind::Error;
  message.buttons = dialogs::Buttons::Ok;
  message.owner = owner;
  dialogs::Current().Show(message);
}

SpecialActions::SpecialActions(card::Card& card, CardConnection& connection, bridge::ManagerBridge& manager,
                               OwnerWindow owner)
    : card_(card), connection_(connection), manager_(manager), owner_(std::move(owner)) {}

void SpecialActions::CarryOut(const sysex::SpecialMessage& message) {
  const auto type = static_cast<MessageType>(message.type);
  const bool uses_ports = type == MessageType::Reverb || type == MessageType::Chorus || type == MessageType::Mixer;
  for (int attempt = 1;; ++attempt) {
    try {
      Dispatch(message);
      return;
    } catch (const io::PortIoError& error) {
      // The backend lost the ports. A connection that broke since the last
      // message (the virtual card was restarted) gets one more try on a new
      // one; the effect blocks still hold the message, so nothing is lost.
      connection_.Disconnect();
      if (uses_ports && attempt == 1) continue;
      ShowError(std::string("Cannot reach the AWE32 card: ") + error.what());
      return;
    } catch (const bridge::ConversionError& error) {
      ShowError(error.what());  // a malformed line of a virtual SoundFont file
      return;
    } catch (const std::exception& error) {
      ShowError(error.what());
      return;
    }
  }
}

void SpecialActions::Dispatch(const sysex::SpecialMessage& message) {
  switch (static_cast<MessageType>(message.type)) {
    case MessageType::Reverb: Reverb(message.body); break;
    case MessageType::Chorus: Chorus(message.body); break;
    case MessageType::Mixer: Mixer(message.body); break;
    case MessageType::Emulation: Emulation(message.body); break;
    case MessageType::UserBank: UserBank(message.body); break;
    default: break;  // an unknown type letter is ignored
  }
}

void SpecialActions::Reverb(std::span<const std::uint8_t> body) {
  if (!PortsReady()) return;
  // A short body changes only the words it covers.
  sysex::UpdateReverbFromBody(body, card_.CurrentReverb);
  card_.ApplyReverb();
}

void SpecialActions::Chorus(std::span<const std::uint8_t> body) {
  if (!PortsReady()) return;
  sysex::ChorusBlock chorus{card_.CurrentChorus.words, card_.CurrentChorus.doublewords};
  sysex::UpdateChorusFromBody(body, chorus);
  card_.CurrentChorus.words = chorus.words;
  card_.CurrentChorus.doublewords = chorus.doublewords;
  card_.ApplyChorus();
}

void SpecialActions::Mixer(std::span<const std::uint8_t> body) {
  const auto mixer = sysex::DecodeMixerBody(body);
  if (!mixer || !PortsReady()) return;
  // Each setting out of its range is refused by the card code on its own;
  // the others still go out.
  card_.MixerSetLevel(card::MixerChannel::Master, mixer->master);
  card_.MixerSetLevel(card::MixerChannel::Treble, mixer->treble);
  card_.MixerSetLevel(card::MixerChannel::Bass, mixer->bass);
  card_.MixerSetLevel(card::MixerChannel::Voice, mixer->voice);
  card_.MixerSetLevel(card::MixerChannel::Midi, mixer->midi);
  card_.ApplyEqualizer(mixer->digital_bass, mixer->digital_treble);
  card_.MixerSetGain(mixer->gain);
}

void SpecialActions::Emulation(std::span<const std::uint8_t> body) {
  const auto emulation = sysex::DecodeEmulationBody(body);
  if (!emulation) return;
  ManagerSession manager(manager_, owner_());
  if (!manager) return;
  const std::int16_t current = manager_.GETSYNBANK();
  // When the manager could not say which emulation is active, the answer
  // means nothing; selecting is then the only way to be sure.
  if (manager.LastSucceeded() && current == *emulation) return;
  manager_.SELECTSYNBANK(*emulation);
  // After a failed selection (shown by the bridge) the card driver's
  // settings must go on naming the emulation that is really active.
  if (!manager.LastSucceeded()) return;
  WriteSetting([&] { WriteSynthesizer(*emulation); });
}

void SpecialActions::UserBank(std::span<const std::uint8_t> body) {
  const auto command = sysex::DecodeUserBankBody(body);
  if (!command) return;
  const std::int16_t bank = command->bank;
  const auto key = UserBankKey(bank);

  if (command->ClearsBank()) {
    ManagerSession manager(manager_, owner_());
    if (!manager) return;
    manager_.CLEARSBK(bank);
    if (key) WriteSetting([&] { WriteUserBankFile(*key, ""); });
    return;
  }

  const bool virtual_soundfont = command->NamesVirtualSoundFont();
  // The card driver records only SoundFont banks it can name by key.
  const bool recorded = key.has_value() && !virtual_soundfont;
  if (recorded && ReadUserBankFile(*key) == command->path) return;  // already loaded

  ManagerSession manager(manager_, owner_());
  if (!manager) return;
  if (virtual_soundfont) {
    manager_.LOADVSF(AsText(command->path));
  } else {
    manager_.LOADSBK(bank, AsText(command->path));
  }
  // Recorded only once the bank really holds the file: a key naming a file
  // that failed to load would make the same message look "already loaded"
  // the next time, and the bank would never be loaded.
  if (recorded && manager.LastSucceeded()) WriteSetting([&] { WriteUserBankFile(*key, command->path); });
}

bool SpecialActions::PortsReady() {
  const auto failure = connection_.Connect();
  if (!failure) return true;
  ShowError("Cannot reach the AWE32 card: " + *failure);
  return false;
}

void SpecialActions::WriteSetting(const std::function<void()>& write) {
  try {
    write();
  } catch (const profile::ProfileError& error) {
    ShowError(error.what());
  } catch (const fs::PathError& error) {
    ShowError(error.what());
  }
}

void SpecialActions::ShowError(std::string text) { ShowDriverError(std::move(text), owner_()); }

}  // namespace vantel::driver
