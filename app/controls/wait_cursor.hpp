#pragma once
// The hourglass over the whole application for as long as the object lives
// (nested ones stack, as Qt's override cursors do).

#include <QCursor>
#include <QGuiApplication>

namespace vantel::controls {

class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace vantel::controls
