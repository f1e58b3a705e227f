/*
 * Reduces what the events before a position did to the sixteen MIDI channels to a short list of
 * messages. ChaseMessages walks the events in order, copies System Exclusive ones straight to the
 * output and hands each other message to the ChannelChase of its channel. Take only records, later
 * values replacing earlier ones; Emit writes the result once the walk is over. The order of the
 * events matters, since data entry belongs to whichever parameter number is selected when it
 * arrives.
 */
#include "platform/media/smf/midi_chase.hpp"

#include <array>
#include <unordered_map>

namespace vantel::media {
namespace {

constexpr std::uint8_t kBankMsb = 0;
constexpr std::uint8_t kDataMsb = 6;
constexpr std::uint8_t kBankLsb = 32;
constexpr std::uint8_t kDataLsb = 38;
constexpr std::uint8_t kNrpnLsb = 98;
constexpr std::uint8_t kNrpnMsb = 99;
constexpr std::uint8_t kRpnLsb = 100;
constexpr std::uint8_t kRpnMsb = 101;
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kResetControllers = 121;
constexpr std::uint8_t kAllNotesOff = 123;
constexpr std::uint8_t kNull = 127;

// Controller() handles the bank, data entry, parameter number and reset controllers itself before
// asking here, so in practice this drops 96, 97, 120 and 123.
bool NotChased(std::uint8_t controller) {
  return controller == kBankMsb || controller == kBankLsb || controller == kDataMsb ||
         controller == kDataLsb || (controller >= 96 && controller <= kRpnMsb) ||
         controller == kAllSoundOff || controller == kResetControllers || controller == kAllNotesOff;
}

// One registered or non-registered parameter that received data.
struct Parameter {
  bool nrpn = false;
  std::uint8_t msb = 0;
  std::uint8_t lsb = 0;
  // -1 means not received, as 0 is a valid data value.
  std::int16_t data_msb = -1;
  std::int16_t data_lsb = -1;
};

// A parameter number as the piece selected it (-1: not sent).
struct Selection {
  std::int16_t msb = -1;
  std::int16_t lsb = -1;
  bool Complete() const { return msb >= 0 && lsb >= 0; }
  // 127/127 is the MIDI null parameter: a complete number, yet data entry after it goes nowhere.
  bool Null() const { return msb == kNull && lsb == kNull; }
};

// The state of one channel. Values start at -1 for "not sent", so Emit leaves the receiver's own
// setting alone wherever the piece said nothing.
class ChannelChase {
 public:
  void Take(std::uint32_t message) {
    const std::uint8_t kind = message & 0xF0;
    const auto first = static_cast<std::uint8_t>(message >> 8 & 0x7F);
    switch (kind) {
      case 0xB0:
        Controller(first, static_cast<std::uint8_t>(message >> 16 & 0x7F));
        break;
      case 0xC0:
        program_ = first;
        break;
      case 0xD0:
        // Pressure and pitch bend are kept as whole packed messages, channel included, and sent
        // back unchanged. A bend of E0 00 40 is held as 0x4000E0; 24 bits at most, so it never
        // collides with -1.
        pressure_ = static_cast<std::int32_t>(message & 0xFFFF);
        break;
      case 0xE0:
        pitch_bend_ = static_cast<std::int32_t>(message & 0xFFFFFF);
        break;
      default:  // notes and key pressure: silenced, not chased
        break;
    }
  }

  void Emit(std::uint8_t channel, std::vector<MidiFileEvent>& out) const {
    const auto control = [&](std::uint8_t controller, std::int32_t value) {
      MidiFileEvent event;
      // Status in the low byte, then the two data bytes: controller 7 at 100 on channel 2 gives
      // 0x6407B2.
      event.short_message = (0xB0u | channel) | std::uint32_t{controller} << 8 | static_cast<std::uint32_t>(value) << 16;
      out.push_back(event);
    };
    const auto message = [&](std::int32_t packed) {
      MidiFileEvent event;
      event.short_message = static_cast<std::uint32_t>(packed);
      out.push_back(event);
    };
    // Must go first: sent later, it would undo the controllers, bend and pressure that follow.
    if (reset_) control(kResetControllers, 0);
    // Bank goes before program because a receiver applies a bank select at the next program
    // change.
    if (bank_msb_ >= 0) control(kBankMsb, bank_msb_);
    if (bank_lsb_ >= 0) control(kBankLsb, bank_lsb_);
    if (program_ >= 0) message((0xC0 | channel) | program_ << 8);
    for (std::size_t c = 0; c < controllers_.size(); ++c) {
      if (controllers_[c] >= 0) control(static_cast<std::uint8_t>(c), controllers_[c]);
    }
    // Each number is selected before its data, and the coarse value precedes the fine one. This
    // moves the receiver's selection, which EmitSelection then has to set again.
    for (const Parameter& p : parameters_) {
      control(p.nrpn ? kNrpnMsb : kRpnMsb, p.msb);
      control(p.nrpn ? kNrpnLsb : kRpnLsb, p.lsb);
      if (p.data_msb >= 0) control(kDataMsb, p.data_msb);
      if (p.data_lsb >= 0) control(kDataLsb, p.data_lsb);
    }
    EmitSelection(control);
    if (pitch_bend_ >= 0) message(pitch_bend_);
    if (pressure_ >= 0) message(pressure_);
  }

 private:
  template <typename Control>
  void EmitSelection(const Control& control) const {
    const Selection& selected = nrpn_selected_ ? nrpn_ : rpn_;
    if (selected.msb >= 0 || selected.lsb >= 0) {
      if (selected.msb >= 0) control(nrpn_selected_ ? kNrpnMsb : kRpnMsb, selected.msb);
      if (selected.lsb >= 0) control(nrpn_selected_ ? kNrpnLsb : kRpnLsb, selected.lsb);
    } else if (!parameters_.empty()) {
      // Nothing selected at this point of the piece: data entry must not
      // reach the parameter sent last.
      control(kRpnMsb, kNull);
      control(kRpnLsb, kNull);
    }
  }

  void Controller(std::uint8_t controller, std::uint8_t value) {
    switch (controller) {
      case kBankMsb: bank_msb_ = value; return;
      case kBankLsb: bank_lsb_ = value; return;
      case kNrpnMsb: Select(nrpn_.msb, value, true); return;
      case kNrpnLsb: Select(nrpn_.lsb, value, true); return;
      case kRpnMsb: Select(rpn_.msb, value, false); return;
      case kRpnLsb: Select(rpn_.lsb, value, false); return;
      case kDataMsb:
        if (Parameter* p = Selected()) {
          p->data_msb = value;
          p->data_lsb = -1;  // a new coarse value stands alone until a fine one follows
        }
        return;
      case kDataLsb:
        if (Parameter* p = Selected()) p->data_lsb = value;
        return;
      case kResetControllers: ResetControllers(); return;
      default:
        // Values stored here are the ones the loop in Emit repeats, so a controller with its own
        // case must not land in this array too.
        if (!NotChased(controller)) controllers_[controller] = value;
        return;
    }
  }

  // The other half keeps its value, so the halves may arrive in either order. The kind sent last,
  // registered or not, decides where data entry goes.
  void Select(std::int16_t& half, std::uint8_t value, bool nrpn) {
    half = value;
    nrpn_selected_ = nrpn;
  }

  // The parameter data entry now goes to, made on first use; null when no
  // complete parameter number is selected.
  Parameter* Selected() {
    const Selection& selected = nrpn_selected_ ? nrpn_ : rpn_;
    if (!selected.Complete() || selected.Null()) return nullptr;
    const auto msb = static_cast<std::uint8_t>(selected.msb);
    const auto lsb = static_cast<std::uint8_t>(selected.lsb);
    // Bit 14 separates the two kinds above the 14-bit number: RPN 0/1 gives key 0x0001, NRPN 1/8
    // gives 0x4088.
    const auto key = static_cast<std::uint16_t>((nrpn_selected_ ? 0x4000u : 0u) | msb << 7 | lsb);
    // The index maps to positions, not pointers, because parameters_ may move as it grows. For the
    // same reason the returned pointer holds only until the next call.
    const auto [found, made] = index_.try_emplace(key, parameters_.size());
    if (made) parameters_.push_back({nrpn_selected_, msb, lsb});
    return &parameters_[found->second];
  }

  // What the receiver does on controller 121: controllers, bend and
  // pressure back to their defaults and no parameter selected. Bank,
  // program and parameter values stay.
  void ResetControllers() {
    reset_ = true;
    controllers_.fill(-1);
    pitch_bend_ = -1;
    pressure_ = -1;
    // With both selections empty, nrpn_selected_ can stay as it is: either choice now selects
    // nothing.
    rpn_ = {};
    nrpn_ = {};
  }

  bool reset_ = false;
  std::int16_t bank_msb_ = -1;
  std::int16_t bank_lsb_ = -1;
  std::int32_t program_ = -1;
  // Filled by hand, since plain initialization would give 0, which Emit would send as a real
  // value.
  std::array<std::int16_t, 128> controllers_ = [] {
    std::array<std::int16_t, 128> values{};
    values.fill(-1);
    return values;
  }();
  std::int32_t pitch_bend_ = -1;
  std::int32_t pressure_ = -1;
  Selection rpn_;
  Selection nrpn_;
  bool nrpn_selected_ = false;
  std::vector<Parameter> parameters_;  // in the order first set
  std::unordered_map<std::uint16_t, std::size_t> index_;  // kind and number -> parameters_
};

}  // namespace

std::vector<MidiFileEvent> ChaseMessages(const MidiFile& file, std::int64_t position_us) {
  std::vector<MidiFileEvent> out;
  std::array<ChannelChase, 16> channels;
  for (const MidiFileEvent& event : file.events) {
    // Relies on the events being sorted by time. An event exactly at the position is not chased.
    if (event.time_us >= position_us) break;
    if (event.IsSysEx()) {
      out.push_back(event);
    } else {
      channels[event.short_message & 0x0F].Take(event.short_message);
    }
  }
  for (std::uint8_t channel = 0; channel < 16; ++channel) channels[channel].Emit(channel, out);
  return out;
}

}  // namespace vantel::media
