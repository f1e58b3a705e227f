#pragma once
// The scripted libaweman.so of the bridge tests, reached through the same
// loaded library the bridge uses, so its script and its record of calls are
// the ones the bridge talks to.

#include <cstdint>
#include <vector>

#include "bridge/aweman_abi.h"
#include "platform/module/module.hpp"
#include "tests/bridge/fake_aweman.h"

namespace vantel::shell::testing {

class ScriptedManager {
 public:
  ScriptedManager() : library_(module::Library::Load(AWEMAN_LIBRARY_NAME)) {
    if (auto* get = library_.EntryAs<const FakeAwemanControl*()>("FakeAwemanControl_Get")) control_ = get();
    if (control_ != nullptr) control_->reset();
  }
  bool Loaded() const { return control_ != nullptr; }
  const FakeAwemanControl* operator->() const { return control_; }

  // Every call so far, or those since a Mark().
  std::vector<FakeAwemanCall> Calls() const { return CallsSince(0); }
  std::size_t Mark() const { return control_->call_count(); }
  std::vector<FakeAwemanCall> CallsSince(std::size_t mark) const {
    std::vector<FakeAwemanCall> calls;
    for (std::size_t i = mark; i < control_->call_count(); ++i) calls.push_back(control_->call(i));
    return calls;
  }
  // The calls of one message.
  std::vector<FakeAwemanCall> Calls(std::uint16_t message) const {
    std::vector<FakeAwemanCall> calls;
    for (const FakeAwemanCall& call : Calls()) {
      if (call.message == message) calls.push_back(call);
    }
    return calls;
  }
  std::size_t Count(std::uint16_t message) const { return Calls(message).size(); }
  // The short messages handed to the manager, in order.
  std::vector<std::uint32_t> Sent() const {
    std::vector<std::uint32_t> sent;
    for (const FakeAwemanCall& call : Calls(AWEMAN_SEND_MIDI)) sent.push_back(std::uint32_t(call.param1));
    return sent;
  }

 private:
  module::Library library_;
  const FakeAwemanControl* control_ = nullptr;
};

}  // namespace vantel::shell::testing
