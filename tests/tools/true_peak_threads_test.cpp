// The true peak of a buffer measured with a thread per channel reads exactly
// what one meter fed the whole interleaved buffer reads: each channel's own
// samples, its ringing after the end, and the largest of them.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "true_peak_meter.h"

namespace {

using kest_host::MeasureTruePeakDbtp;
using kest_host::TruePeakMeter;

TEST(TruePeakThreadsTest, ReadsWhatOneMeterReads) {
  struct Case {
    std::string name;
    unsigned channels;
    size_t frames;
    size_t loud; // the channel that holds the largest crest
  };
  // Lengths that are not whole blocks of the meter, and one under a block.
  const Case cases[] = {
      {"stereo, left loudest", 2, 48000 + 333, 0},
      {"stereo, right loudest", 2, 48000 + 333, 1},
      {"stereo, crest in the last sample", 2, 700, 1},
      {"mono", 1, 20000, 0},
      {"5.1", 6, 9000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x(c.frames * c.channels);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (double& v : x)
      v = noise(random);
    // A clipped run, alternating in sign, whose peak between the samples
    // lies well above them; at the very end for the case that says so.
    const size_t at = c.name.find("last") != std::string::npos ? c.frames - 6 : c.frames / 3;
    for (size_t i = at; i < at + 6; ++i)
      x[i * c.channels + c.loud] = (i % 2 == 0) ? 0.99 : -0.99;

    TruePeakMeter meter(c.channels, 48000.0);
    meter.Add(x.data(), c.frames);
    const double threaded = MeasureTruePeakDbtp(x.data(), c.frames, c.channels, 48000.0);
    EXPECT_EQ(threaded, meter.Dbtp());
    EXPECT_GT(threaded, 20.0 * std::log10(0.99) + 0.5);
  }
  EXPECT_EQ(MeasureTruePeakDbtp(std::vector<double>(2000, 0.0).data(), 1000, 2, 48000.0),
            -INFINITY);
}

} // namespace
