#pragma once
// What the bridge tests share: the scripted manager, reached through the same
// libaweman.so the bridge loads, and byte-string helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

}  // namespace vantel::bridge::testing
