// The block processor against the block loop as it stood before it grew its
// fast path (a frame step with both readings for every frame, a meter fed
// one frame and one channel at a time and cleared all at once): outputs,
// published words and captured records must match to the bit over seeded
// programmes with automation, block widths, channel counts, transport and
// editor changes, loudness resets and host resets at awkward moments.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/loudness_word.h"
#include "analysis/stage_capture.h"
#include "dsp/sample_chain.h"
#include "dsp/stage_change_mask.h"
#include "plugin/block_processor.h"
#include "support/reference_loudness_meter.h"

namespace kest::test {
namespace {

struct ReferenceProcessor {
  ParameterSnapshot mSnapshot = kParameterDefaults;
  uint32_t mRequest = 0, mAcknowledge = 0;
  uint64_t mWord = 0;
  SampleChain mChain;
  ReferenceLoudnessMeter mMeter;
  std::unique_ptr<StageCapture> mCapture = std::make_unique<StageCapture>();

  void Reset(double rate) {
    mChain.Prepare(rate);
    mCapture->Reset();
    mMeter.Prepare(rate);
  }

  void Process(const ParameterSnapshot& params, const BlockContext& context, double* const* inputs,
               double* const* outputs, int frames) {
    const int mask = StageChangeMask(mSnapshot, params);
    mSnapshot = params;
    mChain.UpdateParameters(params);
    const int n = std::clamp(context.connectedOutputs, 0, 2);
    if (mRequest != mAcknowledge) {
      mMeter.Clear();
      mWord = 0;
      mAcknowledge = mRequest;
    }
    const bool meterOn = n >= 1 && context.transportPlaying && !context.renderingOffline;
    const uint64_t generation = mCapture->SyncGeneration();
    const bool captureOn = StageCapture::Wants(generation) && !context.renderingOffline;
    StageFrame frame{};
    for (int i = 0; i < frames; ++i) {
      std::array<double, 2> in{0.0, 0.0};
      for (int j = 0; j < n; ++j)
        in[static_cast<size_t>(j)] = inputs[j][i];
      mChain.ProcessFrame(frame, in, n);
      if (meterOn)
        mMeter.AddFrame(&frame[kOutput0], n);
      for (int j = 0; j < n; ++j)
        outputs[j][i] = frame[static_cast<size_t>(kOutput0 + j)];
      if (captureOn)
        mCapture->AddFrame(frame, static_cast<uint32_t>(n), context.sampleRate,
                           static_cast<uint8_t>(i == 0 ? mask : 0));
    }
    if (meterOn)
      mWord = PackLoudnessWord(mMeter.IntegratedLoudness(), mMeter.TotalFrameCount(),
                               mMeter.SampleRate(), mMeter.CarriedSeconds());
  }
};

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::vector<CaptureBlock> Drained(StageCapture& capture) {
  std::vector<CaptureBlock> blocks;
  capture.Drain([&](const CaptureBlock& b) { blocks.push_back(b); });
  return blocks;
}

void ExpectSameBlocks(const std::vector<CaptureBlock>& got, const std::vector<CaptureBlock>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t b = 0; b < got.size(); ++b) {
    ASSERT_EQ(got[b].startPosition, want[b].startPosition);
    ASSERT_EQ(got[b].generation, want[b].generation);
    ASSERT_EQ(got[b].channelCount, want[b].channelCount);
    for (uint32_t i = 0; i < kCaptureBlockFrames; ++i) {
      const CaptureRecord& g = got[b].records[i];
      const CaptureRecord& w = want[b].records[i];
      const float gv[8] = {g.input[0],  g.input[1],  g.postClip[0], g.postClip[1],
                           g.output[0], g.output[1], g.clipDepth,   g.limitGr};
      const float wv[8] = {w.input[0],  w.input[1],  w.postClip[0], w.postClip[1],
                           w.output[0], w.output[1], w.clipDepth,   w.limitGr};
      for (int k = 0; k < 8; ++k)
        ASSERT_EQ(Bits(gv[k]), Bits(wv[k])) << "block " << b << " record " << i << " field " << k;
      ASSERT_EQ(g.changeFlags, w.changeFlags);
    }
  }
}

// Random automation: most blocks change nothing, some move a level or a
// switch (crossfades), a few jump far or to odd values.
ParameterSnapshot Automate(std::mt19937_64& rng, ParameterSnapshot p) {
  std::uniform_int_distribution<int> pick(0, 99), index(0, kParameterCount - 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int roll = pick(rng);
  if (roll < 75)
    return p;
  const int i = index(rng);
  switch (i) {
  case kParamInGain:
  case kParamOutGain:
    p[static_cast<size_t>(i)] = -24.0 + 48.0 * unit(rng);
    break;
  case kParamKnee:
    p[static_cast<size_t>(i)] = roll < 80 ? 0.0 : 12.0 * unit(rng);
    break;
  case kParamClipThreshold:
  case kParamThreshold:
  case kParamCeiling:
    p[static_cast<size_t>(i)] = -24.0 * unit(rng);
    break;
  case kParamRelease:
    p[static_cast<size_t>(i)] = 1.0 + 199.0 * unit(rng);
    break;
  default:
    p[static_cast<size_t>(i)] = p[static_cast<size_t>(i)] >= 0.5 ? 0.0 : 1.0;
  }
  if (roll == 99)
    p[static_cast<size_t>(index(rng))] = std::numeric_limits<double>::quiet_NaN();
  return p;
}

TEST(BlockProcessorReference, SameOutputsWordsAndRecordsAsTheFrameByFrameLoop) {
  // Calm programmes move a parameter in one block of fifty, so that long
  // runs of blocks see settled gains, as most of a real session does.
  struct Programme {
    uint64_t mSeed;
    bool mCalm;
  };
  for (const Programme programme : {Programme{1, false}, Programme{2, false}, Programme{3, false},
                                    Programme{4, false}, Programme{5, true}, Programme{6, true}}) {
    const uint64_t seed = programme.mSeed;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    auto bp = std::make_unique<BlockProcessor>(kParameterDefaults);
    ReferenceProcessor ref;
    double rate = 48000.0;
    bp->Reset(rate);
    ref.Reset(rate);
    BlockContext context;
    context.sampleRate = rate;
    context.transportPlaying = true;
    context.connectedOutputs = 2;
    ParameterSnapshot params = kParameterDefaults;
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_int_distribution<int> width(0, 700), pick(0, 999);
    double rms = 0.5;
    bool editorOpen = false;
    int64_t t = 0;
    int measured = 0; // blocks whose word carries a loudness

    for (int block = 0; block < 3000; ++block) {
      const int roll = pick(rng);
      if (roll < 15)
        rms = std::pow(10.0, (-40.0 + 52.0 * (pick(rng) / 999.0)) / 20.0);
      if (roll >= 15 && roll < 25)
        context.connectedOutputs = pick(rng) % 4; // 0 to 3 connected
      if (roll >= 25 && roll < 32)
        context.transportPlaying = !context.transportPlaying;
      if (roll >= 32 && roll < 34)
        context.renderingOffline = !context.renderingOffline;
      if (roll >= 34 && roll < 44) {
        editorOpen = !editorOpen;
        for (StageCapture* c : {&bp->Capture(), ref.mCapture.get()})
          editorOpen ? c->EditorOpened() : c->EditorClosed();
      }
      if (roll >= 44 && roll < 49) { // loudness reset, now and then twice in a row
        bp->RequestLoudnessReset();
        ref.mRequest += 1;
      }
      if (roll >= 64 && roll < 67) { // host reset, sometimes at a new rate
        rate = roll == 64 ? 44100.0 : roll == 65 ? 48000.0 : rate;
        context.sampleRate = rate;
        bp->Reset(rate);
        ref.Reset(rate);
      }
      if (!programme.mCalm || pick(rng) < 20)
        params = Automate(rng, params);

      // Widths around the 100 ms sub-block and capture block edges now and then.
      int frames = width(rng);
      if (roll >= 900)
        frames = static_cast<int>(pick(rng) % 3);
      const int channels = 3;
      std::vector<std::vector<double>> in(channels, std::vector<double>(frames + 1)),
          out(channels, std::vector<double>(frames + 1, -7.0)), refOut = out;
      for (int i = 0; i < frames; ++i, ++t)
        for (int c = 0; c < channels; ++c) {
          double x = rms * noise(rng);
          if (t % 50000 == 12345)
            x = c == 0 ? std::numeric_limits<double>::infinity()
                       : std::numeric_limits<double>::quiet_NaN();
          in[static_cast<size_t>(c)][static_cast<size_t>(i)] = x;
        }
      double* inPtr[channels];
      double* outPtr[channels];
      double* refPtr[channels];
      for (int c = 0; c < channels; ++c) {
        inPtr[c] = in[static_cast<size_t>(c)].data();
        outPtr[c] = out[static_cast<size_t>(c)].data();
        refPtr[c] = refOut[static_cast<size_t>(c)].data();
      }
      bp->Process(params, context, inPtr, outPtr, frames);
      ref.Process(params, context, inPtr, refPtr, frames);

      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
          ASSERT_EQ(Bits(out[static_cast<size_t>(c)][static_cast<size_t>(i)]),
                    Bits(refOut[static_cast<size_t>(c)][static_cast<size_t>(i)]))
              << "block " << block << " channel " << c << " frame " << i;
      ASSERT_EQ(bp->PublishedLoudnessWord(), ref.mWord) << "block " << block;
      ASSERT_EQ(bp->LoudnessResetAcknowledge(), ref.mAcknowledge);
      measured += (ref.mWord & 0xffffffffu) != 0;
      ASSERT_NO_FATAL_FAILURE(ExpectSameBlocks(Drained(bp->Capture()), Drained(*ref.mCapture)))
          << "block " << block;
      ASSERT_EQ(Bits(bp->Chain().mLimiterGain), Bits(ref.mChain.mLimiterGain));
    }
    // The programme must have measured something for the words to mean much.
    EXPECT_GT(measured, 100);
  }
}

} // namespace
} // namespace kest::test
