#include "engine/effect_scheduler.hpp"

namespace vantel::engine {

EffectScheduler::EffectScheduler(OutputLayer& output, const Clock& clock, TimerService& timer,
                                 const EffectSwitches& switches, std::uint32_t pool_capacity)
    : output_(output),
      clock_(clock),
      reference_time_(clock.Milliseconds()),
      timer_(timer),
      switches_(switches),
      pool_(pool_capacity),
      queues_{EventQueue(pool_), EventQueue(pool_), EventQueue(pool_), EventQueue(pool_)},
      steps_(&no_steps_) {}

EffectScheduler::~EffectScheduler() { KillTimer(); }

bool EffectScheduler::Schedule(const BusyHeld& held, EventQueueId queue, const TimedEvent& event) noexcept {
  return Queue(queue).Insert(held, event);
}

void EffectScheduler::Flush(const BusyHeld& held, EventQueueId queue) noexcept {
  Queue(queue).Flush(held, [this](const TimedEvent& event) { Send(event); });
}

bool EffectScheduler::IsEmpty(const BusyHeld& held, EventQueueId queue) const noexcept {
  return Queue(queue).Empty(held);
}

std::uint32_t EffectScheduler::QueuedCount(const BusyHeld& held, EventQueueId queue) const noexcept {
  return Queue(queue).Size(held);
}

void EffectScheduler::StartTimer() {
  if (TimerRunning()) return;
  timer_id_ = timer_.Start(kPeriodMs, kPeriodMs, &EffectScheduler::TimerCallback, this);
}

void EffectScheduler::KillTimer() {
  const auto held = busy_.Acquire();
  KillTimer(held);
}

void EffectScheduler::KillTimer(const BusyHeld& held) {
  // Stopping waits for a tick in progress; one that starts meanwhile finds
  // the lock held and returns at once, so this cannot deadlock.
  if (TimerRunning()) timer_.Stop(timer_id_);
  for (auto queue : {EventQueueId::Echo, EventQueueId::Chord, EventQueueId::Loop, EventQueueId::Release}) {
    Flush(held, queue);
  }
  timer_id_ = -1;
}

void EffectScheduler::SetTickSteps(TickSteps* steps) noexcept {
  steps_.store(steps != nullptr ? steps : &no_steps_, std::memory_order_release);
}

void EffectScheduler::TimerCallback(void* context) noexcept {
  static_cast<EffectScheduler*>(context)->OnTimer();
}

void EffectScheduler::OnTimer() noexcept {
  const auto held = busy_.TryAcquire();
  if (!held) return;  // window code is changing the queues: the next tick makes up
  RunTick(*held, Now());
}

void EffectScheduler::RunTick(const BusyHeld& held, std::uint32_t now) noexcept {
  TickSteps& steps = *steps_.load(std::memory_order_acquire);
  constexpr auto kRelaxed = std::memory_order_relaxed;

  if (switches_.arpeggiator_on.load(kRelaxed)) {
    steps.ArpeggioStep(held, now);
    Queue(EventQueueId::Release).Drain(held, now, [&](const TimedEvent& event) {
      Send(event);
      steps.ArpeggioReleased(held, event, now);
    });
  }
  steps.ApplyPendingPattern(held);
  if (switches_.looping.load(kRelaxed)) {
    Queue(EventQueueId::Loop).Drain(held, now, [&](const TimedEvent& event) {
      Send(event);
      steps.LoopedNoteSent(held, event, now);
    });
  } else if (steps.LastNoteWasOff(held) && !IsEmpty(held, EventQueueId::Loop)) {
    Flush(held, EventQueueId::Loop);
  }
  if (switches_.echo_on.load(kRelaxed)) {
    Queue(EventQueueId::Echo).Drain(held, now, [&](const TimedEvent& event) { Send(event); });
  }
  if (switches_.chord_on.load(kRelaxed)) {
    Queue(EventQueueId::Chord).Drain(held, now, [&](const TimedEvent& event) {
      Send(event);
      steps.ChordNoteSent(held, event, now);
    });
  }
}

void EffectScheduler::Send(const TimedEvent& event) noexcept {
  output_.Send(event.kind, event.channel, event.note, event.velocity);
}

}  // namespace vantel::engine
