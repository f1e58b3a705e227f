/*
 * Turns a one-byte write, possible from a signal handler or another thread, into a Qt signal. The
 * write end feeds the pipe, a notifier watches the read end, and Drain empties it and emits what
 * has gathered as one batch.
 */
#include "app/shell/wake_pipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantel::shell {

WakePipe::WakePipe(QObject* parent) : QObject(parent) {
  int descriptors[2];
  // On failure both descriptors stay -1 and there is no notifier, so IsValid is false and Wake
  // does nothing.
  if (::pipe2(descriptors, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_fd_ = descriptors[0];
  write_fd_ = descriptors[1];
  notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &WakePipe::Drain);
}

WakePipe::~WakePipe() {
  // The notifier goes first, so that Qt is not left watching a descriptor number that has been
  // closed.
  notifier_.reset();
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
}

void WakePipe::WakeDescriptor(int descriptor, std::uint8_t byte) noexcept {
  if (descriptor < 0) return;
  const int saved = errno;  // a signal handler must leave errno as it found it
  [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
  errno = saved;
}

void WakePipe::Drain() {
  QByteArray bytes;
  char buffer[256];
  for (;;) {
    const ssize_t count = ::read(read_fd_, buffer, sizeof buffer);
    if (count > 0) {
      bytes.append(buffer, static_cast<qsizetype>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // An empty pipe (EAGAIN), end of file or another error ends the batch; bytes already read are
    // still emitted.
    break;
  }
  if (!bytes.isEmpty()) emit Woken(bytes);
}

}  // namespace vantel::shell
