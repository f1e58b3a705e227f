#include "engine/effect_scheduler.hpp"

#include "engine/played_note.hpp"

namespace vantel::engine {

namespace {

constexpr std::uint8_t kReleaseVelocity = 64;

}  // namespace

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
  TickSteps& steps = *steps_.load(std::memory_order_acquire);
  const NoteSource source = SourceOf(queue);
  const std::uint32_t now = Now();
  Queue(queue).Flush(held, [&](const TimedEvent& event) {
    const bool ended = Send(source, event);
    if (source != NoteSource::Echo && !stopping_) steps.EndedAtOnce(held, source, event, ended, now);
  });
}

void EffectScheduler::SendNow(const BusyHeld&, NoteSource source, const TimedEvent& event) noexcept {
  Send(source, event);
}

void EffectScheduler::ReleaseSounding(const BusyHeld& held, NoteSource source) noexcept {
  TickSteps& steps = *steps_.load(std::memory_order_acquire);
  const std::uint32_t now = Now();
  sounding_.TakeAll(source, [&](std::uint8_t channel, std::uint8_t note) {
    const TimedEvent event{kNoteOff, channel, note, kReleaseVelocity, now};
    output_.Send(event.kind, event.channel, event.note, event.velocity);
    if (source != NoteSource::Echo && !stopping_) steps.EndedAtOnce(held, source, event, true, now);
  });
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
  // Nothing is echoed on the way: with the timer stopped the repeats would
  // wait in the queue, and every note that sounds is ended here anyway.
  stopping_ = true;
  for (auto queue : {EventQueueId::Echo, EventQueueId::Chord, EventQueueId::Loop, EventQueueId::Release}) {
    Flush(held, queue);
  }
  for (auto source : {NoteSource::Echo, NoteSource::Chord, NoteSource::Loop, NoteSource::Arpeggio}) {
    ReleaseSounding(held, source);
  }
  stopping_ = false;
  timer_id_ = -1;
}

void EffectScheduler::SetTickSteps(TickSteps* steps) noexcept {
  steps_.store(steps != nullptr ? steps : &no_steps_, std::memory_order_release);
}

void EffectScheduler::TimerCallback(void* context, std::optional<std::uint32_t> due_ms) noexcept {
  static_cast<EffectScheduler*>(context)->OnTimer(due_ms);
}

void EffectScheduler::OnTimer(std::optional<std::uint32_t> due_ms) noexcept {
  const auto held = busy_.TryAcquire();
  if (!held) return;  // window code is changing the queues: the next tick makes up
  // A tick that woke up late still works on the time it was due, so that
  // what counts in ticks (the arpeggio's steps) keeps to the timer's grid.
  RunTick(*held, due_ms ? *due_ms - reference_time_ : Now());
}

// On an output that places each message at its time (a JACK port), a tick
// also takes what falls due before the next tick and sends each event for
// its own time: the tick still decides what is sent, the port when it
// sounds. The effects then hear of such an event at the time it sounds.
void EffectScheduler::RunTick(const BusyHeld& held, std::uint32_t now) noexcept {
  TickSteps& steps = *steps_.load(std::memory_order_acquire);
  constexpr auto kRelaxed = std::memory_order_relaxed;
  const bool placed = output_.Timed();
  const std::uint32_t until = placed ? now + kPeriodMs - 1 : now;
  const auto heard = [now](const TimedEvent& event) { return Earlier(now, event.time) ? event.time : now; };

  if (switches_.arpeggiator_on.load(kRelaxed)) {
    steps.ArpeggioStep(held, now);
    Queue(EventQueueId::Release).Drain(held, until, [&](const TimedEvent& event) {
      Send(NoteSource::Arpeggio, event, placed);
      steps.ArpeggioReleased(held, event, heard(event));
    });
  }
  steps.ApplyPendingPattern(held);
  if (switches_.looping.load(kRelaxed)) {
    Queue(EventQueueId::Loop).Drain(held, until, [&](const TimedEvent& event) {
      Send(NoteSource::Loop, event, placed);
      steps.LoopedNoteSent(held, event, heard(event));
    });
  } else if (steps.LastNoteWasOff(held) && !IsEmpty(held, EventQueueId::Loop)) {
    Flush(held, EventQueueId::Loop);
  }
  if (switches_.echo_on.load(kRelaxed)) {
    Queue(EventQueueId::Echo).Drain(held, until, [&](const TimedEvent& event) {
      Send(NoteSource::Echo, event, placed);
    });
  }
  if (switches_.chord_on.load(kRelaxed)) {
    Queue(EventQueueId::Chord).Drain(held, until, [&](const TimedEvent& event) {
      Send(NoteSource::Chord, event, placed);
      steps.ChordNoteSent(held, event, heard(event));
    });
  }
}

bool EffectScheduler::Send(NoteSource source, const TimedEvent& event, bool placed) noexcept {
  if (placed) {
    // The effect clock counts from the engine's creation; the output takes
    // the clock's own milliseconds.
    output_.SendAt(event.kind, event.channel, event.note, event.velocity, reference_time_ + event.time);
  } else {
    output_.Send(event.kind, event.channel, event.note, event.velocity);
  }
  // A note-on of velocity 0 is heard as a note-off.
  if (event.kind == kNoteOn && event.velocity > 0) {
    sounding_.NoteOn(source, event.channel, event.note);
    return false;
  }
  if (event.kind == kNoteOff || event.kind == kNoteOn) {
    return sounding_.NoteOff(source, event.channel, event.note);
  }
  return false;
}

NoteSource EffectScheduler::SourceOf(EventQueueId queue) noexcept {
  switch (queue) {
    case EventQueueId::Echo: return NoteSource::Echo;
    case EventQueueId::Chord: return NoteSource::Chord;
    case EventQueueId::Loop: return NoteSource::Loop;
    case EventQueueId::Release: break;
  }
  return NoteSource::Arpeggio;
}

}  // namespace vantel::engine
