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
  if (!controls_)
    return;
  if (loudness_word != last_shown_loudness_word_)
    controls_->MarkDirty(kLoudnessReadoutTag);

  const bool arrived =
      capture.Drain([this](const CaptureBlock& block) { live_.ProcessBlock(block); });
  if (arrived && !view_.hold)
    ViewUpdate();

  // The view update may not run, but a section switch moved by the host must
  // still grey its controls within this tick.
  const auto grey = [this](const int(&params)[4], bool disabled) {
    for (int p : params)
      if (controls_->IsDisabled(kParameterTagBase + p) != disabled)
        controls_->SetDisabled(kParameterTagBase + p, disabled);
  };
  grey(kClipperControls, SwitchedOff(switches.clipper_enabled));
  grey(kLimiterControls, SwitchedOff(switches.limiter_enabled));
}

uint64_t AnalysisController::ChoosePeak(const AnalysisState& s, int32_t pair) {
  const uint64_t next = s.next_position;
  if (s.valid_samples < SpectrumAnalyser::kSize)
    return next;
  const auto valid = static_cast<uint64_t>(s.valid_samples);
  // Frames of the last 120 ms, or all valid ones if fewer.
  const double span = std::trunc(s.sample_rate * AnalysisState::kPeakSearchSeconds);
  const uint64_t window =
      span > 0.0 && span < static_cast<double>(valid) ? static_cast<uint64_t>(span) : valid;
  const uint64_t earliest = next - window;
  // The window around a peak must start inside the ring and after the pair's
  // last parameter change, and must not end in the future.
  const uint64_t last_change = pair == 0 ? s.last_clip_section_change : s.last_output_change;
  const uint64_t ring_start = next - valid + kHalfWindow;
  const uint64_t change_start = last_change + kHalfWindow;

  uint64_t chosen = next;
  float best = kPeakThresholdDb;
  // Newest first with a strict comparison: among equal peaks the newest wins.
  for (int32_t k = 0; k < s.history_fill; ++k) {
    const HistoryEntry& e =
        s.history[(s.history_write_index - 1 - k + AnalysisState::kHistoryLength) %
                  AnalysisState::kHistoryLength];
    if (e.end_position < earliest)
      break;
    const float level = pair == 0 ? e.clip_depth : e.limiter_reduction;
    const uint64_t p = pair == 0 ? e.clip_depth_position : e.limiter_reduction_position;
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
  if (view_.view == kSpectrumView) {
    if (s.restart_count != view_.seen_restart_count) {
      view_.live_spectrum_position = kNoPosition;
      view_.peak_spectrum_position = kNoPosition;
      view_.seen_restart_count = s.restart_count;
    }
    if (s.next_position != view_.live_spectrum_position) {
      live_analyser_.Compute(s, view_.pair, s.next_position);
      view_.live_spectrum_position = s.next_position;
    }
    const uint64_t chosen = view_.at_peak ? ChoosePeak(s, view_.pair) : s.next_position;
    view_.showing_peak = chosen != s.next_position;
    if (view_.showing_peak && chosen != view_.peak_spectrum_position) {
      peak_analyser_.Compute(s, view_.pair, chosen);
      view_.peak_spectrum_position = chosen;
    }
  }
  if (controls_) {
    SetHiddenOnChange(kLevelsSelectorTag, view_.view != kLevelsView);
    SetHiddenOnChange(kDepthSelectorTag, view_.view != kReductionView);
    SetHiddenOnChange(kSpectrumSelectorTag, view_.view != kSpectrumView);
    SetHiddenOnChange(kChangeSelectorTag, view_.view != kSpectrumView);
    controls_->MarkDirty(kAnalysisDisplayTag);
  }
}

void AnalysisController::SetHiddenOnChange(int tag, bool hidden) {
  if (controls_->IsHidden(tag) != hidden)
    controls_->SetHidden(tag, hidden);
}

void AnalysisController::EditorOpened(StageCapture& capture) {
  live_.Reset();
  view_.hold = false;
  view_.peak_spectrum_position = kNoPosition;
  view_.live_spectrum_position = kNoPosition;
  capture.EditorOpened(); // odd and new: capture requested under a fresh generation
}

void AnalysisController::EditorClosed(StageCapture& capture) {
  capture.EditorClosed(); // even: capture stopped
  live_.Reset();
  held_.Reset();
  view_.hold = false;
}

void AnalysisController::SelectView(int32_t view) {
  if (view < kLevelsView || view > kSpectrumView)
    return;
  view_.view = view;
  ViewUpdate();
}

void AnalysisController::ToggleHold() {
  view_.hold = !view_.hold;
  if (view_.hold)
    held_.SnapshotOf(live_);
  view_.live_spectrum_position = kNoPosition;
  view_.peak_spectrum_position = kNoPosition;
  ViewUpdate();
}

void AnalysisController::SelectPair(int32_t pair) {
  if (pair < 0 || pair > 1)
    return;
  view_.pair = pair;
  view_.view = kSpectrumView;
  view_.peak_spectrum_position = kNoPosition;
  view_.live_spectrum_position = kNoPosition;
  ViewUpdate();
}

void AnalysisController::ToggleAtPeak() {
  view_.at_peak = !view_.at_peak;
  view_.view = kSpectrumView;
  ViewUpdate();
}

int32_t* AnalysisController::ScaleField(int which) {
  switch (which) {
  case 0:
    return &view_.levels_scale;
  case 1:
    return &view_.depth_scale;
  case 2:
    return &view_.spectrum_scale;
  case 3:
    return &view_.change_scale;
  default:
    return nullptr;
  }
}

void AnalysisController::MarkLoudnessReadoutDirty() {
  if (controls_)
    controls_->MarkDirty(kLoudnessReadoutTag);
}

} // namespace kest
