#pragma once

#include <memory>

#include "analysis/analysis_controller.h"
#include "analysis/editor_controls.h"
#include "framework/plug/iplug_clap.h"
#include "plugin/block_processor.h"
#include "ui/editor_bindings.h"

namespace kest {

// One instance of the plug-in: the framework part with Kest's configuration,
// its ten parameters, and the operations Kest replaces.
class Kest final : public iplug::IPlugCLAP {
public:
  Kest(const clap_plugin_descriptor* descriptor, const clap_host* host);
  ~Kest() override;

  // Links "Threshold" and "Ceiling" while "Constant gain" is on, then does
  // the framework's own step.
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;

  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  void OnReset() override;

  // [main-thread] The periodic update of the analysis, every timer tick.
  void OnIdle() override;
  // [main-thread] The framework's push of values, then the analysis restarts
  // and the capture starts under a new generation.
  void OnUIOpen() override;
  // [main-thread] Stops the capture and forgets the analysed stream.
  void OnUIClose() override;

  // [main-thread] The open editor's controls; null while no editor is open.
  void SetEditorControls(EditorControls* controls);
  // [main-thread] The analysis buttons, scale selectors and display reach
  // their actions, lit states, scale fields and data here.
  AnalysisController& Analysis() { return *mAnalysis; }
  // [main-thread] The loudness readout's "Reset": asks the audio thread for a
  // new measurement and repaints the readout.
  void ResetLoudness();
  // [main-thread] What the loudness readout draws (0 while a reset is pending);
  // it then records the word with Analysis().SetLastShownLoudnessWord().
  uint64_t LoudnessWordToShow() const { return mProcessor->LoudnessWordToShow(); }

  BlockProcessor& Processor() { return *mProcessor; }

  // What the editor's layout binds besides the parameters.
  kest_ui::EditorBindings MakeEditorBindings();

protected:
  bool GuiGetResizeHints(clap_gui_resize_hints* hints) override;
  // The canvas at draw scales 0.65 to 1.5: every size the host is told.
  iplug::igraphics::EditorSizeRule GuiSizeRule() const override;

private:
  ParameterSnapshot ReadParameters() const;

  // Heap-held: the capture ring alone is over a megabyte.
  std::unique_ptr<BlockProcessor> mProcessor;
  // The editor side of the analysis; made here, used on the main thread.
  std::unique_ptr<AnalysisController> mAnalysis;
  // The open editor's controls as the analysis sees them.
  std::unique_ptr<EditorControls> mEditorControls;
};

} // namespace kest
