#pragma once

#include <cstdint>

#include "framework/editor/igraphics.h"

namespace kest_ui {

// Draws the loudness readout for the word w, already chosen by the caller:
// the panel (732, 13, 1010, 61), "Output LUFS-I", the loudness ("--" when
// nothing was measured) and the time measured as minutes:seconds.
void DrawLoudnessWord(iplug::igraphics::IGraphics& g, uint64_t w);

// The readout's draw: reads the reset acknowledge, then the reset request,
// and shows the published loudness word only when they agree (a pending
// reset shows nothing measured). Stores the word shown in lastShown, which
// the periodic update compares with to decide on a repaint.
// Source offers LoudnessResetAcknowledge(), LoudnessResetRequest() and
// PublishedLoudnessWord(), each an atomic load (the block processor does).
template <typename Source>
void DrawLoudnessReadout(iplug::igraphics::IGraphics& g, const Source& source,
                         uint64_t& lastShown) {
  const uint32_t acknowledge = source.LoudnessResetAcknowledge();
  const uint32_t request = source.LoudnessResetRequest();
  const uint64_t w = acknowledge == request ? source.PublishedLoudnessWord() : 0;
  DrawLoudnessWord(g, w);
  lastShown = w;
}

} // namespace kest_ui
