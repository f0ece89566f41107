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
    mKest = new Kest(nullptr, mHost.Host());
    mPlugin = mKest->GetClapPlugin();
    ASSERT_TRUE(mPlugin->init(mPlugin));
    mParams =
        static_cast<const clap_plugin_params*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
    ASSERT_NE(mParams, nullptr);
    mWindow = std::make_unique<iplug::igraphics::HeadlessWindow>(*mKest);
    Open();
  }
  void TearDown() override {
    mWindow.reset();
    mPlugin->destroy(mPlugin);
  }

  void Open() {
    mUi = mWindow->Open(1.f);
    ASSERT_NE(mUi, nullptr);
  }
  void Close() {
    mWindow->Close();
    mUi = nullptr;
  }
  void DrawFrame() { mWindow->Frame(); }

  // What the host receives at its next flush.
  std::vector<OutputEvents::Event> Flush() {
    OutputEvents out;
    mParams->flush(mPlugin, NoInputEvents(), out.List());
    return out.mEvents;
  }

  // Separate presses a second apart, so that none is a double-click.
  using Mod = iplug::igraphics::IMouseMod;
  static Mod Left() { return iplug::igraphics::HeadlessWindow::Left(); }
  void Press(float x, float y, Mod mod = Left()) {
    mWindow->Advance(1.0);
    mWindow->MouseDown(x, y, mod);
  }
  void MoveTo(float x, float y) { mWindow->MouseMove(x, y); }
  void Release(float x, float y, Mod mod = Left()) { mWindow->MouseUp(x, y, mod); }
  void Click(float x, float y, Mod mod = Left()) {
    Press(x, y, mod);
    Release(x, y, mod);
  }

  // The colour of a text in a full redraw; black when it is not drawn.
  iplug::igraphics::IColor TextColour(const std::string& text) {
    DrawFrame();
    iplug::igraphics::Canvas all;
    mUi->RecordAll(all);
    for (const auto& c : all.List().Commands())
      if (c.op == iplug::igraphics::DrawOp::Text && c.text == text)
        return c.color;
    return {0, 0, 0, 0};
  }
  bool Shown(int tag) { return !mUi->GetControlWithTag(tag)->IsHidden(); }
  double Value(int paramIdx) { return mKest->GetParam(paramIdx)->Value(); }

  TestHost mHost;
  Kest* mKest = nullptr;
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_params* mParams = nullptr;
  std::unique_ptr<iplug::igraphics::HeadlessWindow> mWindow;
  iplug::igraphics::IGraphics* mUi = nullptr;
};

} // namespace kest::test
