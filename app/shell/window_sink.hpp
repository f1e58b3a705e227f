#pragma once

// A window of the program as the platform's window messages see it: a
// handle the engine posts and sends to. Posted messages (MIDI input events)
// and messages sent from other threads (keys from the keyboard hook) are
// delivered on the Qt thread, in the Qt event loop, in the order they came.

#include <QObject>
#include <functional>

#include "app/shell/wake_pipe.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::shell {

class QtWindowSink final : public QObject, public win::MessageSink {
  Q_OBJECT

 public:
  using SendHandler = std::function<std::int32_t(const win::Message&)>;
  using DeliverHandler = std::function<void(const win::Message&)>;

  // Registers the window on the calling thread (the Qt thread).
  QtWindowSink(SendHandler on_send, DeliverHandler on_deliver, QObject* parent = nullptr);
  ~QtWindowSink() override;  // unregisters
  QtWindowSink(const QtWindowSink&) = delete;
  QtWindowSink& operator=(const QtWindowSink&) = delete;

  // The window's handle; 0 when no handle was free.
  win::Handle Handle() const { return handle_; }

  void Wake() override { pipe_.Wake(); }
  std::int32_t Send(const win::Message& message) override;
  void Deliver(const win::Message& message) override;

 private:
  SendHandler on_send_;
  DeliverHandler on_deliver_;
  WakePipe pipe_;
  win::Handle handle_ = 0;
};

}  // namespace vantel::shell
