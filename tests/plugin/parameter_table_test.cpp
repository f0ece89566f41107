// The parameter table and the signal chain agree on the defaults, and the
// framework sees the configuration record as defined.

#include <gtest/gtest.h>

#include "dsp/parameter_snapshot.h"
#include "plugin/kest.h"
#include "plugin/kest_config.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

// Both tests compare exactly, so a change to the table or the record fails until these numbers
// change too. The first builds a bare instance and stops at once if the parameter count is off,
// since its loop indexes the instance and the default table alike. It checks values before init,
// and expects one decimal for indexes 0 to 6, none from 7 on. The second reads a configuration
// record without building a plug-in.
TEST(ParameterTable, DefaultsMatchTheChainsDefaults) {
  TestHost host;
  Kest kest(nullptr, host.Host());
  ASSERT_EQ(kest.NParams(), kParameterCount);
  for (int i = 0; i < kParameterCount; ++i) {
    EXPECT_EQ(kest.GetParam(i)->GetDefault(), kParameterDefaults[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(kest.GetParam(i)->Value(), kParameterDefaults[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(kest.GetParam(i)->GetDisplayPrecision(), i < 7 ? 1 : 0) << i;
  }
}

TEST(ParameterTable, ConfigurationRecord) {
  const iplug::Config c = MakeKestConfig();
  EXPECT_EQ(c.nParams, 10);
  EXPECT_EQ(c.nPresets, 1);
  EXPECT_STREQ(c.channelIOStr, "1-1 2-2");
  EXPECT_EQ(c.vendorVersion, 65541);
  EXPECT_EQ(static_cast<uint32_t>(c.uniqueID), 0x4B657374u); // "Kest"
  EXPECT_EQ(static_cast<uint32_t>(c.mfrID), 0x51756C66u);    // "Qulf"
  EXPECT_EQ(c.plugMinWidth, 373);
  EXPECT_EQ(c.plugMaxWidth, 3360);
  EXPECT_EQ(c.plugMinHeight, 236);
  EXPECT_EQ(c.plugMaxHeight, 2130);
  EXPECT_TRUE(c.plugHasUI);
  EXPECT_TRUE(c.plugHostResize);
  EXPECT_FALSE(c.plugDoesChunks);
}

} // namespace
} // namespace kest::test
