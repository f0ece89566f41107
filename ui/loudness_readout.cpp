/*
 * Unpacks a 64-bit word into a loudness code in the low half and a count of seconds in the high
 * half, formats both and paints them over a filled panel.
 */
#include "ui/loudness_readout.h"

#include <cstdio>

#include "analysis/loudness_word.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {

using iplug::igraphics::IText;

void DrawLoudnessWord(iplug::igraphics::IGraphics& g, uint64_t w) {
  const auto code = static_cast<uint32_t>(w & 0xFFFFFFFFu);
  const auto seconds = static_cast<uint32_t>(w >> 32);

  // The code counts tenths from an offset. Subtracting unsigned and then casting to signed keeps
  // values under the offset negative: 230 below it prints "-23.0".
  char value[24];
  if (code == kest::kLoudnessCodeNone)
    std::snprintf(value, sizeof value, "--");
  else
    std::snprintf(value, sizeof value, "%.1f",
                  static_cast<int32_t>(code - static_cast<uint32_t>(kest::kLoudnessCodeOffset)) /
                      10.0);
  // Minutes are not carried into hours: two hours read "120:00".
  char time[24];
  std::snprintf(time, sizeof time, "%02u:%02u", seconds / 60, seconds % 60);

  g.FillRoundRect(panel, {732, 13, 1010, 61}, 5);
  g.DrawText(IText(18, ink, kFontKey), "Output LUFS-I", {740, 18, 858, 56});
  g.DrawText(IText(29, sage, kFontKey), value, {859, 13, 939, 61});
  g.DrawText(IText(17, ink, kFontKey), time, {940, 18, 1006, 56});
}

} // namespace kest_ui
