/*
 * Passes the arpeggiator's settings on to the engine: a call to NoteviaArpeggEngine ends in the
 * notevia function of the same name, with the same argument. The class adds no state, range check
 * or unit conversion of its own, so a channel, interval or note length reaches notevia just as the
 * caller gave it.
 */
#include "app/fxpages/arpegg/arpegg_engine.hpp"

#include "engine/notevia.hpp"

namespace vantel::fxpages::arpegg {

void NoteviaArpeggEngine::SetFxArpegg(bool on) { notevia::SetFxArpegg(on); }
void NoteviaArpeggEngine::ArpeggStop() { notevia::ArpeggStop(); }
void NoteviaArpeggEngine::SetArpeggMode(ArpeggioMode mode) { notevia::SetArpeggMode(mode); }
void NoteviaArpeggEngine::SetArpeggChannel(std::int16_t channel) { notevia::SetArpeggChannel(channel); }
void NoteviaArpeggEngine::SetArpeggInterval(std::uint16_t milliseconds) { notevia::SetArpeggInterval(milliseconds); }
void NoteviaArpeggEngine::SetArpeggNoteLen(std::uint16_t milliseconds) { notevia::SetArpeggNoteLen(milliseconds); }
void NoteviaArpeggEngine::SetArpeggExtra(std::int16_t count) { notevia::SetArpeggExtra(count); }
void NoteviaArpeggEngine::SetArpeggSort(bool on) { notevia::SetArpeggSort(on); }
void NoteviaArpeggEngine::SetArpeggReverse(bool on) { notevia::SetArpeggReverse(on); }
void NoteviaArpeggEngine::SetArpeggBack(bool on) { notevia::SetArpeggBack(on); }
void NoteviaArpeggEngine::SetArpeggShift(std::int16_t semitones) { notevia::SetArpeggShift(semitones); }

}  // namespace vantel::fxpages::arpegg
