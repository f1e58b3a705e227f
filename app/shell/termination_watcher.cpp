/*
 * Carries a termination signal out of signal context: the handler writes the signal's number as
 * one byte to a wake pipe, and the pipe's Woken signal turns each byte into a
 * TerminationRequested. The handler has no object to work on, so the descriptor and the earlier
 * actions are file-wide state.
 */
#include "app/shell/termination_watcher.hpp"

#include <csignal>

#include <array>
#include <atomic>

namespace vantel::shell {

namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

std::atomic<int> pipe_descriptor{-1};
std::array<struct sigaction, kSignals.size()> previous{};

extern "C" void OnTerminationSignal(int signal_number) {
  WakePipe::WakeDescriptor(pipe_descriptor.load(std::memory_order_relaxed), static_cast<std::uint8_t>(signal_number));
}

}  // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent) {
  // Stored before the handlers are installed, so the first signal already finds the pipe; the
  // destructor goes the other way round.
  pipe_descriptor.store(pipe_.WriteDescriptor(), std::memory_order_relaxed);
  connect(&pipe_, &WakePipe::Woken, this, [this](const QByteArray& bytes) {
    for (const char byte : bytes) emit TerminationRequested(static_cast<unsigned char>(byte));
  });
  struct sigaction action {};
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous[i]);
}

TerminationWatcher::~TerminationWatcher() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  pipe_descriptor.store(-1, std::memory_order_relaxed);
}

}  // namespace vantel::shell
