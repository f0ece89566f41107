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
  double clipperEnabled = 1.0;
  double limiterEnabled = 1.0;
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
  void SetControls(EditorControls* controls) { mControls = controls; }
  EditorControls* Controls() const { return mControls; }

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
  bool IsViewLit(int32_t view) const { return mView.view == view; }
  void ToggleHold();
  bool IsHoldLit() const { return mView.hold; }
  void SelectPair(int32_t pair); // 0 "Clipper", 1 "Limiter"; shows the Spectrum view
  bool IsPairLit(int32_t pair) const { return mView.pair == pair && mView.view == kSpectrumView; }
  void ToggleAtPeak(); // shows the Spectrum view
  bool IsAtPeakLit() const { return mView.atPeak && mView.view == kSpectrumView; }

  // ---- Scale selectors ----
  // The field a selector edits: 0 levels, 1 depth, 2 spectrum, 3 change scale;
  // null for any other number.
  int32_t* ScaleField(int which);
  // A selector stored a new index into its field.
  void ScaleChanged() { ViewUpdate(); }

  // ---- Loudness readout ----
  uint64_t LastShownLoudnessWord() const { return mLastShownLoudnessWord; }
  void SetLastShownLoudnessWord(uint64_t word) { mLastShownLoudnessWord = word; }
  // After a loudness reset request: repaint the readout when an editor is open.
  void MarkLoudnessReadoutDirty();

  // ---- What the display draws ----
  const AnalysisViewState& View() const { return mView; }
  // The state shown: the held one while Hold is on, else the live one.
  const AnalysisState& Shown() const { return mView.hold ? mHeld : mLive; }
  const AnalysisState& Live() const { return mLive; }
  const AnalysisState& Held() const { return mHeld; }
  const SpectrumAnalyser& LiveAnalyser() const { return mLiveAnalyser; }
  const SpectrumAnalyser& PeakAnalyser() const { return mPeakAnalyser; }
  // Of the shown state's stream; 0 before any block arrived.
  double SampleRate() const { return Shown().mSampleRate; }

  // Window end of the largest recent peak of the pair whose 4096-frame window
  // lies in the state's ring, after the pair's last parameter change, and ends
  // no later than the newest frame; the newest position when there is none.
  static uint64_t ChoosePeak(const AnalysisState& state, int32_t pair);

private:
  void SetHiddenOnChange(int tag, bool hidden);

  AnalysisState mLive;
  AnalysisState mHeld;
  SpectrumAnalyser mLiveAnalyser;
  SpectrumAnalyser mPeakAnalyser;
  AnalysisViewState mView;
  uint64_t mLastShownLoudnessWord = 0;
  EditorControls* mControls = nullptr;
};

} // namespace kest
