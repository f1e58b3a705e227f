#pragma once

// A pipe that wakes the Qt event loop from places where nothing else may be
// done: a signal handler, or the MIDI input and timer threads posting window
// messages. Writing one byte is async-signal-safe, takes no lock and never
// waits (the write end does not block; a full pipe already means "wake").

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>

namespace vantel::shell {

class WakePipe : public QObject {
  Q_OBJECT

 public:
  explicit WakePipe(QObject* parent = nullptr);
  ~WakePipe() override;
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool IsValid() const { return read_fd_ >= 0; }
  int WriteDescriptor() const { return write_fd_; }

  // From any thread or a signal handler.
  void Wake(std::uint8_t byte = 0) const noexcept { WakeDescriptor(write_fd_, byte); }
  static void WakeDescriptor(int descriptor, std::uint8_t byte) noexcept;

 signals:
  // On the thread that owns the pipe, once per wake-up with the bytes read
  // since the last one (never empty).
  void Woken(const QByteArray& bytes);

 private:
  void Drain();

  int read_fd_ = -1;
  int write_fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantel::shell
