#pragma once

#include <memory>

#include "framework/plug/iplug_clap.h"
#include "plugin/block_processor.h"
#include "plugin/view_choices.h"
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
  // A newly opened editor starts with Hold off.
  void OnUIOpen() override;

  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override;
  void OnReset() override;

  BlockProcessor& Processor() { return *mProcessor; }
  ViewChoices& View() { return mView; }

  // What the editor's layout binds besides the parameters.
  kest_ui::EditorBindings MakeEditorBindings();

protected:
  bool GuiGetResizeHints(clap_gui_resize_hints* hints) override;
  bool GuiAdjustSize(uint32_t* width, uint32_t* height) override;

private:
  ParameterSnapshot ReadParameters() const;
  // Shows exactly the scale selectors of the current view.
  void ShowViewSelectors();

  // Heap-held: the capture ring alone is over a megabyte.
  std::unique_ptr<BlockProcessor> mProcessor;
  ViewChoices mView;
};

} // namespace kest
