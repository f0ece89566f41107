// The ten parameters as a host sees them through "clap.params".

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support/clap_test_host.h"

namespace kest::test {
namespace {

// Sends parameter values as flush events and checks what get_value, value_to_text and
// text_to_value report afterwards. SetUp() makes a fresh instance for each test, so a test starts
// from the defaults, and TearDown() destroys it while the module and host members still exist.
// Value(), Text() and FromText() also expect the call itself to succeed. Numbers are normalized to
// 0..1 on the host's side, while texts carry the real value with its unit.
class ParamsTest : public ::testing::Test {
protected:
  PluginModule mModule{KestModulePath()};
  TestHost mHost;
  const clap_plugin* mPlugin = nullptr;
  const clap_plugin_params* mParams = nullptr;

  void SetUp() override {
    ASSERT_TRUE(mModule.Loaded()) << mModule.Error();
    mPlugin = mModule.Create(mHost);
    ASSERT_NE(mPlugin, nullptr);
    mParams =
        static_cast<const clap_plugin_params*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
    ASSERT_NE(mParams, nullptr);
  }
  void TearDown() override {
    if (mPlugin)
      mPlugin->destroy(mPlugin);
  }

  double Value(clap_id id) {
    // If the call leaves v unwritten, NaN makes the caller's comparison fail too, as it equals
    // nothing.
    double v = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(mParams->get_value(mPlugin, id, &v));
    return v;
  }
  std::string Text(clap_id id, double value) {
    char buffer[CLAP_NAME_SIZE];
    EXPECT_TRUE(mParams->value_to_text(mPlugin, id, value, buffer, sizeof buffer));
    return buffer;
  }
  double FromText(clap_id id, const char* text) {
    double v = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(mParams->text_to_value(mPlugin, id, text, &v));
    return v;
  }
  // Goes through flush, so the value is in place on return without the plug-in being activated.
  void Send(clap_id id, double value) {
    InputEvents in;
    in.AddParamValue(id, value);
    OutputEvents out;
    mParams->flush(mPlugin, in.List(), out.List());
  }
};

struct InfoRow {
  const char* name;
  uint32_t flags;
  double defaultValue;
  const char* defaultText;
};

// In id order, as the test uses the index as the id. The defaults are places within the real
// range: In Gain runs from -12 to 18 dB, so 0 dB is 12/30 = 0.4, and Release from 1 to 100 dB/s,
// so 15 is 14/99.
const InfoRow kInfo[] = {
    {"In Gain", 0x8020, 0.4, "0.0 dB"},
    {"Knee", 0x8020, 1.0 / 6.0, "2.0 dB"},
    {"Out Gain", 0x8020, 0.6, "0.0 dB"},
    {"Clip Threshold", 0x8020, 11.0 / 12.0, "-1.5 dB"},
    {"Threshold", 0x8020, 0.8125, "-4.5 dB"},
    {"Ceiling", 0x8020, 17.0 / 18.0, "-1.0 dB"},
    {"Release", 0x8020, 14.0 / 99.0, "15.0 dB/s"},
    {"Clipper enabled", 0x8021, 1.0, "on"},
    {"Limiter enabled", 0x8021, 1.0, "on"},
    {"Constant gain", 0x8021, 0.0, "off"},
};

TEST_F(ParamsTest, InfoAsTheHostSeesIt) {
  ASSERT_EQ(mParams->count(mPlugin), 10u);
  for (uint32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(kInfo[i].name);
    clap_param_info info;
    // Filled with junk so that a field get_info leaves unwritten can't pass as zero or as an empty
    // string.
    std::memset(&info, 0xAB, sizeof info);
    ASSERT_TRUE(mParams->get_info(mPlugin, i, &info));
    EXPECT_EQ(info.id, i);
    EXPECT_EQ(info.flags, kInfo[i].flags);
    EXPECT_EQ(info.cookie, nullptr);
    EXPECT_STREQ(info.name, kInfo[i].name);
    EXPECT_STREQ(info.module, "");
    EXPECT_EQ(info.min_value, 0.0);
    EXPECT_EQ(info.max_value, 1.0);
    EXPECT_NEAR(info.default_value, kInfo[i].defaultValue, 1e-15);
    EXPECT_NEAR(Value(i), kInfo[i].defaultValue, 1e-15);
    EXPECT_EQ(Text(i, info.default_value), kInfo[i].defaultText);
  }
  clap_param_info info;
  // 10 is the first index past the end, and must be refused rather than clamped.
  EXPECT_FALSE(mParams->get_info(mPlugin, 10, &info));
  double v;
  EXPECT_FALSE(mParams->get_value(mPlugin, 10, &v));
}

TEST_F(ParamsTest, HostValuesAreNormalizedForNumbersAndRealForSwitches) {
  struct Case {
    clap_id id;
    double hostValue;
    double expectedHostValue; // what get_value reports afterwards
    const char* text;
  };
  const Case cases[] = {
      {4, 0.5, 0.5, "-12.0 dB"},                        // Threshold
      {6, 1.0, 1.0, "100.0 dB/s"},                      // Release
      {6, 0.0, 0.0, "1.0 dB/s"},   {8, 0.5, 1.0, "on"}, // Limiter enabled: rounds half up
      {8, 0.49, 0.0, "off"},       {9, 0.5, 1.0, "on"},
      {0, 2.0, 1.0, "18.0 dB"}, // out of range is clamped
      {0, -1.0, 0.0, "-12.0 dB"},
  };
  // The cases share one instance, but each sends its own value first, so none depends on the one
  // before. Threshold spans -24 to 0 dB, so 0.5 reads as -12; a switch sent 0.5 reports 1.0, not
  // what was sent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Send(c.id, c.hostValue);
    EXPECT_DOUBLE_EQ(Value(c.id), c.expectedHostValue);
    EXPECT_EQ(Text(c.id, Value(c.id)), c.text);
  }
}

TEST_F(ParamsTest, NotANumberKeepsThePreviousValue) {
  // Moved off its default of 0.8125 first, so a reset to the default would not pass as keeping the
  // value.
  Send(4, 0.5);
  Send(4, std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(Value(4), 0.5);
  Send(7, std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(Value(7), 1.0);
  char buffer[64];
  EXPECT_FALSE(mParams->value_to_text(mPlugin, 4, std::numeric_limits<double>::quiet_NaN(), buffer,
                                      sizeof buffer));
}

TEST_F(ParamsTest, TextToValue) {
  struct Case {
    clap_id id;
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {4, "-4.5 dB", 0.8125},  {4, "  -12", 0.5},           {4, "+0", 1.0},  {4, "-1.2e1dB", 0.5},
      {4, "-30", 0.0},                            // constrained
      {4, "dB", 1.0},                             // no number reads as 0.0
      {4, "nan", 1.0},                            // not a number here: 0.0
      {4, "-inf", 1.0},        {4, "-0x10", 1.0}, // "-0" then junk: hexadecimal is not read
      {4, "-1e999", 0.0},                         // beyond double: clamped at the minimum
      {4, "-.5", 23.5 / 24.0}, {6, "15 dB/s", 14.0 / 99.0}, {7, "off", 0.0}, {7, "on", 1.0},
      {7, "1", 0.0}, // only the value texts count for a switch
      {7, "On", 0.0},
  };
  // Expected values are normalized: "-.5" on the -24 to 0 dB range is 23.5/24. Text without a
  // number reads as 0 dB, the top of that range, hence 1.0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(FromText(c.id, c.text), c.expected, 1e-15);
  }
}

TEST_F(ParamsTest, TextDoesNotDependOnTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because later setlocale calls may overwrite the string it returned.
  const std::string saved = previous ? previous : "C";
  const char* german = nullptr;
  // Locale names differ between systems; the first one accepted stays set for the two calls below.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German"})
    if ((german = std::setlocale(LC_NUMERIC, name)))
      break;
  if (!german)
    GTEST_SKIP() << "no German locale on this machine";
  // A German decimal separator is a comma, so a parser that followed the locale would stop at -4
  // and give 20/24 instead of 0.8125.
  const double threshold = FromText(4, "-4.5 dB");
  const std::string text = Text(4, 0.8125);
  // The locale belongs to the whole process, so it is put back before the results are checked.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_NEAR(threshold, 0.8125, 1e-15);
  EXPECT_EQ(text, "-4.5 dB");
}

TEST_F(ParamsTest, ValueToTextNeverWritesPastTheBuffer) {
  // "-4.5 dB" needs 8 bytes with its terminating zero.
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // One byte short: the call must refuse and leave the buffer untouched, not write a shortened
  // text.
  EXPECT_FALSE(mParams->value_to_text(mPlugin, 4, 0.8125, buffer, 7));
  for (char c : buffer)
    EXPECT_EQ(c, '#');
  EXPECT_FALSE(mParams->value_to_text(mPlugin, 4, 0.8125, buffer, 0));
  EXPECT_TRUE(mParams->value_to_text(mPlugin, 4, 0.8125, buffer, 8));
  EXPECT_STREQ(buffer, "-4.5 dB");
  // The text and its zero fill indexes 0 to 7, so index 8 shows whether an exact fit stays within
  // bounds.
  EXPECT_EQ(buffer[8], '#');
}

// Rounded to one decimal, -0.01 becomes negative zero, which plain formatting would print as
// "-0.0".
TEST_F(ParamsTest, ZeroNeverPrintsNegative) {
  // In Gain at -0.01 dB and at -0.0 both read "0.0 dB".
  EXPECT_EQ(Text(0, (-0.01 + 12.0) / 30.0), "0.0 dB");
  EXPECT_EQ(Text(0, 0.4), "0.0 dB");
}

TEST_F(ParamsTest, LastOfSeveralEventsWins) {
  InputEvents in;
  // All four go in one list, and the last is neither the largest nor the smallest, so taking an
  // extreme or the first would show.
  for (double v : {0.1, 0.9, 0.3, 0.7})
    in.AddParamValue(1, v);
  OutputEvents out;
  mParams->flush(mPlugin, in.List(), out.List());
  EXPECT_DOUBLE_EQ(Value(1), 0.7);
  // Changes that came from the host are not echoed back to it.
  EXPECT_TRUE(out.mEvents.empty());
}

TEST_F(ParamsTest, EventsOutsideTheCoreSpaceAreIgnored) {
  clap_event_param_value event;
  std::memset(&event, 0, sizeof event);
  event.header.size = sizeof event;
  // Everything but the space id makes this a valid event for Threshold, and its 0.0 differs from
  // the default, so applying it would show below.
  event.header.space_id = 77;
  event.header.type = CLAP_EVENT_PARAM_VALUE;
  event.param_id = 4;
  event.value = 0.0;
  InputEvents in;
  in.Add(&event.header);
  in.AddParamValue(12, 0.5); // unknown parameter
  OutputEvents out;
  mParams->flush(mPlugin, in.List(), out.List());
  EXPECT_DOUBLE_EQ(Value(4), 0.8125);
}

} // namespace
} // namespace kest::test
