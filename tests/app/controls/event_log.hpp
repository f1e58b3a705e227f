#pragma once
// Records the events of a control as short strings in the order they come,
// so a test can compare whole sequences ("change 5", "display 5").

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantel::controls::testing {

struct EventLog {
  std::vector<std::string> events;

  void Add(const std::string& event) { events.push_back(event); }
  void Add(const std::string& event, long long value) { Add(event + " " + std::to_string(value)); }
  // The events since the last call.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
};

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 2000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace vantel::controls::testing
