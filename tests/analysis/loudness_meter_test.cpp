/*
 * Feeds LoudnessMeter synthetic sines and noise and checks what it reports, either straight from
 * its getters or after a round trip through the packed loudness word. Each test calls Prepare with
 * a rate, adds interleaved two-channel frames and then reads. The timing rests on sub-blocks of a
 * tenth of a second, four of which form the first gating block. Expected values come from
 * closed-form sine levels, from a second meter given the same input, or from ReferenceMeter, which
 * gates by brute force.
 */
#include "analysis/loudness_meter.h"

#include "analysis/loudness_word.h"
#include "analysis/support/loudness_signal.h"
#include "support/alloc_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace kest {
namespace {

using test::AllocationCounter;
using test::LevelSegment;
using test::LoudnessSignal;

constexpr double kInf = std::numeric_limits<double>::infinity();

uint64_t Word(const LoudnessMeter& m) {
  return PackLoudnessWord(m.IntegratedLoudness(), m.TotalFrameCount(), m.SampleRate(),
                          m.CarriedSeconds());
}

// Going through the packed form means mSeconds is truncated to whole seconds and mCode is rounded
// to a tenth, so tests that need more precision read the meter directly.
LoudnessReading Read(const LoudnessMeter& m) {
  return UnpackLoudnessWord(Word(m));
}

// Plays segments of a 997 Hz sine into the meter on `channels` channels.
void PlaySine(LoudnessMeter& m, LoudnessSignal& signal, const std::vector<LevelSegment>& segments,
              int channels = 2) {
  signal.Play(segments, [&](const double* p, int frames) {
    // The buffer is interleaved in pairs whatever `channels` is, hence the fixed stride of 2. With
    // one channel the second sample of each pair is passed over.
    for (int i = 0; i < frames; ++i)
      m.AddFrame(p + 2 * i, channels);
  });
}

// Exactly `frames` frames of a sine, continuing at *position.
void FeedFrames(LoudnessMeter& m, double rate, int64_t frames, double amplitude,
                int64_t* position) {
  // *position outlives the call, so splitting a run into several calls, such as first - 1 frames
  // and then 1, leaves the sine's phase unbroken and adds no click to the measured energy.
  for (int64_t i = 0; i < frames; ++i, ++*position) {
    const double x = amplitude * std::sin(2.0 * std::numbers::pi * 997.0 *
                                          static_cast<double>(*position) / rate);
    const double frame[2] = {x, x};
    m.AddFrame(frame, 2);
  }
}

// Compares exactly, without a tolerance: both meters are meant to have done the same arithmetic on
// the same samples, so even a last-bit difference means their states diverged.
void ExpectSameMeasurement(const LoudnessMeter& a, const LoudnessMeter& b) {
  EXPECT_EQ(a.IntegratedLoudness(), b.IntegratedLoudness());
  EXPECT_EQ(a.TotalFrameCount(), b.TotalFrameCount());
  EXPECT_EQ(a.SampleRate(), b.SampleRate());
  EXPECT_EQ(a.CarriedSeconds(), b.CarriedSeconds());
}

TEST(LoudnessMeter, StartsWithNothingToShow) {
  LoudnessMeter m;
  EXPECT_EQ(m.IntegratedLoudness(), -kInf);
  EXPECT_EQ(m.SampleRate(), 0.0);
  EXPECT_EQ(m.TotalFrameCount(), 0u);
  EXPECT_EQ(m.CarriedSeconds(), 0.0);
  EXPECT_EQ(Word(m), 0u);
}

TEST(LoudnessMeter, FullScale997HzSineReadsZeroOnTwoChannelsAndMinusThreeOnOne) {
  struct Case {
    int channels;
    double lufs;
    uint32_t code;
  };
  // Two channels add their power, so dropping one halves it: -10 log10(2) is about -3.01. The code
  // is 10000 plus ten times the loudness, rounded, so 10000 - 30.1 becomes 9970.
  for (const Case c : {Case{2, 0.0, 10000}, Case{1, -10.0 * std::log10(2.0), 9970}}) {
    SCOPED_TRACE(c.channels);
    LoudnessMeter m;
    m.Prepare(48000.0);
    LoudnessSignal sine = LoudnessSignal::Sine(48000.0, 997.0);
    PlaySine(m, sine, {{0.0, 5.0}}, c.channels);
    EXPECT_NEAR(m.IntegratedLoudness(), c.lufs, 0.005);
    EXPECT_EQ(Read(m).mCode, c.code);
    EXPECT_EQ(Read(m).mSeconds, 5u);
  }
}

TEST(LoudnessMeter, FirstValueComesAt400Milliseconds) {
  for (double rate : {44100.0, 48000.0, 96000.0, 22050.0}) {
    SCOPED_TRACE(rate);
    LoudnessMeter m;
    m.Prepare(rate);
    int64_t position = 0;
    // Built from the rounded sub-block length rather than from 0.4 * rate, because the meter can
    // only produce a value at a sub-block end. At 22050 Hz this is 4 * 2205 = 8820 frames.
    const int64_t first = 4 * std::lround(rate * 0.1);
    // Fresh, then again after a clear of a running measurement.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      FeedFrames(m, rate, first - 1, 0.1, &position);
      EXPECT_EQ(Read(m).mCode, 0u);
      EXPECT_EQ(m.IntegratedLoudness(), -kInf);
      FeedFrames(m, rate, 1, 0.1, &position);
      EXPECT_NE(Read(m).mCode, 0u);
      // Amplitude 0.1 on both channels is -20. The tolerance is wider than in the steady-state
      // tests because the filters are still settling during these first 400 ms.
      EXPECT_NEAR(m.IntegratedLoudness(), -20.0, 0.1);
      FeedFrames(m, rate, static_cast<int64_t>(rate), 0.1, &position);
      m.Clear();
    }
  }
}

TEST(LoudnessMeter, After95Point7SecondsAtMinus23ReadsTheTruncatedTimeAndValue) {
  LoudnessMeter m;
  m.Prepare(48000.0);
  LoudnessSignal sine = LoudnessSignal::Sine(48000.0, 997.0);
  PlaySine(m, sine, {{-23.0, 95.7}});
  // 95.7 * 48000 = 4593600 frames. The seconds are cut to 95, not rounded to 96, and -23 gives the
  // code 10000 - 230 = 9770.
  EXPECT_EQ(m.TotalFrameCount(), 4593600u);
  EXPECT_EQ(Read(m).mSeconds, 95u);
  EXPECT_EQ(Read(m).mCode, 9770u);
}

TEST(LoudnessMeter, RateChangeKeepsTheValueAndContinuesTheTime) {
  LoudnessMeter m;
  m.Prepare(44100.0);
  LoudnessSignal before = LoudnessSignal::Sine(44100.0, 997.0);
  PlaySine(m, before, {{-23.0, 10.0}});
  const double value = m.IntegratedLoudness();
  ASSERT_EQ(Read(m).mCode, 9770u);
  ASSERT_EQ(Read(m).mSeconds, 10u);

  m.Prepare(48000.0);
  EXPECT_EQ(m.IntegratedLoudness(), value);
  EXPECT_EQ(m.SampleRate(), 48000.0);
  EXPECT_EQ(m.TotalFrameCount(), 0u);
  // The 441000 frames at the old rate became 10 seconds before the frame count restarted. Dividing
  // them by the new rate later would give a wrong time.
  EXPECT_EQ(m.CarriedSeconds(), 10.0);
  EXPECT_EQ(Read(m).mSeconds, 10u);
  EXPECT_EQ(Read(m).mCode, 9770u);

  // Filters and sub-blocks restart: nothing new until 400 ms at the new rate.
  int64_t position = 0;
  // One frame short of four sub-blocks of 4800. The value must stay identical up to here, not
  // merely close.
  FeedFrames(m, 48000.0, 19199, std::pow(10.0, -23.0 / 20.0), &position);
  EXPECT_EQ(m.IntegratedLoudness(), value);

  LoudnessSignal after = LoudnessSignal::Sine(48000.0, 997.0);
  PlaySine(m, after, {{-23.0, 5.5}});
  // 10 s carried, 19199 frames (just under 0.4 s) and 5.5 s make about 15.9 s, truncated to 15.
  EXPECT_EQ(Read(m).mSeconds, 15u);
  EXPECT_EQ(Read(m).mCode, 9770u);

  // A second change carries the sum of both earlier rates.
  m.Prepare(96000.0);
  EXPECT_DOUBLE_EQ(m.CarriedSeconds(), 10.0 + (19199.0 + 5.5 * 48000.0) / 48000.0);
}

TEST(LoudnessMeter, PrepareAtTheSameRateChangesNothing) {
  LoudnessMeter prepared_again;
  LoudnessMeter untouched;
  prepared_again.Prepare(48000.0);
  untouched.Prepare(48000.0);
  // Equal seeds give both meters the same noise. Each needs a generator of its own because playing
  // advances it.
  LoudnessSignal a = LoudnessSignal::Noise(48000.0, 7);
  LoudnessSignal b = LoudnessSignal::Noise(48000.0, 7);
  auto play = [](LoudnessMeter& m, LoudnessSignal& s, double seconds) {
    s.Play(LevelSegment{-20.0, seconds}, [&](const double* p, int frames) {
      for (int i = 0; i < frames; ++i)
        m.AddFrame(p + 2 * i, 2);
    });
  };
  // Stop in the middle of a sub-block, with a full ring and live filters.
  play(prepared_again, a, 3.25);
  play(untouched, b, 3.25);
  // 3.25 s is 156000 frames, or 32 sub-blocks and half of the next. If this call dropped the
  // half-filled one, every later block end would shift.
  prepared_again.Prepare(48000.0);
  ExpectSameMeasurement(prepared_again, untouched);
  play(prepared_again, a, 2.0);
  play(untouched, b, 2.0);
  // The comparison right after Prepare covers only the visible readings. Two more seconds of audio
  // bring out any difference in filter state, ring or partial sub-block.
  ExpectSameMeasurement(prepared_again, untouched);
}

TEST(LoudnessMeter, ClearStartsANewMeasurement) {
  LoudnessMeter m;
  m.Prepare(44100.0);
  LoudnessSignal loud = LoudnessSignal::Noise(44100.0, 11);
  loud.Play(std::vector<LevelSegment>{{-10.0, 2.0}, {-30.0, 2.0}}, [&](const double* p, int n) {
    for (int i = 0; i < n; ++i)
      m.AddFrame(p + 2 * i, 2);
  });
  m.Prepare(48000.0); // some carried time too
  int64_t position = 0;
  // 12345 frames are two full sub-blocks and 2745 frames of a third, so Clear also has a partly
  // filled sub-block to discard.
  FeedFrames(m, 48000.0, 12345, 0.5, &position);
  ASSERT_NE(Word(m), 0u);

  m.Clear();
  EXPECT_EQ(Word(m), 0u);
  EXPECT_EQ(m.IntegratedLoudness(), -kInf);
  EXPECT_EQ(m.CarriedSeconds(), 0.0);
  // Clear keeps the rate, which is why feeding can resume below without another Prepare.
  EXPECT_EQ(m.SampleRate(), 48000.0);
  // Transport stopped: nothing fed, the word stays 0.
  EXPECT_EQ(Word(m), 0u);

  // What follows measures exactly as a meter that never saw the earlier audio.
  LoudnessMeter fresh;
  fresh.Prepare(48000.0);
  LoudnessSignal s1 = LoudnessSignal::Sine(48000.0, 997.0);
  LoudnessSignal s2 = LoudnessSignal::Sine(48000.0, 997.0);
  // Quieter than everything played before, so any earlier block or filter tail that survived Clear
  // would raise the result.
  const std::vector<LevelSegment> quiet = {{-36.0, 1.0}, {-40.0, 2.0}};
  PlaySine(m, s1, quiet);
  PlaySine(fresh, s2, quiet);
  ExpectSameMeasurement(m, fresh);
  EXPECT_EQ(Read(m).mSeconds, 3u);
}

TEST(LoudnessMeter, SilenceAndNoChannelsAreNeverMeasured) {
  LoudnessMeter m;
  m.Prepare(48000.0);
  const double zero[2] = {0.0, 0.0};
  for (int i = 0; i < 3 * 48000; ++i)
    m.AddFrame(zero, 2);
  const double loud[2] = {0.5, -0.5};
  for (int i = 0; i < 2 * 48000; ++i)
    m.AddFrame(loud, 0); // no channels: time passes, nothing is read
  // The loud frames follow pure silence, so the filters hold no tail that could leak into the
  // measurement. Both stretches still count as time: 3 s and 2 s read as 5.
  EXPECT_EQ(m.IntegratedLoudness(), -kInf);
  EXPECT_EQ(Read(m).mCode, 0u);
  EXPECT_EQ(Read(m).mSeconds, 5u);
}

TEST(LoudnessMeter, BlocksBelowTheAbsoluteGateAreIgnored) {
  LoudnessMeter m;
  m.Prepare(48000.0);
  LoudnessSignal sine = LoudnessSignal::Sine(48000.0, 997.0);
  PlaySine(m, sine, {{-75.0, 3.0}});
  EXPECT_EQ(m.IntegratedLoudness(), -kInf);
  // Blocks that straddle the step still count, so the value sits a little
  // under -60.
  PlaySine(m, sine, {{-60.0, 3.0}, {-75.0, 0.45}});
  // A block with a single -60 sub-block out of four reads about -66, which still passes the -70
  // gate and pulls the average down. The 0.45 s tail outlasts four sub-blocks, so all such blocks
  // are already in this value.
  const double value = m.IntegratedLoudness();
  EXPECT_NEAR(value, -60.0, 0.5);
  // Once every sub-block in the ring is at -75, nothing more is counted.
  PlaySine(m, sine, {{-75.0, 3.0}});
  EXPECT_EQ(m.IntegratedLoudness(), value);
}

TEST(LoudnessMeter, NonFiniteSampleSkipsItsBlocksAndTheMeterRecovers) {
  for (double bad : {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    LoudnessMeter m;
    m.Prepare(48000.0);
    LoudnessSignal sine = LoudnessSignal::Sine(48000.0, 997.0);
    PlaySine(m, sine, {{-23.0, 5.0}});
    const double value = m.IntegratedLoudness();

    // Only one channel is bad; the channels are summed into one energy, so that is enough to spoil
    // the sub-block. The frame opens a new sub-block, since 5 s is exactly 50 of them.
    const double frame[2] = {bad, 0.1};
    m.AddFrame(frame, 2);
    // Every block that ends in the next 350 ms holds the bad sub-block.
    PlaySine(m, sine, {{-23.0, 0.35}});
    EXPECT_EQ(m.IntegratedLoudness(), value);

    PlaySine(m, sine, {{-23.0, 10.0}});
    EXPECT_TRUE(std::isfinite(m.IntegratedLoudness()));
    EXPECT_EQ(Read(m).mCode, 9770u);
  }
}

TEST(LoudnessMeter, LoudnessAbove800LufsIsMeasuredInTheTopBin) {
  LoudnessMeter m;
  m.Prepare(48000.0);
  LoudnessSignal sine = LoudnessSignal::Sine(48000.0, 997.0);
  PlaySine(m, sine, {{820.0, 2.0}});
  // The bin index saturates at 1, yet the reading is 820 and not 800, so the average must come
  // from the blocks' power and not from the bin's nominal level.
  EXPECT_NEAR(m.IntegratedLoudness(), 820.0, 0.01);
  EXPECT_EQ(Read(m).mCode, 18200u);
  EXPECT_EQ(LoudnessMeter::BinOf(820.0), 1);
}

TEST(LoudnessMeter, BinsFollowTheRoundedHundredthsOfALoudnessUnit) {
  struct Case {
    double lufs;
    int bin;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Louder means a lower index. -69.994 lies 0.6 hundredths above -70 and rounds up to bin 87000,
  // while -69.996 lies 0.4 above and stays in 87001. Values past either end, infinities included,
  // go to the end bins, and NaN goes to the quietest.
  for (const Case c : {Case{-70.0, 87001}, Case{-69.99, 87000}, Case{-69.994, 87000},
                       Case{-69.996, 87001}, Case{0.0, 80001}, Case{800.0, 1}, Case{1e6, 1},
                       Case{kInf, 1}, Case{-100.0, 87001}, Case{-kInf, 87001}, Case{nan, 87001}}) {
    SCOPED_TRACE(c.lufs);
    EXPECT_EQ(LoudnessMeter::BinOf(c.lufs), c.bin);
  }
}

// A direct transcription of the measurement with brute-force gating over every
// stored block: the tree must give the same integrated value at every block.
class ReferenceMeter {
public:
  // The sub-block length is at least one frame, so the division by mLength in Add is never by
  // zero.
  explicit ReferenceMeter(double fs) : mLength(std::max(std::lround(fs * 0.1), 1L)) {
    const double pi = std::acos(-1.0);
    // The tangent pre-warps the corner frequency for the bilinear transform. Each coefficient is
    // divided by a0, so Section needs no field for it.
    double K = std::tan(pi * 1681.974450955533 / fs);
    const double Vh = std::pow(10.0, 0.19999219269866736);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    double Q = 0.7071752369554196;
    double a0 = 1.0 + K / Q + K * K;
    mShelf = {(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0,
              (Vh - Vb * K / Q + K * K) / a0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
    // K, Q and a0 are reused here, so the shelf must already be complete.
    K = std::tan(pi * 38.13547087602444 / fs);
    Q = 0.5003270373238773;
    a0 = 1.0 + K / Q + K * K;
    // Unlike the shelf's, this numerator is not divided by a0, which leaves a passband gain of a0,
    // slightly above one.
    mHighPass = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
  }

  // True when a gating block ended with this frame.
  bool Add(const double* x, int n) {
    // Each channel has its own filter state, for two channels at most. With n = 0 no energy is
    // added but the frame still counts below.
    for (int j = 0; j < n; ++j) {
      const double w = mHighPass.Run(mHp[j], mShelf.Run(mSh[j], x[j]));
      mEnergy += w * w;
    }
    if (++mFill < mLength)
      return false;
    mSubs.push_back(mEnergy / static_cast<double>(mLength));
    mEnergy = 0.0;
    mFill = 0;
    if (mSubs.size() < 4)
      return false;
    // Blocks overlap by three sub-blocks: after the first four, every further sub-block ends
    // another block.
    const size_t e = mSubs.size();
    const double p = (mSubs[e - 4] + mSubs[e - 3] + mSubs[e - 2] + mSubs[e - 1]) / 4.0;
    // Zero power is ruled out before the logarithm, and infinite or NaN power never enters mGated,
    // where it would spoil every later sum.
    if (p > 0.0 && std::isfinite(p) && 10.0 * std::log10(p) - 0.691 >= -70.0)
      mGated.push_back(p);
    if (mGated.empty())
      return true;
    double all = 0.0;
    for (double q : mGated)
      all += q;
    // The relative gate is 10 below the mean of the stored blocks; -10.691 joins that to the
    // -0.691 offset. A mean of -23 gives a gate of -33, and the gate never drops under -70.
    const double gate = std::max(10.0 * std::log10(all / mGated.size()) - 10.691, -70.0);
    double sum = 0.0;
    int count = 0;
    for (double q : mGated) {
      // Compares bins, not raw loudness, to match the meter's resolution of a hundredth: with a
      // gate of -33, a block at -33.004 shares bin 83301 and still counts.
      if (Bin(10.0 * std::log10(q) - 0.691) <= Bin(gate)) {
        sum += q;
        ++count;
      }
    }
    // count cannot be zero, because the loudest stored block is at least as loud as the mean and
    // so passes the gate.
    mIntegrated = 10.0 * std::log10(sum / count) - 0.691;
    return true;
  }

  double Integrated() const { return mIntegrated; }

private:
  struct Section {
    double b0, b1, b2, a1, a2;
    struct State {
      double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    double Run(State& s, double x) const { // direct form I
      const double y = b0 * x + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
      // The older value must move first; after s.x1 = x the previous input would be lost. The same
      // holds for y1 and y2.
      s.x2 = s.x1;
      s.x1 = x;
      s.y2 = s.y1;
      s.y1 = y;
      return y;
    }
  };

  static long Bin(double lufs) {
    return 87001 - std::clamp(std::lround((lufs + 70.0) * 100.0), 0L, 87000L);
  }

  long mLength;
  Section mShelf{}, mHighPass{};
  Section::State mSh[2], mHp[2];
  double mEnergy = 0.0;
  long mFill = 0;
  std::vector<double> mSubs;
  std::vector<double> mGated;
  double mIntegrated = -std::numeric_limits<double>::infinity();
};

TEST(LoudnessMeter, MatchesBruteForceGatingAtEveryBlock) {
  for (double rate : {44100.0, 48000.0}) {
    const uint64_t seed = 20240917 + static_cast<uint64_t>(rate);
    SCOPED_TRACE(testing::Message() << "rate " << rate << ", seed " << seed);
    // One-second steps between -85 and 0 dBFS and some silence: blocks
    // fall on both sides of both gates and the relative gate moves.
    std::mt19937_64 levels(seed);
    std::uniform_real_distribution<double> level(-85.0, 0.0);
    std::vector<LevelSegment> programme;
    // Lengths run from 0.5 to 1.45 s in steps of 50 ms, so some level changes fall in the middle
    // of a sub-block. -400 dB has positive power far below the gate, a different path from the
    // exact zero of digital silence.
    for (int i = 0; i < 60; ++i)
      programme.push_back({i % 13 == 5   ? -kInf // digital silence
                           : i % 17 == 3 ? -400.0
                                         : level(levels),
                           0.5 + 0.05 * (i % 20)});

    LoudnessMeter m;
    m.Prepare(rate);
    ReferenceMeter ref(rate);
    LoudnessSignal noise = LoudnessSignal::Noise(rate, seed);
    int blocks = 0;
    int measured = 0;
    noise.Play(programme, [&](const double* p, int frames) {
      // A failed ASSERT leaves only this lambda, not Play, so without this check each later buffer
      // would go on comparing and report again.
      if (testing::Test::HasFatalFailure())
        return;
      for (int i = 0; i < frames; ++i) {
        m.AddFrame(p + 2 * i, 2);
        if (!ref.Add(p + 2 * i, 2))
          continue;
        ++blocks;
        // Two equal infinities differ by NaN, which no tolerance accepts, so this case needs exact
        // equality.
        if (std::isinf(ref.Integrated())) {
          ASSERT_EQ(m.IntegratedLoudness(), ref.Integrated()) << "block " << blocks;
        } else {
          ++measured;
          ASSERT_NEAR(m.IntegratedLoudness(), ref.Integrated(), 1e-9) << "block " << blocks;
        }
      }
    });
    // Guards against a run in which both meters merely agree on having no value.
    EXPECT_GT(measured, 300);
  }
}

TEST(LoudnessMeter, PrepareAddFrameAndClearDoNotAllocate) {
  LoudnessMeter m;
  LoudnessSignal noise = LoudnessSignal::Noise(48000.0, 5);
  std::vector<double> audio;
  noise.Play(LevelSegment{-20.0, 2.0},
             [&](const double* p, int frames) { audio.insert(audio.end(), p, p + 2 * frames); });

  // The audio is collected first because growing the vector allocates; from here on only the
  // meter's own calls are counted.
  AllocationCounter counter;
  m.Prepare(48000.0);
  for (size_t i = 0; i + 1 < audio.size(); i += 2)
    m.AddFrame(&audio[i], 2);
  m.Clear();
  m.Prepare(44100.0);
  for (size_t i = 0; i + 1 < audio.size(); i += 2)
    m.AddFrame(&audio[i], 1);
  EXPECT_EQ(counter.Count(), 0u);
  EXPECT_TRUE(std::isfinite(m.IntegratedLoudness())); // the gated path ran
}

// Storing the pointer in a volatile makes it observable, so the optimiser cannot drop an
// allocation that is freed at once.
void* volatile g_escaped = nullptr;

TEST(AllocationCounter, SeesAnAllocationInItsScopeOnly) {
  AllocationCounter counter;
  {
    AllocationCounter inner;
    g_escaped = ::operator new(16);
    ::operator delete(g_escaped);
    EXPECT_EQ(inner.Count(), 1u);
  }
  g_escaped = ::operator new(16);
  ::operator delete(g_escaped);
  // Scopes nest: the outer counter also saw the inner allocation. Freeing does not lower a count.
  EXPECT_EQ(counter.Count(), 2u);
}

} // namespace
} // namespace kest
