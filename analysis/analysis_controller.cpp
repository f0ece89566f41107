#include "analysis/analysis_controller.h"

#include <cmath>

namespace kest {

namespace {

constexpr int kHalfWindow = SpectrumAnalyser::kSize / 2;
constexpr float kPeakThresholdDb = 0.05f; // smaller peaks are not worth showing

// The parameter controls each section switch greys out.
constexpr int kClipperControls[] = {0, 1, 2, 3}; // In Gain, Knee, Out Gain, Clip Threshold
constexpr int kLimiterControls[] = {4, 5, 6, 9}; // Threshold, Ceiling, Release, Constant gain

bool SwitchedOff(double value) {
  return !(value >= 0.5);
} // NaN counts as off

} // namespace

void AnalysisController::PeriodicUpdate(StageCapture& capture, uint64_t loudness_word,
                                        SectionSwitches switches) {
  if (!mControls)
    return;
  if (loudness_word != mLastShownLoudnessWord)
    mControls->MarkDirty(kLoudnessReadoutTag);

  const bool arrived =
      capture.Drain([this](const CaptureBlock& block) { mLive.ProcessBlock(block); });
  if (arrived && !mView.hold)
    ViewUpdate();

  // The view update may not run, but a section switch moved by the host must
  // still grey its controls within this tick.
  const auto grey = [this](const int(&params)[4], bool disabled) {
    for (int p : params)
      if (mControls->IsDisabled(kParameterTagBase + p) != disabled)
        mControls->SetDisabled(kParameterTagBase + p, disabled);
  };
  grey(kClipperControls, SwitchedOff(switches.clipperEnabled));
  grey(kLimiterControls, SwitchedOff(switches.limiterEnabled));
}

uint64_t AnalysisController::ChoosePeak(const AnalysisState& s, int32_t pair) {
  const uint64_t next = s.mNextPosition;
  if (s.mValidSamples < SpectrumAnalyser::kSize)
    return next;
  const auto valid = static_cast<uint64_t>(s.mValidSamples);
  // Frames of the last 120 ms, or all valid ones if fewer.
  const double span = std::trunc(s.mSampleRate * AnalysisState::kPeakSearchSeconds);
  const uint64_t window =
      span > 0.0 && span < static_cast<double>(valid) ? static_cast<uint64_t>(span) : valid;
  const uint64_t earliest = next - window;
  // The window around a peak must start inside the ring and after the pair's
  // last parameter change, and must not end in the future.
  const uint64_t last_change = pair == 0 ? s.mLastClipSectionChange : s.mLastOutputChange;
  const uint64_t ring_start = next - valid + kHalfWindow;
  const uint64_t change_start = last_change + kHalfWindow;

  uint64_t chosen = next;
  float best = kPeakThresholdDb;
  // Newest first with a strict comparison: among equal peaks the newest wins.
  for (int32_t k = 0; k < s.mHistoryFill; ++k) {
    const HistoryEntry& e =
        s.mHistory[(s.mHistoryWriteIndex - 1 - k + AnalysisState::kHistoryLength) %
                   AnalysisState::kHistoryLength];
    if (e.endPosition < earliest)
      break;
    const float level = pair == 0 ? e.clipDepth : e.limiterReduction;
    const uint64_t p = pair == 0 ? e.clipDepthPosition : e.limiterReductionPosition;
    if (p < earliest || p < ring_start || p < change_start || p + kHalfWindow > next)
      continue;
    if (level > best) {
      best = level;
      chosen = p + kHalfWindow;
    }
  }
  return chosen;
}

void AnalysisController::ViewUpdate() {
  const AnalysisState& s = Shown();
  if (mView.view == kSpectrumView) {
    if (s.mRestartCount != mView.seenRestartCount) {
      mView.liveSpectrumPosition = kNoPosition;
      mView.peakSpectrumPosition = kNoPosition;
      mView.seenRestartCount = s.mRestartCount;
    }
    if (s.mNextPosition != mView.liveSpectrumPosition) {
      mLiveAnalyser.Compute(s, mView.pair, s.mNextPosition);
      mView.liveSpectrumPosition = s.mNextPosition;
    }
    const uint64_t chosen = mView.atPeak ? ChoosePeak(s, mView.pair) : s.mNextPosition;
    mView.showingPeak = chosen != s.mNextPosition;
    if (mView.showingPeak && chosen != mView.peakSpectrumPosition) {
      mPeakAnalyser.Compute(s, mView.pair, chosen);
      mView.peakSpectrumPosition = chosen;
    }
  }
  if (mControls) {
    SetHiddenOnChange(kLevelsSelectorTag, mView.view != kLevelsView);
    SetHiddenOnChange(kDepthSelectorTag, mView.view != kReductionView);
    SetHiddenOnChange(kSpectrumSelectorTag, mView.view != kSpectrumView);
    SetHiddenOnChange(kChangeSelectorTag, mView.view != kSpectrumView);
    mControls->MarkDirty(kAnalysisDisplayTag);
  }
}

void AnalysisController::SetHiddenOnChange(int tag, bool hidden) {
  if (mControls->IsHidden(tag) != hidden)
    mControls->SetHidden(tag, hidden);
}

void AnalysisController::EditorOpened(StageCapture& capture) {
  mLive.Reset();
  mView.hold = false;
  mView.peakSpectrumPosition = kNoPosition;
  mView.liveSpectrumPosition = kNoPosition;
  // No curves of an earlier opening until new audio arrives.
  mLiveAnalyser.Clear();
  mPeakAnalyser.Clear();
  mView.showingPeak = false;
  capture.EditorOpened(); // odd and new: capture requested under a fresh generation
}

void AnalysisController::EditorClosed(StageCapture& capture) {
  capture.EditorClosed(); // even: capture stopped
  mLive.Reset();
  mHeld.Reset();
  mView.hold = false;
}

void AnalysisController::SelectView(int32_t view) {
  if (view < kLevelsView || view > kSpectrumView)
    return;
  mView.view = view;
  ViewUpdate();
}

void AnalysisController::ToggleHold() {
  mView.hold = !mView.hold;
  if (mView.hold)
    mHeld.SnapshotOf(mLive);
  mView.liveSpectrumPosition = kNoPosition;
  mView.peakSpectrumPosition = kNoPosition;
  ViewUpdate();
}

void AnalysisController::SelectPair(int32_t pair) {
  if (pair < 0 || pair > 1)
    return;
  mView.pair = pair;
  mView.view = kSpectrumView;
  mView.peakSpectrumPosition = kNoPosition;
  mView.liveSpectrumPosition = kNoPosition;
  ViewUpdate();
}

void AnalysisController::ToggleAtPeak() {
  mView.atPeak = !mView.atPeak;
  mView.view = kSpectrumView;
  ViewUpdate();
}

int32_t* AnalysisController::ScaleField(int which) {
  switch (which) {
  case 0:
    return &mView.levelsScale;
  case 1:
    return &mView.depthScale;
  case 2:
    return &mView.spectrumScale;
  case 3:
    return &mView.changeScale;
  default:
    return nullptr;
  }
}

void AnalysisController::MarkLoudnessReadoutDirty() {
  if (mControls)
    mControls->MarkDirty(kLoudnessReadoutTag);
}

} // namespace kest
