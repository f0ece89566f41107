#pragma once

namespace iplug {

// An entry on the editor-to-host ring.
struct ParamToHost {
  enum class Kind : int { kBeginGesture, kValue, kEndGesture };
  Kind kind = Kind::kValue;
  int idx = 0;
  double value = 0.0; // real units; converted for the host when sent
};

// An entry on the host-to-editor ring: a change the host made that the
// editor's controls should show.
struct ParamFromHost {
  int idx = 0;
  double value = 0.0;
  bool normalized = false;
};

inline constexpr int kParamQueueSize = 512;

} // namespace iplug
