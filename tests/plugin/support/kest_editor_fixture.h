#pragma once

// A whole Kest instance with its editor open, input injected in logical
// units, and what the host receives through its event lists.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/editor/headless_window.h"
#include "framework/editor/igraphics.h"
#include "framework/graphics/canvas.h"
#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "support/clap_test_host.h"

namespace kest::test {

class KestEditorFixture : public ::testing::Test {
protected:
  void SetUp() override {
    kest = new Kest(nullptr, host.Host());
    plugin = kest->GetClapPlugin();
    ASSERT_TRUE(plugin->init(plugin));
    params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    ASSERT_NE(params, nullptr);
    window = std::make_unique<iplug::igraphics::HeadlessWindow>(*kest);
    Open();
  }
  void TearDown() override {
    window.reset();
    plugin->destroy(plugin);
  }

  void Open() {
    ui = window->Open(1.f);
    ASSERT_NE(ui, nullptr);
  }
  void Close() {
    window->Close();
    ui = nullptr;
  }
  void DrawFrame() { window->Frame(); }

  // What the host receives at its next flush.
  std::vector<OutputEvents::Event> Flush() {
    OutputEvents out;
    params->flush(plugin, NoInputEvents(), out.List());
    return out.events;
  }

  // Separate presses a second apart, so that none is a double-click.
  using Mod = iplug::igraphics::IMouseMod;
  static Mod Left() { return iplug::igraphics::HeadlessWindow::Left(); }
  void Press(float x, float y, Mod mod = Left()) {
    window->Advance(1.0);
    window->MouseDown(x, y, mod);
  }
  void MoveTo(float x, float y) { window->MouseMove(x, y); }
  void Release(float x, float y, Mod mod = Left()) { window->MouseUp(x, y, mod); }
  void Click(float x, float y, Mod mod = Left()) {
    Press(x, y, mod);
    Release(x, y, mod);
  }

  // The colour of a text in a full redraw; black when it is not drawn.
  iplug::igraphics::IColor TextColour(const std::string& text) {
    DrawFrame();
    iplug::igraphics::Canvas all;
    ui->RecordAll(all);
    for (const auto& c : all.List().Commands())
      if (c.op == iplug::igraphics::DrawOp::Text && c.text == text)
        return c.color;
    return {0, 0, 0, 0};
  }
  bool Shown(int tag) { return !ui->GetControlWithTag(tag)->IsHidden(); }
  double Value(int paramIdx) { return kest->GetParam(paramIdx)->Value(); }

  TestHost host;
  Kest* kest = nullptr;
  const clap_plugin* plugin = nullptr;
  const clap_plugin_params* params = nullptr;
  std::unique_ptr<iplug::igraphics::HeadlessWindow> window;
  iplug::igraphics::IGraphics* ui = nullptr;
};

} // namespace kest::test
