/*
 * Hands the page's outgoing MIDI messages straight to the Notevia engine, one engine call per
 * message and with nothing kept in between.
 */
#include "app/nrpn/nrpn_ports.hpp"

#include <cstdint>

#include "engine/notevia.hpp"

namespace vantel::nrpn {
namespace {

// The cast wraps and does not clamp: 40000 would become -25536.
std::int16_t I16(int value) { return static_cast<std::int16_t>(value); }

}  // namespace

void NoteviaNrpnOutput::Controller(int channel, int controller, int value) {
  notevia::MidiMsg(notevia::MessageKind::Controller, I16(channel), I16(controller), I16(value));
}

void NoteviaNrpnOutput::Nrpn(int channel, int parameter, int value) {
  notevia::Awe32Nrpn(I16(channel), I16(parameter), I16(value));
}

void NoteviaNrpnOutput::DataEntry(int channel, int value) { notevia::Awe32DataEntry(I16(channel), I16(value)); }

}  // namespace vantel::nrpn
