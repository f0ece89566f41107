/*
 * Checks the packing of a loudness reading into one 64-bit word and its recovery. Whole seconds go
 * in the upper 32 bits and the loudness code, 10000 plus ten times the value, in the lower, with
 * code 0 meaning no value.
 */
#include "analysis/loudness_word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kest {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first four numbers are the packer's arguments; seconds and code are the expected halves of
// the word. For example, 220500 frames at 44100 Hz plus 10 carried seconds give 15.
struct PackCase {
  const char* name;
  double integrated;
  uint64_t frames;
  double rate;
  double carried;
  uint32_t seconds;
  uint32_t code;
};

TEST(LoudnessWord, PacksSecondsAndCode) {
  const PackCase cases[] = {
      {"nothing measured", -kInf, 0, 48000.0, 0.0, 0, 0},
      {"-23 LUFS after 95.7 s", -23.0, 4593600, 48000.0, 0.0, 95, 9770},
      {"0 LUFS", 0.0, 48000, 48000.0, 0.0, 1, 10000},
      {"+3 LUFS", 3.0, 0, 48000.0, 0.0, 0, 10030},
      {"NaN shows nothing", kNaN, 96000, 48000.0, 0.0, 2, 0},
      {"+inf shows nothing", kInf, 96000, 48000.0, 0.0, 2, 0},
      {"halves round away from zero, up", 0.25, 0, 48000.0, 0.0, 0, 10003},
      {"halves round away from zero, down", -0.25, 0, 48000.0, 0.0, 0, 9997},
      {"carried seconds add to this rate's time", -23.0, 220500, 44100.0, 10.0, 15, 9770},
      {"rate 0 counts only carried seconds", -23.0, 123456, 0.0, 7.9, 7, 9770},
      {"negative rate counts only carried seconds", -23.0, 123456, -1.0, 0.0, 0, 9770},
      {"seconds beyond 32 bits lose their upper bits", -23.0, 0, 48000.0, 4294967296.0 + 5.0, 5,
       9770},
  };
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t word = PackLoudnessWord(c.integrated, c.frames, c.rate, c.carried);
    // Widening to 64 bits comes first, since shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(word, (uint64_t{c.seconds} << 32) | c.code);
    const LoudnessReading r = UnpackLoudnessWord(word);
    EXPECT_EQ(r.mSeconds, c.seconds);
    EXPECT_EQ(r.mCode, c.code);
    // Time alone is not a value: the NaN case has 2 seconds and still reports none.
    EXPECT_EQ(r.HasValue(), c.code != 0);
  }
}

TEST(LoudnessWord, ReaderRecoversTheLoudnessToATenth) {
  // -1500 needs the code 10000 - 15000 = -5000, so negative codes must survive the unsigned field.
  for (double lufs : {-23.0, 0.0, 3.0, -70.0, -69.9, 800.0, -1500.0, 3082.5}) {
    SCOPED_TRACE(lufs);
    const LoudnessReading r = UnpackLoudnessWord(PackLoudnessWord(lufs, 0, 48000.0, 0.0));
    ASSERT_TRUE(r.HasValue());
    EXPECT_DOUBLE_EQ(r.Lufs(), lufs);
  }
}

TEST(LoudnessWord, ZeroWordShowsNothing) {
  const LoudnessReading r = UnpackLoudnessWord(0);
  EXPECT_FALSE(r.HasValue());
  EXPECT_EQ(r.mSeconds, 0u);
}

} // namespace
} // namespace kest
