/*
 * Joins a registered message window to the Qt event loop: Wake writes to the pipe, and the pipe's
 * Woken signal pumps the handle. Messages sent or delivered go on to the two handlers, either of
 * which may be empty.
 */
#include "app/shell/window_sink.hpp"

namespace vantel::shell {

QtWindowSink::QtWindowSink(SendHandler on_send, DeliverHandler on_deliver, QObject* parent)
    : QObject(parent), on_send_(std::move(on_send)), on_deliver_(std::move(on_deliver)) {
  handle_ = win::RegisterWindow(*this);
  connect(&pipe_, &WakePipe::Woken, this, [this] { win::Pump(handle_); });
}

QtWindowSink::~QtWindowSink() { win::UnregisterWindow(handle_); }

std::int32_t QtWindowSink::Send(const win::Message& message) { return on_send_ ? on_send_(message) : 0; }

void QtWindowSink::Deliver(const win::Message& message) {
  if (on_deliver_) on_deliver_(message);
}

}  // namespace vantel::shell
