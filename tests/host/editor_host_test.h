#pragma once

// The host side of the editor tests: a host that offers a timer, the built
// module loaded, the instance under test and its editor extension, and every
// instance made on that host destroyed after the case.

#include <vector>

#include <gtest/gtest.h>

#include "support/clap_test_host.h"

namespace kest::test {

class EditorHostTest : public ::testing::Test {
public: // the cases reach the fixture through a reference
  void SetUp() override {
    mHost.mOfferTimerSupport = true;
    ASSERT_TRUE(mModule.Loaded()) << mModule.Error();
  }
  void TearDown() override { DestroyInstances(); }

  // A new instance of `from` on the test's host; null when refused.
  const clap_plugin* NewInstance(const PluginModule& from) {
    const clap_plugin* p = from.Create(mHost);
    if (p)
      mInstances.push_back(p);
    return p;
  }
  void DestroyInstances() {
    for (const clap_plugin* p : mInstances)
      p->destroy(p);
    mInstances.clear();
  }

  // The instance under test.
  void Make() {
    mPlugin = NewInstance(mModule);
    ASSERT_NE(mPlugin, nullptr);
    mGui = static_cast<const clap_plugin_gui*>(mPlugin->get_extension(mPlugin, CLAP_EXT_GUI));
    ASSERT_NE(mGui, nullptr);
  }
  void Destroy() {
    DestroyInstances();
    mPlugin = nullptr;
  }

  TestHost mHost;
  PluginModule mModule{KestModulePath()};
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_gui* mGui = nullptr;

private:
  std::vector<const clap_plugin*> mInstances;
};

} // namespace kest::test
