#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kest {

// Integrated loudness (LUFS-I, BS.1770 gating) of the plug-in's output, in
// fixed memory however long it runs.
//
// K-weighting (high shelf, then high pass, transposed direct form II) feeds
// 100 ms sub-blocks; the last four make a 400 ms gating block every 100 ms.
// Blocks above the absolute gate (-70 LUFS) go into a histogram of 0.01 LU
// bins kept as a binary indexed tree: bin 1 is +800 LUFS and louder, bin
// 87,001 is -70 LUFS, so a prefix 1..k holds every block at or above the
// loudness of k and the relative gate is one prefix query.
//
// Threads and allocation:
//   construction     allocates the tree (the only allocation, ever)
//   Prepare          real-time safe; never called during a block
//   AddFrame, Clear  real-time safe, audio thread
//   read access      real-time safe
class LoudnessMeter {
public:
  static constexpr int kTreeSize = 87002; // entry 0 unused
  static constexpr int kLastBin = kTreeSize - 1;

  struct TreeEntry {
    double power_sum;
    uint64_t block_count;
  };

  LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // Makes the K-weighting for `sample_rate`. At the stored rate it does
  // nothing; at a new one it carries the measured time, restarts filters and
  // sub-blocks and keeps the measurement.
  void Prepare(double sample_rate) noexcept;

  // One frame: samples[0 .. channel_count - 1], channel_count 0, 1 or 2
  // (more are not read).
  inline void AddFrame(const double* samples, int channel_count) noexcept;

  // Starts a new measurement; coefficients, rate and sub-block length stay.
  // Forgets the whole store at once (about 1.4 MB of writes).
  void Clear() noexcept;

  // The same as Clear as far as any reading can tell, with the store
  // forgotten in pieces: BeginClear empties everything else, and
  // ContinueClear, called once per block with the block's frame count,
  // clears a share of the store large enough that it is empty before the
  // first gating block can reach it (four sub-blocks of frames). Should the
  // feeding outrun the clearing anyway, the first gating block finishes it.
  void BeginClear() noexcept;
  void ContinueClear(int frames) noexcept {
    if (cleared_entries_ < kTreeSize)
      ClearSomeEntries(frames);
  }
  bool Clearing() const noexcept { return cleared_entries_ < kTreeSize; }

  double IntegratedLoudness() const noexcept { return integrated_loudness_; } // -inf: none yet
  uint64_t TotalFrameCount() const noexcept { return total_frame_count_; }    // at this rate
  double SampleRate() const noexcept { return sample_rate_; }                 // 0 before Prepare
  double CarriedSeconds() const noexcept { return carried_seconds_; }         // from earlier rates

  // The bin of a block loudness (LUFS); defined for every input, NaN and
  // infinities included.
  static int BinOf(double lufs) noexcept;

private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
  };

public:
  // Feeds frames one after another, as AddFrame does, with the filter states
  // and counters held in locals in between, so that a loop over a block
  // keeps them in registers. They return to the meter at every sub-block end,
  // every state floor and when the feed ends; nothing else may touch the
  // meter while a feed is alive.
  class Feed {
  public:
    explicit Feed(LoudnessMeter& meter) noexcept
        : meter_(meter), s_(meter.shelf_), h_(meter.high_pass_) {
      Load();
    }
    ~Feed() { Store(); }
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    [[gnu::always_inline]] void Add(const double* samples, int channel_count) noexcept {
      if (channel_count >= 2) {
        // Both channels at once, element by element: the same operations in
        // the same order as one channel at a time, so the same results to
        // the bit.
        Pair x;
        std::memcpy(&x, samples, sizeof x);
        const Pair y = s_.b0 * x + s1_;
        s1_ = s_.b1 * x - s_.a1 * y + s2_;
        s2_ = s_.b2 * x - s_.a2 * y;
        const Pair w = h_.b0 * y + t1_;
        t1_ = h_.b1 * y - h_.a1 * w + t2_;
        t2_ = h_.b2 * y - h_.a2 * w;
        const Pair squares = w * w;
        energy_ += squares[0];
        energy_ += squares[1];
      } else if (channel_count == 1) {
        const double x = samples[0];
        const double y = s_.b0 * x + s1_[0];
        s1_[0] = s_.b1 * x - s_.a1 * y + s2_[0];
        s2_[0] = s_.b2 * x - s_.a2 * y;
        const double w = h_.b0 * y + t1_[0];
        t1_[0] = h_.b1 * y - h_.a1 * w + t2_[0];
        t2_[0] = h_.b2 * y - h_.a2 * w;
        energy_ += w * w;
      }
      ++frames_;
      if (++fill_ < length_) {
        if ((fill_ & 63) == 0) {
          Store();
          meter_.FloorStates();
          Load();
        }
        return;
      }
      Store();
      meter_.EndSubBlock();
      Load();
    }

  private:
    using Pair = double __attribute__((vector_size(16)));

    void Load() noexcept {
      std::memcpy(&s1_, meter_.state_[0][0], sizeof s1_);
      std::memcpy(&s2_, meter_.state_[0][1], sizeof s2_);
      std::memcpy(&t1_, meter_.state_[1][0], sizeof t1_);
      std::memcpy(&t2_, meter_.state_[1][1], sizeof t2_);
      energy_ = meter_.sub_block_energy_;
      frames_ = meter_.total_frame_count_;
      fill_ = meter_.sub_block_fill_;
      length_ = meter_.sub_block_length_;
    }
    void Store() noexcept {
      std::memcpy(meter_.state_[0][0], &s1_, sizeof s1_);
      std::memcpy(meter_.state_[0][1], &s2_, sizeof s2_);
      std::memcpy(meter_.state_[1][0], &t1_, sizeof t1_);
      std::memcpy(meter_.state_[1][1], &t2_, sizeof t2_);
      meter_.sub_block_energy_ = energy_;
      meter_.total_frame_count_ = frames_;
      meter_.sub_block_fill_ = fill_;
    }

    LoudnessMeter& meter_;
    const Biquad s_, h_;
    Pair s1_, s2_, t1_, t2_; // channel 0 and 1 of each state
    double energy_;
    uint64_t frames_;
    int32_t fill_, length_;
  };

private:
  void ClearSomeEntries(int frames) noexcept;
  void ClearEntriesUpTo(int end) noexcept;
  void FloorStates() noexcept;
  void EndSubBlock() noexcept;
  void AddGatingBlock(double power) noexcept;

  Biquad shelf_{1.0, 0.0, 0.0, 0.0, 0.0};
  Biquad high_pass_{1.0, 0.0, 0.0, 0.0, 0.0};
  // [shelf, high pass][z1, z2][channel]: the two channels side by side, so
  // that one vector operation filters both.
  alignas(16) double state_[2][2][2] = {};
  std::unique_ptr<TreeEntry[]> tree_;
  double gated_power_sum_ = 0.0;
  uint64_t gated_block_count_ = 0;
  double integrated_loudness_ = -INFINITY;
  double sample_rate_ = 0.0;
  double carried_seconds_ = 0.0;
  double sub_block_energy_ = 0.0;
  uint64_t total_frame_count_ = 0;
  int32_t sub_block_fill_ = 0;
  int32_t sub_block_length_ = 0; // at least 1 once prepared
  int32_t ring_position_ = 0;
  int32_t ring_fill_ = 0;
  double ring_[4] = {};
  int32_t cleared_entries_ = kTreeSize; // entries 0 .. this - 1 are clear
  int64_t frames_since_clear_ = 0;      // frames offered since BeginClear
};

inline void LoudnessMeter::AddFrame(const double* samples, int channel_count) noexcept {
  Feed(*this).Add(samples, channel_count);
}

} // namespace kest
