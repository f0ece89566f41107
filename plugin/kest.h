#pragma once

#include <memory>

#include "framework/plug/iplug_clap.h"
#include "plugin/block_processor.h"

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

  BlockProcessor& Processor() { return *mProcessor; }

protected:
  bool GuiGetResizeHints(clap_gui_resize_hints* hints) override;
  bool GuiAdjustSize(uint32_t* width, uint32_t* height) override;
  float GuiScaleForSize(uint32_t width, uint32_t height, float screenScale) override;

private:
  ParameterSnapshot ReadParameters() const;

  // Heap-held: the capture ring alone is over a megabyte.
  std::unique_ptr<BlockProcessor> mProcessor;
};

} // namespace kest
