#pragma once
// A registered window (platform/win) that keeps what was posted to it.

#include <cstdint>
#include <vector>

#include "platform/win/window_messages.hpp"

namespace vantel::engine::testing {

class WindowRecorder final : public win::MessageSink {
 public:
  WindowRecorder() : handle_(win::RegisterWindow(*this)) {}
  ~WindowRecorder() override { win::UnregisterWindow(handle_); }
  WindowRecorder(const WindowRecorder&) = delete;
  WindowRecorder& operator=(const WindowRecorder&) = delete;

  std::uint16_t Handle() const { return handle_; }
  // Delivers what was posted so far and returns all delivered messages.
  const std::vector<win::Message>& Pump() {
    win::Pump(handle_);
    return delivered_;
  }

  void Wake() override {}
  std::int32_t Send(const win::Message&) override { return 0; }
  void Deliver(const win::Message& message) override { delivered_.push_back(message); }

 private:
  std::uint16_t handle_;
  std::vector<win::Message> delivered_;
};

}  // namespace vantel::engine::testing
