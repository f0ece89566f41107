#pragma once

#include <cstdint>

#include "analysis/analysis_state.h"
#include "analysis/analysis_view_state.h"
#include "analysis/editor_controls.h"
#include "analysis/spectrum_analyser.h"
#include "analysis/stage_capture.h"

namespace kest {

// The two section switches as the editor sees them (real values, 0 or 1).
struct SectionSwitches {
  double clipper_enabled = 1.0;
  double limiter_enabled = 1.0;
};

// The editor side of the analysis: the live and held analysis states, the live
// and at-peak spectrum analysers, the user's view choices and the loudness word
// last shown. It runs the periodic update, starts and stops the capture as the
// editor opens and closes, and carries out the analysis buttons' actions.
//
// Main thread only. Everything is made at construction (about 0.6 MB: keep it
// on the heap). Afterwards only the sample rings allocate: the live ring when
// the captured stream restarts at a new size, the held ring when Hold first
// copies a larger one.
class AnalysisController {
public:
  AnalysisController() = default;
  AnalysisController(const AnalysisController&) = delete;
  AnalysisController& operator=(const AnalysisController&) = delete;

  // The open editor's controls, or null while no editor is open.
  void SetControls(EditorControls* controls) { controls_ = controls; }
  EditorControls* Controls() const { return controls_; }

  // Every 20 ms tick. Does nothing without controls. loudness_word: the
  // published word when no loudness reset is pending, else 0.
  void PeriodicUpdate(StageCapture& capture, uint64_t loudness_word, SectionSwitches switches);

  // Recomputes the spectra the shown view needs, shows its selectors and marks
  // the display for repaint.
  void ViewUpdate();

  void EditorOpened(StageCapture& capture);
  void EditorClosed(StageCapture& capture);

  // ---- Button actions and lit queries ----
  void SelectView(int32_t view); // kLevelsView, kReductionView, kSpectrumView
  bool IsViewLit(int32_t view) const { return view_.view == view; }
  void ToggleHold();
  bool IsHoldLit() const { return view_.hold; }
  void SelectPair(int32_t pair); // 0 "Clipper", 1 "Limiter"; shows the Spectrum view
  bool IsPairLit(int32_t pair) const { return view_.pair == pair && view_.view == kSpectrumView; }
  void ToggleAtPeak(); // shows the Spectrum view
  bool IsAtPeakLit() const { return view_.at_peak && view_.view == kSpectrumView; }

  // ---- Scale selectors ----
  // The field a selector edits: 0 levels, 1 depth, 2 spectrum, 3 change scale;
  // null for any other number.
  int32_t* ScaleField(int which);
  // A selector stored a new index into its field.
  void ScaleChanged() { ViewUpdate(); }

  // ---- Loudness readout ----
  uint64_t LastShownLoudnessWord() const { return last_shown_loudness_word_; }
  void SetLastShownLoudnessWord(uint64_t word) { last_shown_loudness_word_ = word; }
  // After a loudness reset request: repaint the readout when an editor is open.
  void MarkLoudnessReadoutDirty();

  // ---- What the display draws ----
  const AnalysisViewState& View() const { return view_; }
  // The state shown: the held one while Hold is on, else the live one.
  const AnalysisState& Shown() const { return view_.hold ? held_ : live_; }
  const AnalysisState& Live() const { return live_; }
  const AnalysisState& Held() const { return held_; }
  const SpectrumAnalyser& LiveAnalyser() const { return live_analyser_; }
  const SpectrumAnalyser& PeakAnalyser() const { return peak_analyser_; }
  // Of the shown state's stream; 0 before any block arrived.
  double SampleRate() const { return Shown().sample_rate; }

  // Window end of the largest recent peak of the pair whose 4096-frame window
  // lies in the state's ring, after the pair's last parameter change, and ends
  // no later than the newest frame; the newest position when there is none.
  static uint64_t ChoosePeak(const AnalysisState& state, int32_t pair);

private:
  void SetHiddenOnChange(int tag, bool hidden);

  AnalysisState live_;
  AnalysisState held_;
  SpectrumAnalyser live_analyser_;
  SpectrumAnalyser peak_analyser_;
  AnalysisViewState view_;
  uint64_t last_shown_loudness_word_ = 0;
  EditorControls* controls_ = nullptr;
};

} // namespace kest
