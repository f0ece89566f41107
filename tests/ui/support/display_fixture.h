#pragma once

// What the ui tests share: a graphics context without a window that records
// one drawing routine into a display list, queries on that list, and analysis
// fixtures built directly or from a synthetic programme.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/spectrum_analyser.h"
#include "framework/editor/icontrol.h"
#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics.h"
#include "framework/graphics/canvas.h"

namespace kest_ui::test {

using iplug::igraphics::Canvas;
using iplug::igraphics::DisplayList;
using iplug::igraphics::DrawCommand;
using iplug::igraphics::DrawOp;
using iplug::igraphics::IGraphics;

class NoParamsDelegate : public iplug::igraphics::IGEditorDelegate {
public:
  int NParams() const override { return 0; }
  const iplug::IParam* GetParam(int) const override { return nullptr; }
  void SendParameterValueFromUI(int, double) override {}
  void BeginInformHostOfParamChangeFromUI(int) override {}
  void EndInformHostOfParamChangeFromUI(int) override {}
};

// A control over the whole canvas that runs whatever drawing it is given.
class DrawingControl : public iplug::igraphics::IControl {
public:
  DrawingControl() : IControl({0, 0, 1120, 710}) {}
  void Draw(IGraphics& g) override {
    if (mDraw)
      mDraw(g);
  }
  std::function<void(IGraphics&)> mDraw;
};

// Records drawing routines as the graphics context would in a full redraw.
class Recorder {
public:
  Recorder() : mGraphics(mDelegate, 1120, 710) {
    mControl = new DrawingControl;
    mGraphics.AttachControl(mControl);
  }

  const DisplayList& Record(std::function<void(IGraphics&)> draw) {
    mControl->mDraw = std::move(draw);
    mCanvas.Clear();
    mGraphics.RecordAll(mCanvas);
    return mCanvas.List();
  }
  const DisplayList& List() const { return mCanvas.List(); }
  IGraphics& Graphics() { return mGraphics; }

private:
  NoParamsDelegate mDelegate;
  IGraphics mGraphics;
  DrawingControl* mControl = nullptr;
  Canvas mCanvas;
};

inline std::vector<const DrawCommand*> Commands(const DisplayList& list, DrawOp op) {
  std::vector<const DrawCommand*> out;
  for (const DrawCommand& c : list.Commands())
    if (c.op == op)
      out.push_back(&c);
  return out;
}

inline std::vector<std::string> Texts(const DisplayList& list) {
  std::vector<std::string> out;
  for (const DrawCommand* c : Commands(list, DrawOp::Text))
    out.push_back(c->text);
  return out;
}

// The first text command with exactly this text, or null.
inline const DrawCommand* FindText(const DisplayList& list, std::string_view text) {
  for (const DrawCommand& c : list.Commands())
    if (c.op == DrawOp::Text && c.text == text)
      return &c;
  return nullptr;
}

inline int CountText(const DisplayList& list, std::string_view text) {
  int n = 0;
  for (const DrawCommand& c : list.Commands())
    n += c.op == DrawOp::Text && c.text == text;
  return n;
}

// A state at 48 kHz, stereo, whose history holds `fill` buckets of 400
// frames ending at the next position; entry j (oldest first) is set by `at`.
inline void FillHistory(kest::AnalysisState& s, int fill,
                        const std::function<void(int j, kest::HistoryEntry&)>& at) {
  constexpr int kLength = kest::AnalysisState::kHistoryLength;
  s.mSampleRate = 48000.0;
  s.mChannelCount = 2;
  s.mHistoryFill = fill;
  s.mHistoryWriteIndex = (1000 + fill) % kLength; // not starting at 0: the ring wraps
  s.mNextPosition = 1'000'000;
  for (int j = 0; j < fill; ++j) {
    kest::HistoryEntry& e = s.mHistory[(s.mHistoryWriteIndex - fill + kLength + j) % kLength];
    e = {};
    e.endPosition = s.mNextPosition - static_cast<uint64_t>(fill - 1 - j) * 400;
    at(j, e);
  }
}

// A programme that clips and limits: a decaying two-tone burst every 1.5 s
// over a quiet hum with noise, through a soft clipper at 0.5 and a peak
// limiter with a 0.35 ceiling releasing at 20 dB/s. Stereo, 48 kHz.
inline kest::CaptureRecord ProgrammeFrame(uint64_t p, double& limiterGain) {
  const double t = static_cast<double>(p) / 48000.0;
  const double phase = std::fmod(t, 1.5);
  const double envelope = 0.08 + 0.9 * std::exp(-phase * 3.0);
  // White noise from a hash of the position (the finaliser of splitmix64).
  uint64_t h = p + 0x9E3779B97F4A7C15u;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBu;
  h ^= h >> 31;
  const double n = (static_cast<double>(h >> 11) / 4503599627370496.0 - 1.0) * 0.05;
  const double x =
      envelope * (0.6 * std::sin(2 * M_PI * 110 * t) + 0.3 * std::sin(2 * M_PI * 1370 * t)) + n;
  const double ax = std::fabs(x);
  double clipped = ax <= 0.5 ? ax : 0.5 + 0.25 * std::tanh((ax - 0.5) / 0.25);
  const double pc = std::copysign(clipped, x);
  const double depth = ax > 0.5 ? 20 * std::log10(ax / clipped) : 0.0;
  const double ceiling = 0.35;
  limiterGain = std::min(1.0, limiterGain * std::pow(10.0, 20.0 / 20.0 / 48000.0));
  if (std::fabs(pc) * limiterGain > ceiling)
    limiterGain = ceiling / std::fabs(pc);
  const double out = pc * limiterGain;
  kest::CaptureRecord r{};
  r.input[0] = static_cast<float>(x);
  r.input[1] = static_cast<float>(x * 0.9);
  r.postClip[0] = static_cast<float>(pc);
  r.postClip[1] = static_cast<float>(pc * 0.9);
  r.output[0] = static_cast<float>(out);
  r.output[1] = static_cast<float>(out * 0.9);
  r.clipDepth = static_cast<float>(depth);
  r.limitGr = static_cast<float>(-20 * std::log10(limiterGain));
  return r;
}

// Feeds `seconds` of the programme into a fresh state, block by block.
inline void FeedProgramme(kest::AnalysisState& s, double seconds) {
  double gain = 1.0;
  kest::CaptureBlock b{};
  b.generation = 1;
  b.sampleRate = 48000.0;
  b.channelCount = 2;
  const auto blocks = static_cast<uint64_t>(seconds * 48000.0 / kest::kCaptureBlockFrames);
  for (uint64_t k = 0; k < blocks; ++k) {
    b.startPosition = k * kest::kCaptureBlockFrames;
    for (uint32_t i = 0; i < kest::kCaptureBlockFrames; ++i)
      b.records[i] = ProgrammeFrame(b.startPosition + i, gain);
    s.ProcessBlock(b);
  }
}

} // namespace kest_ui::test
