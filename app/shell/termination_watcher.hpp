#pragma once

// SIGINT, SIGTERM and SIGHUP end the program the way closing its window
// does, so the whole shutdown runs and no setting is lost. The handler only
// writes a byte into a pipe; the Qt event loop then asks the program to
// close. A second signal of the same kind ends the program at once (the
// handler is reset after the first), for a shutdown that hangs.

#include <QObject>

#include "app/shell/wake_pipe.hpp"

namespace vantel::shell {

class TerminationWatcher final : public QObject {
  Q_OBJECT

 public:
  // One per process: installs the handlers; the destructor puts the
  // previous handlers back.
  explicit TerminationWatcher(QObject* parent = nullptr);
  ~TerminationWatcher() override;
  TerminationWatcher(const TerminationWatcher&) = delete;
  TerminationWatcher& operator=(const TerminationWatcher&) = delete;

 signals:
  void TerminationRequested(int signal_number);

 private:
  WakePipe pipe_;
};

}  // namespace vantel::shell
