#pragma once

// One initialised Kest instance on the test host, destroyed through the
// plug-in record as a host does, with its parameter extension at hand.

#include <gtest/gtest.h>

#include "plugin/kest.h"
#include "support/clap_test_host.h"

namespace kest::test {

class KestInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    mKest = new Kest(nullptr, mHost.Host());
    mPlugin = mKest->GetClapPlugin();
    ASSERT_TRUE(mPlugin->init(mPlugin));
    mParams =
        static_cast<const clap_plugin_params*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
  }
  void TearDown() override { mPlugin->destroy(mPlugin); }

  TestHost mHost;
  Kest* mKest = nullptr; // deleted by destroy
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_params* mParams = nullptr;
};

} // namespace kest::test
