#pragma once
// What the bridge tests share: the scripted manager, reached through the same
// libaweman.so the bridge loads, and byte-string helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/manager_bridge.hpp"
#include "platform/dialogs/message_box.hpp"
#include "platform/module/module.hpp"
#include "tests/bridge/fake_aweman.h"

namespace vantel::bridge::testing {

// Holds its own reference to the scripted manager library, so its script and
// record outlive the bridge's loading and unloading.
class FakeManager {
 public:
  FakeManager() : library_(module::Library::Load(AWEMAN_LIBRARY_NAME)) {
    if (auto* get = library_.EntryAs<const FakeAwemanControl*()>("FakeAwemanControl_Get")) control_ = get();
  }
  bool Loaded() const { return control_ != nullptr; }
  const FakeAwemanControl* operator->() const { return control_; }

  std::vector<FakeAwemanCall> Calls() const {
    std::vector<FakeAwemanCall> calls;
    for (std::size_t i = 0; i < control_->call_count(); ++i) calls.push_back(control_->call(i));
    return calls;
  }
  std::vector<FakeAwemanCall> CallsOf(std::uint16_t message) const {
    std::vector<FakeAwemanCall> calls;
    for (const FakeAwemanCall& call : Calls())
      if (call.message == message) calls.push_back(call);
    return calls;
  }
  FakeAwemanCall Last() const { return control_->call(control_->call_count() - 1); }

 private:
  module::Library library_;
  const FakeAwemanControl* control_ = nullptr;
};

inline Text Bytes(std::string_view text) {
  return Text(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A length-prefixed string, as the C exports take them.
inline std::vector<std::uint8_t> Prefixed(std::string_view text) {
  // Sized first: GCC 12 with -fsanitize=thread warns falsely on an insert
  // behind a one-byte vector.
  std::vector<std::uint8_t> bytes(text.size() + 1);
  bytes[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + 1);
  return bytes;
}

using ResultBuffer = std::array<std::uint8_t, 256>;

inline std::string Unprefixed(const ResultBuffer& buffer) {
  return std::string(buffer.begin() + 1, buffer.begin() + 1 + buffer[0]);
}

inline std::uintptr_t AddressOf(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Installs a scripted message box for the test's duration.
class ScriptedBoxes {
 public:
  ScriptedBoxes() { dialogs::SetCurrent(&boxes_); }
  ~ScriptedBoxes() { dialogs::SetCurrent(nullptr); }
  ScriptedBoxes(const ScriptedBoxes&) = delete;
  ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;
  const std::vector<dialogs::Message>& Shown() const { return boxes_.Shown(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : boxes_.Shown()) texts.push_back(message.text);
    return texts;
  }
  void Clear() { boxes_.Clear(); }

 private:
  dialogs::ScriptedMessageBox boxes_;
};

// The common frame: a fresh scripted manager, message boxes captured, and a
// bridge object of the test's own.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.Loaded()) << "the scripted libaweman.so is not on $VANTEL_LIBRARY_PATH";
    manager_->reset();
  }
  void Open() {
    ASSERT_TRUE(bridge_.OPENAWEMAN());
    boxes_.Clear();
  }

  FakeManager manager_;
  ScriptedBoxes boxes_;
  ManagerBridge bridge_;
};

// Calls `send` on a thread of its own as fast as it can until destroyed, as
// the MIDI input callback and the effect timer send notes while window code
// loads; running once construction returns.
class Flood {
 public:
  explicit Flood(std::function<void()> send)
      : thread_([this, send = std::move(send)] {
          while (!stop_.load()) {
            send();
            sent_.fetch_add(1);
          }
        }) {
    while (sent_.load() == 0) std::this_thread::yield();
  }
  ~Flood() {
    stop_.store(true);
    thread_.join();
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  long Sent() const { return sent_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

// Enough failing loads that a send landing between a load and the look at
// its result cannot go unnoticed (a last result shared by all threads is
// overwritten in some tens of them).
inline constexpr int kLoadsUnderFlood = 20000;

struct FloodedLoads {
  int not_seen_failing = 0;  // loads whose result, looked at afterwards, was not the failure
  int boxes = 0;             // messages shown
};

// Runs `load_and_look` kLoadsUnderFlood times, the manager failing each
// `message` with `failure`; it returns what AWEMANERROR said after the load.
// The manager's record and the boxes are emptied on the way, so a long
// flood does not pile them up.
inline FloodedLoads LoadUnderFlood(FakeManager& manager, ScriptedBoxes& boxes, std::uint16_t message,
                                   AweManResult failure, const std::function<AweManResult()>& load_and_look) {
  FloodedLoads loads;
  for (int load = 0; load < kLoadsUnderFlood; ++load) {
    if (load % 1000 == 0) {
      manager->reset();
      loads.boxes += static_cast<int>(boxes.Shown().size());
      boxes.Clear();
    }
    manager->queue_result(message, failure);
    if (load_and_look() != failure) ++loads.not_seen_failing;
  }
  loads.boxes += static_cast<int>(boxes.Shown().size());
  return loads;
}

}  // namespace vantel::bridge::testing
