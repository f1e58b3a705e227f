// The sequencer device: a MIDI file played by MidiSequencer to the MIDI
// output opened with the file.

#include <system_error>
#include <utility>

#include "platform/media/media_device.hpp"
#include "platform/media/smf/midi_file.hpp"
#include "platform/media/smf/midi_sequencer.hpp"

namespace vantel::media::detail {

namespace {

class SequencerDevice final : public MediaDevice {
 public:
  SequencerDevice(std::shared_ptr<const MidiFile> file, std::unique_ptr<MidiSink> sink)
      : file_(std::move(file)), sink_(std::move(sink)),
        sequencer_(file_, *sink_, [this](SequencerEnd end) { Finished(end); }) {}

  DeviceKind Kind() const override { return DeviceKind::Sequencer; }
  std::uint32_t LengthMs() const override { return sequencer_.LengthMs(); }
  std::uint32_t PositionMs() const override { return sequencer_.PositionMs(); }

  MediaMode Mode() const override {
    if (sequencer_.Playing()) return MediaMode::Playing;
    return paused_ ? MediaMode::Paused : MediaMode::Stopped;
  }

  MciError Play(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to, NotifyTarget target) override {
    if (const MciError error = CheckRange(from, to)) return error;
    const std::uint32_t start = from.value_or(sequencer_.PositionMs());
    if (to && *to < start) return Fail(kMciErrOutOfRange, "The end lies before the start.");
    if (from) {
      sequencer_.Seek(*from);  // stops a play in progress: it is superseded below
      started_ = false;
    } else if (started_ && !sequencer_.Playing()) {
      FlushEnd();
    }
    paused_ = false;
    to_ms_ = to;
    notify_.Arm(target);
    if (start >= to.value_or(LengthMs())) {
      // Nothing left to play: complete at once, as a play that ended.
      if (sequencer_.Playing()) FlushEnd();
      notify_.Fire(NotifyValue::Successful);
      return Succeed();
    }
    sequencer_.Play(to);
    started_ = true;
    return Succeed();
  }

  MciError Pause() override {
    if (!sequencer_.Playing()) return Succeed();
    sequencer_.Pause();
    started_ = false;
    paused_ = true;
    notify_.Fire(NotifyValue::Aborted);
    return Succeed();
  }

  MciError Resume(NotifyTarget target) override {
    if (!paused_) return Fail(kMciErrNonapplicableFunction, "The device is not paused.");
    paused_ = false;
    notify_.Arm(target);
    sequencer_.Play(to_ms_);
    started_ = true;
    return Succeed();
  }

  MciError Stop() override {
    if (sequencer_.Playing()) sequencer_.Pause();
    started_ = false;
    paused_ = false;
    notify_.Fire(NotifyValue::Aborted);
    return Succeed();
  }

  MciError Seek(std::uint32_t position_ms) override {
    if (const MciError error = CheckRange(position_ms, std::nullopt)) return error;
    sequencer_.Seek(position_ms);
    started_ = false;
    paused_ = false;
    notify_.Fire(NotifyValue::Aborted);
    return Succeed();
  }

 private:
  // A play that ended by itself may still be on its way to its `finished`
  // call when the window thread already sees it stopped. Any command to the
  // sequencer is carried out only after that call has returned, so after
  // one (a pause of a stopped sequencer sends only the silencing) the old
  // play's notification can no longer reach the new play's target.
  void FlushEnd() {
    sequencer_.Pause();
    started_ = false;
  }

  // On the sequencer's thread.
  void Finished(SequencerEnd end) {
    notify_.Fire(end == SequencerEnd::Completed ? NotifyValue::Successful : NotifyValue::Failure);
  }

  const std::shared_ptr<const MidiFile> file_;
  const std::unique_ptr<MidiSink> sink_;
  MidiSequencer sequencer_;  // after the sink it plays to, so it ends first
  bool paused_ = false;
  bool started_ = false;  // a play was started and no command has stopped it since
  std::optional<std::uint32_t> to_ms_;
};

}  // namespace

OpenResult OpenSequencerDevice(const std::filesystem::path& native, const MediaOutputs& outputs) {
  OpenResult result;
  MidiFileResult read = ReadMidiFile(native);
  if (auto* error = std::get_if<MidiFileError>(&read)) {
    result.error = kMciErrInvalidFile;
    result.reason = std::move(error->reason);
    return result;
  }
  if (!outputs.open_midi) {
    result.error = kMciErrSequencerNoMidiPresent;
    result.reason = "No MIDI output is set up for the sequencer.";
    return result;
  }
  std::string reason;
  std::unique_ptr<MidiSink> sink = outputs.open_midi(&reason);
  if (!sink) {
    result.error = kMciErrSequencerNoMidiPresent;
    result.reason = reason.empty() ? "The MIDI output cannot be opened." : std::move(reason);
    return result;
  }
  auto file = std::make_shared<const MidiFile>(std::move(std::get<MidiFile>(read)));
  result.device = std::make_unique<SequencerDevice>(std::move(file), std::move(sink));
  return result;
}

}  // namespace vantel::media::detail
