#pragma once
// The driver's entries called directly, as the multimedia layer would: the
// entries' driver object made anew for each test with a recording port model,
// the scripted manager (libaweman.so from tests/bridge, on
// $VANTEL_LIBRARY_PATH), message boxes captured, and a home folder of its own
// for PORTULA.INI and SBWIN.INI.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card.hpp"
#include "driver/exports_testing.hpp"
#include "driver/portula.h"
#include "platform/fs/dos_path.hpp"
#include "platform/io/recording_port_io.hpp"
#include "platform/mm/midi_header.hpp"
#include "platform/profile/profile_file.hpp"
#include "tests/bridge/test_support.hpp"

namespace vantel::driver::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// F0 "AWE32" type body F7.
inline Bytes Special(char type, const Bytes& body) {
  Bytes message(body.size() + 8);
  const Bytes header{0xF0, 'A', 'W', 'E', '3', '2', static_cast<std::uint8_t>(type)};
  std::copy(header.begin(), header.end(), message.begin());
  std::copy(body.begin(), body.end(), message.begin() + 7);
  message.back() = 0xF7;
  return message;
}

inline Bytes UserBankMessage(std::uint8_t bank, std::string_view path) {
  Bytes body(path.size() + 1, bank);
  std::copy(path.begin(), path.end(), body.begin() + 1);
  return Special('U', body);
}

// One long-message buffer and its header, kept together at a stable address.
struct LongBuffer {
  explicit LongBuffer(Bytes message) : bytes(std::move(message)) {
    header.data = bytes.data();
    header.buffer_length = static_cast<std::uint32_t>(bytes.size());
  }
  LongBuffer(const LongBuffer&) = delete;
  LongBuffer& operator=(const LongBuffer&) = delete;
  std::uintptr_t Address() { return reinterpret_cast<std::uintptr_t>(&header); }
  bool Done() const { return mm::HeaderIsDone(header); }

  Bytes bytes;
  mm::MidiHeader header;
};

// What a client's callback function was told.
struct Notification {
  std::uint16_t handle;
  std::uint16_t message;
  std::uintptr_t instance;
  std::uintptr_t param1;
  friend bool operator==(const Notification&, const Notification&) = default;
};

class Client {
 public:
  static void Callback(std::uint16_t handle, std::uint16_t message, std::uintptr_t instance,
                       std::uintptr_t param1, std::uintptr_t /*param2*/) {
    reinterpret_cast<Client*>(instance)->notifications.push_back({handle, message, instance, param1});
  }
  // MODM_OPEN for this client with a function callback.
  std::int32_t Open(std::uint16_t handle, std::uint32_t flags = mm::kCallbackFunction) {
    description.handle = handle;
    description.callback = reinterpret_cast<std::uintptr_t>(&Client::Callback);
    description.instance = Instance();
    return MODMESSAGE(0, MODM_OPEN, 0, reinterpret_cast<std::uintptr_t>(&description), flags);
  }
  std::uintptr_t Instance() { return reinterpret_cast<std::uintptr_t>(this); }

  mm::MidiOpenDesc description;
  std::vector<Notification> notifications;
};

// A folder of its own under the system's temporary folder; removed at the end.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "portula-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (const char* old = std::getenv("VANTEL_HOME")) old_ = old;
    ::setenv("VANTEL_HOME", path_.c_str(), 1);
    fs::SetDrives(fs::DriveMap::FromEnvironment());
  }
  ~TemporaryHome() {
    if (old_) {
      ::setenv("VANTEL_HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("VANTEL_HOME");
    }
    fs::SetDrives(fs::DriveMap::FromEnvironment());
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // A settings file of the Windows directory C:\WINDOWS\.
  std::filesystem::path SettingsFile(std::string_view name) const { return path_ / "WINDOWS" / name; }
  std::optional<std::string> Setting(std::string_view file, std::string_view section, std::string_view key) const {
    return profile::ProfileFile(SettingsFile(file)).Read(section, key);
  }
  void WriteFile(const std::filesystem::path& relative, std::string_view contents) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
  }

 private:
  std::filesystem::path path_;
  std::optional<std::string> old_;
};

// What the driver gets from its backend factory: a way to the fixture's own
// recording model, which so outlives the driver's connections.
class ForwardingPortIo final : public io::PortIo {
 public:
  explicit ForwardingPortIo(io::PortIo& target) : target_(target) {}

 protected:
  std::uint8_t Read8(std::uint16_t port) override { return target_.In8(port); }
  std::uint16_t Read16(std::uint16_t port) override { return target_.In16(port); }
  void Write8(std::uint16_t port, std::uint8_t value) override { target_.Out8(port, value); }
  void Write16(std::uint16_t port, std::uint16_t value) override { target_.Out16(port, value); }
  void SectionBegins() override { target_.DisableInterrupts(); }
  void SectionEnds() override { target_.EnableInterrupts(); }

 private:
  io::PortIo& target_;
};

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.Loaded()) << "the scripted libaweman.so is not on $VANTEL_LIBRARY_PATH";
    manager_->reset();
    Restart();
  }
  void TearDown() override { UnloadDriver(); }

  // The driver as just loaded, reaching the card through the recording
  // model, or through the backends `open_ports` makes.
  void Restart(std::string manager_library = AWEMAN_LIBRARY_NAME, io::PortIoFactory open_ports = {}) {
    if (!open_ports) {
      open_ports = [this] { return std::make_unique<ForwardingPortIo>(ports_); };
    }
    RestartDriver({std::move(open_ports), std::move(manager_library)});
    ports_.ClearLog();
  }

  std::int32_t Long(LongBuffer& buffer) { return MODMESSAGE(0, MODM_LONGDATA, 0, buffer.Address(), sizeof buffer.header); }
  std::int32_t Long(Bytes message) {
    LongBuffer buffer(std::move(message));
    const std::int32_t result = Long(buffer);
    EXPECT_TRUE(buffer.Done()) << "every long message is completed";
    return result;
  }

  std::vector<io::PortAccess> PortLog() const { return ports_.Log(); }

  std::vector<std::uint16_t> ManagerMessages() const {
    std::vector<std::uint16_t> messages;
    for (const FakeAwemanCall& call : manager_.Calls()) messages.push_back(call.message);
    return messages;
  }

  TemporaryHome home_;
  bridge::testing::FakeManager manager_;
  bridge::testing::ScriptedBoxes boxes_;
  io::RecordingPortIo ports_;
};

// The accesses a card of the same state makes for an operation, on a port
// model of its own.
template <typename Operation>
std::vector<io::PortAccess> ReferenceAccesses(Operation operation) {
  io::RecordingPortIo ports;
  card::Card card(ports);
  operation(card);
  return ports.Log();
}

}  // namespace vantel::driver::testing
