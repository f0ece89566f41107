#include "analysis/analysis_state.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

// A host never sends rates like these, but the header is data from another
// thread: a NaN, infinite or absurd rate must not size the ring or the buckets
// into undefined conversions. Ten megahertz is far above any real rate.
double SaneRate(double rate) {
  if (!(rate > 0.0)) // also NaN
    return 0.0;
  return std::min(rate, 1.0e7);
}

} // namespace

int32_t AnalysisState::BucketLength(double rate) {
  const double frames = std::round(SaneRate(rate) / kBucketsPerSecond);
  return std::max(int32_t{1}, static_cast<int32_t>(frames));
}

uint32_t AnalysisState::RingSize(double rate) {
  return static_cast<uint32_t>(std::ceil(SaneRate(rate) * kPeakSearchSeconds)) + kRingExtraFrames;
}

void AnalysisState::Restart(const CaptureBlock& block) {
  mRestartCount += 1;
  mValidSamples = 0;
  mBucketFill = 0;
  mHistoryFill = 0;
  mHistoryWriteIndex = 0;
  mCurrentBucket = HistoryEntry{};
  mSampleRate = block.sampleRate;
  mChannelCount = static_cast<int32_t>(block.channelCount);
  mCaptureGeneration = block.generation;
  mNextPosition = block.startPosition;
  // The only allocation here, and only when the ring must grow.
  mSampleRing.resize(RingSize(mSampleRate), CaptureRecord{});
  mLastClipSectionChange = mNextPosition;
  mLastOutputChange = mNextPosition;
}

void AnalysisState::ProcessBlock(const CaptureBlock& block) {
  // `!=` on a NaN rate is true, so a NaN always restarts. An empty ring (a
  // state that never restarted) restarts too, whatever the header says.
  if (block.sampleRate != mSampleRate || block.startPosition != mNextPosition ||
      static_cast<int32_t>(block.channelCount) != mChannelCount ||
      block.generation != mCaptureGeneration || mSampleRing.empty())
    Restart(block);

  const int32_t length = BucketLength(mSampleRate);
  const uint64_t size = mSampleRing.size();
  // Records hold two channels; a larger count in the header must not read past them.
  const int32_t channels = std::clamp(mChannelCount, 0, 2);

  // Work on locals, write back once.
  HistoryEntry bucket = mCurrentBucket;
  uint64_t p = mNextPosition;
  int32_t fill = mBucketFill;
  // p mod size, stepped along with p rather than divided out per record.
  uint64_t slot = p % size;

  for (const CaptureRecord& r : block.records) {
    mSampleRing[slot] = r;
    if (++slot == size)
      slot = 0;
    if (r.changeFlags & 1u)
      mLastClipSectionChange = p;
    // Strict comparisons: a NaN never wins and an equal later value keeps the
    // earlier position.
    if (r.clipDepth > bucket.clipDepth) {
      bucket.clipDepth = r.clipDepth;
      bucket.clipDepthPosition = p;
    }
    if (r.changeFlags & 2u)
      mLastOutputChange = p;
    if (r.limitGr > bucket.limiterReduction) {
      bucket.limiterReduction = r.limitGr;
      bucket.limiterReductionPosition = p;
    }
    for (int32_t j = 0; j < channels; ++j) {
      const float in = std::fabs(r.input[j]);
      const float pc = std::fabs(r.postClip[j]);
      const float out = std::fabs(r.output[j]);
      if (in > bucket.inputPeak)
        bucket.inputPeak = in;
      if (pc > bucket.postClipPeak)
        bucket.postClipPeak = pc;
      if (out > bucket.outputPeak)
        bucket.outputPeak = out;
    }
    p += 1;
    fill += 1;
    if (fill == length) {
      bucket.endPosition = p;
      mHistory[mHistoryWriteIndex] = bucket;
      mHistoryWriteIndex = (mHistoryWriteIndex + 1) % kHistoryLength;
      mHistoryFill = std::min(mHistoryFill + 1, kHistoryLength);
      bucket = HistoryEntry{};
      fill = 0;
    }
  }

  mCurrentBucket = bucket;
  mNextPosition = p;
  mBucketFill = fill;
  mValidSamples = static_cast<int32_t>(
      std::min<uint64_t>(static_cast<uint64_t>(mValidSamples) + kCaptureBlockFrames, size));
}

void AnalysisState::Reset() {
  mRestartCount += 1;
  mSampleRate = 0.0;
  mValidSamples = 0;
  mBucketFill = 0;
  mHistoryFill = 0;
  mHistoryWriteIndex = 0;
  mCurrentBucket = HistoryEntry{};
}

void AnalysisState::SnapshotOf(const AnalysisState& live) {
  if (this != &live)
    *this = live;
}

std::array<float, 3> AnalysisState::RecentPeaks() const {
  std::array<float, 3> peaks{mCurrentBucket.inputPeak, mCurrentBucket.postClipPeak,
                             mCurrentBucket.outputPeak};
  ForEachRecentEntry([&peaks](const HistoryEntry& e) {
    if (e.inputPeak > peaks[0])
      peaks[0] = e.inputPeak;
    if (e.postClipPeak > peaks[1])
      peaks[1] = e.postClipPeak;
    if (e.outputPeak > peaks[2])
      peaks[2] = e.outputPeak;
  });
  return peaks;
}

float AnalysisState::RecentReduction(int which) const {
  const auto value = [which](const HistoryEntry& e) {
    return which == 0 ? e.clipDepth : e.limiterReduction;
  };
  float result = value(mCurrentBucket);
  ForEachRecentEntry([&](const HistoryEntry& e) {
    if (value(e) > result)
      result = value(e);
  });
  return result;
}

} // namespace kest
