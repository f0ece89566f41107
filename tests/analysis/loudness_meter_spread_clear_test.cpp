// The meter fed in runs of frames and cleared in pieces against the meter as
// it was (fed frame by frame, one channel at a time, cleared all at once):
// the readings must match to the bit after every run, with resets at awkward
// moments, the clearing left behind, channel counts and rates that change.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/loudness_meter.h"
#include "support/reference_loudness_meter.h"

namespace kest {
namespace {

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

void ExpectSameReadings(const LoudnessMeter& m, const test::ReferenceLoudnessMeter& ref) {
  ASSERT_EQ(Bits(m.IntegratedLoudness()), Bits(ref.IntegratedLoudness()));
  ASSERT_EQ(m.TotalFrameCount(), ref.TotalFrameCount());
  ASSERT_EQ(Bits(m.SampleRate()), Bits(ref.SampleRate()));
  ASSERT_EQ(Bits(m.CarriedSeconds()), Bits(ref.CarriedSeconds()));
}

TEST(LoudnessMeterSpreadClear, MatchesTheFrameByFrameMeterClearedAtOnce) {
  for (uint64_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    auto m = std::make_unique<LoudnessMeter>();
    auto ref = std::make_unique<test::ReferenceLoudnessMeter>();
    double rate = 48000.0;
    m->Prepare(rate);
    ref->Prepare(rate);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 999), run(0, 1500);
    double rms = 0.3;
    int channels = 2;
    bool keepClearing = true; // false: the clearing falls behind the feeding
    int measured = 0;
    int64_t t = 0;

    for (int step = 0; step < 4000; ++step) {
      const int roll = pick(rng);
      if (roll < 20)
        rms = std::pow(10.0, (-80.0 + 86.0 * (pick(rng) / 999.0)) / 20.0);
      if (roll >= 20 && roll < 30)
        channels = pick(rng) % 3;
      if (roll >= 30 && roll < 45) {
        m->BeginClear();
        ref->Clear();
        keepClearing = pick(rng) % 4 != 0;
      }
      if (roll >= 45 && roll < 48) {
        rate = roll == 45 ? 44100.0 : roll == 46 ? 96000.0 : 48000.0;
        m->Prepare(rate);
        ref->Prepare(rate);
      }
      // Runs that end on and around sub-block ends as well as anywhere.
      int frames = run(rng);
      if (roll >= 900) {
        const int length = static_cast<int>(std::lround(rate * 0.1));
        frames = length - static_cast<int>(ref->TotalFrameCount() % static_cast<uint64_t>(length)) +
                 static_cast<int>(pick(rng) % 3) - 1;
        frames = std::max(frames, 0);
      }
      if (keepClearing)
        m->ContinueClear(frames);

      std::vector<double> x(2 * static_cast<size_t>(frames));
      for (int i = 0; i < frames; ++i, ++t)
        for (int c = 0; c < 2; ++c)
          x[2 * static_cast<size_t>(i) + static_cast<size_t>(c)] =
              t % 70001 == 777 ? std::numeric_limits<double>::infinity() : rms * noise(rng);
      {
        LoudnessMeter::Feed feed(*m);
        for (int i = 0; i < frames; ++i)
          feed.Add(&x[2 * static_cast<size_t>(i)], channels);
      }
      for (int i = 0; i < frames; ++i)
        ref->AddFrame(&x[2 * static_cast<size_t>(i)], channels);
      ASSERT_NO_FATAL_FAILURE(ExpectSameReadings(*m, *ref)) << "step " << step;
      measured += std::isfinite(ref->IntegratedLoudness());
    }
    EXPECT_GT(measured, 1000);
  }
}

TEST(LoudnessMeterSpreadClear, FinishesWithinFourSubBlocksOfFramesAtAnyBlockWidth) {
  auto m = std::make_unique<LoudnessMeter>();
  for (double rate : {8000.0, 48000.0, 192000.0}) {
    m->Prepare(rate);
    for (int width : {1, 64, 256, 4096}) {
      SCOPED_TRACE(testing::Message() << "rate " << rate << ", width " << width);
      m->BeginClear();
      EXPECT_TRUE(m->Clearing());
      const int64_t horizon = 4 * std::lround(rate * 0.1);
      int64_t frames = 0;
      while (m->Clearing()) {
        m->ContinueClear(width);
        frames += width;
      }
      // Done at the latest in the block that holds the horizon's frame.
      EXPECT_LT(frames - width, horizon);
    }
  }
}

} // namespace
} // namespace kest
