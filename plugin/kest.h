#pragma once

#include "framework/plug/iplug_clap.h"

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

protected:
  bool GuiGetResizeHints(clap_gui_resize_hints* hints) override;
  bool GuiAdjustSize(uint32_t* width, uint32_t* height) override;
};

} // namespace kest
