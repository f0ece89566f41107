// Cost of handing one frame to the stage capture on the audio thread, while
// the ring accepts blocks and while it is full and drops them, beside the
// floor of copying the same packed bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "analysis/stage_capture.h"

namespace {

using kest::CaptureRecord;
using kest::kCaptureBlockFrames;
using kest::kCaptureRingBlocks;
using kest::StageCapture;
using kest::StageFrame;

constexpr size_t kFrameCount = 1024; // power of two, indexed with a mask

std::vector<StageFrame> TestFrames() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> sample(-1.2, 1.2);
  std::uniform_real_distribution<double> db(0.0, 6.0);
  std::vector<StageFrame> frames(kFrameCount);
  for (StageFrame& f : frames) {
    for (int i = 0; i < 6; ++i)
      f[i] = sample(rng);
    f[kest::kClipDepth] = db(rng);
    f[kest::kLimitGR] = db(rng);
  }
  return frames;
}

// One iteration is one capture block of frames; the counter gives the time
// per frame.
void SetFrameCounter(benchmark::State& state) {
  state.counters["per_frame"] = benchmark::Counter(double(kCaptureBlockFrames),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void FeedBlock(StageCapture& capture, const std::vector<StageFrame>& frames, size_t& at) {
  for (uint32_t k = 0; k < kCaptureBlockFrames; ++k)
    capture.AddFrame(frames[(at + k) & (kFrameCount - 1)], 2, 48000.0, k == 0 ? 3 : 0);
  at += kCaptureBlockFrames;
}

// The editor keeps up: after every block the read count catches up, so every
// block is written and the producer walks the whole ring.
void BM_AddFrameAccepting(benchmark::State& state) {
  auto capture = std::make_unique<StageCapture>();
  capture->EditorOpened();
  capture->SyncGeneration();
  const std::vector<StageFrame> frames = TestFrames();
  size_t at = 0;
  for (auto _ : state) {
    FeedBlock(*capture, frames, at);
    capture->mReadCount.store(capture->mWriteCount.load(std::memory_order_acquire),
                              std::memory_order_release);
  }
  if (capture->mWriteCount.load() == 0)
    state.SkipWithError("nothing was published");
  SetFrameCounter(state);
}
BENCHMARK(BM_AddFrameAccepting);

// The editor stopped draining: every block finds the ring full and is dropped.
void BM_AddFrameFull(benchmark::State& state) {
  auto capture = std::make_unique<StageCapture>();
  capture->EditorOpened();
  capture->SyncGeneration();
  const std::vector<StageFrame> frames = TestFrames();
  size_t at = 0;
  for (uint32_t b = 0; b < kCaptureRingBlocks; ++b)
    FeedBlock(*capture, frames, at);
  for (auto _ : state) {
    FeedBlock(*capture, frames, at);
    benchmark::ClobberMemory();
  }
  if (capture->mWriteCount.load() != kCaptureRingBlocks)
    state.SkipWithError("the ring was not full");
  SetFrameCounter(state);
}
BENCHMARK(BM_AddFrameFull);

// Floor: copying one block's worth of already packed records into a ring of
// the same size, with no conversion at all.
void BM_MemcpyBlockFloor(benchmark::State& state) {
  std::vector<CaptureRecord> source(kCaptureBlockFrames);
  std::vector<CaptureRecord> ring(size_t{kCaptureBlockFrames} * kCaptureRingBlocks);
  uint32_t slot = 0;
  for (auto _ : state) {
    std::memcpy(&ring[size_t{slot} * kCaptureBlockFrames], source.data(),
                sizeof(CaptureRecord) * kCaptureBlockFrames);
    slot = (slot + 1) % kCaptureRingBlocks;
    benchmark::ClobberMemory();
  }
  SetFrameCounter(state);
}
BENCHMARK(BM_MemcpyBlockFloor);

} // namespace

BENCHMARK_MAIN();
