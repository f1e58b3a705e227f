/*
 * Converts the page's values to and from the bytes of a saved setting, steps and reduces the gain
 * factor, and decides when two names count as one. EncodeRecord and DecodeRecord both find their
 * bytes through ByteOf and kGainOffset, so writing and reading cannot drift apart. No state is
 * kept between calls, and input that is refused comes back as nullopt.
 */
#include "app/effects/mixer/mixer_rules.hpp"

#include <algorithm>

namespace vantel::mixer {
namespace {

// Record layout after the name field: the nine levels in slider order, with
// the gain byte between the digital bass and the line level.
constexpr std::size_t kValuesOffset = kMixerFile.PayloadOffset();  // 16
constexpr std::size_t kGainOffset = kValuesOffset + 7;             // 23

// Levels from LineIn on sit one byte later, because the gain byte comes before them: DigitalBass
// (index 6) gives 16 + 6 = 22, LineIn (index 7) gives 16 + 7 + 1 = 24.
constexpr std::size_t ByteOf(MixerSlider slider) {
  const std::size_t index = IndexOf(slider);
  return index < IndexOf(MixerSlider::LineIn) ? kValuesOffset + index : kValuesOffset + index + 1;
}

constexpr int kHighestGainFactor = 9;  // what MixerSetGain still takes

char FoldAToZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

std::optional<int> ReduceGain(int factor) {
  if (factor < 0 || factor > kHighestGainFactor) return std::nullopt;
  constexpr std::array<int, 4> kApplied{1, 2, 4, 8};
  // The cap on the index serves 8 and 9: 9 / 2 = 4 would read past the four entries, so it is held
  // to 3, which gives 8.
  return kApplied[std::min<std::size_t>(std::size_t(factor) / 2, kApplied.size() - 1)];
}

std::string GainText(int factor) { return "x" + std::to_string(factor); }

// Doubling stays on 1, 2, 4, 8 only when the factor is already one of these, as ReduceGain returns
// it.
std::optional<int> GainUp(int factor) {
  if (factor >= kMaximumGain) return std::nullopt;
  return factor * 2;
}

std::optional<int> GainDown(int factor) {
  if (factor <= kMinimumGain) return std::nullopt;
  return factor / 2;
}

store::Record EncodeRecord(std::string_view name, const MixerValues& values) {
  store::Record record(kMixerFile.record_size, 0);
  store::SetRecordName(record, kMixerFile.name_capacity, name);
  for (std::size_t i = 0; i < kSliderCount; ++i) {
    // Byte holds a level to 0..255, not to its slider's maximum: a treble of 20 would be stored as
    // 20, and DecodeRecord would then refuse the record.
    record[ByteOf(MixerSlider(i))] = Byte(values.sliders[i]);
  }
  record[kGainOffset] = Byte(values.gain);
  return record;
}

std::optional<SavedSetting> DecodeRecord(std::span<const std::uint8_t> record) {
  if (record.size() != kMixerFile.record_size) return std::nullopt;
  SavedSetting setting;
  for (std::size_t i = 0; i < kSliderCount; ++i) {
    const int value = record[ByteOf(MixerSlider(i))];
    if (value > kSliders[i].maximum) return std::nullopt;
    setting.sliders[i] = value;
  }
  const std::optional<int> gain = ReduceGain(record[kGainOffset]);
  if (!gain) return std::nullopt;
  setting.gain = *gain;
  return setting;
}

std::string StoredName(std::string_view name) {
  return std::string(name.substr(0, std::min(name.size(), kMixerFile.name_capacity)));
}

// Names that differ only after the 15th character count as the same. Characters outside A to Z
// must match exactly, accented letters included.
bool SameStoredName(std::string_view a, std::string_view b) {
  const std::string left = StoredName(a);
  const std::string right = StoredName(b);
  return std::ranges::equal(left, right, [](char x, char y) { return FoldAToZ(x) == FoldAToZ(y); });
}

int FindStoredName(const std::vector<std::string>& names, std::string_view name, int except) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (int(i) != except && SameStoredName(names[i], name)) return int(i);
  }
  return -1;
}

sysex::MixerSettings SysExSettingsOf(const MixerValues& values) {
  sysex::MixerSettings settings;
  settings.master = Byte(values[MixerSlider::Master]);
  settings.treble = Byte(values[MixerSlider::Treble]);
  settings.bass = Byte(values[MixerSlider::Bass]);
  settings.voice = Byte(values[MixerSlider::Dac]);
  settings.midi = Byte(values[MixerSlider::Midi]);
  settings.digital_treble = Byte(values[MixerSlider::DigitalTreble]);
  settings.digital_bass = Byte(values[MixerSlider::DigitalBass]);
  settings.gain = Byte(values.gain);
  return settings;
}

}  // namespace vantel::mixer
