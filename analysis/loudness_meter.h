#pragma once

#include <cmath>
#include <cstdint>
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
  void Clear() noexcept;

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

  void FloorStates() noexcept;
  void EndSubBlock() noexcept;
  void AddGatingBlock(double power) noexcept;

  Biquad shelf_{1.0, 0.0, 0.0, 0.0, 0.0};
  Biquad high_pass_{1.0, 0.0, 0.0, 0.0, 0.0};
  double state_[2][2][2] = {}; // [shelf, high pass][channel][z1, z2]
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
};

inline void LoudnessMeter::AddFrame(const double* samples, int channel_count) noexcept {
  const Biquad s = shelf_;
  const Biquad h = high_pass_;
  double energy = sub_block_energy_;
  const int n = channel_count < 2 ? channel_count : 2; // the states hold two channels
  for (int j = 0; j < n; ++j) {
    double* st = state_[0][j];
    double* ht = state_[1][j];
    const double x = samples[j];
    const double y = s.b0 * x + st[0];
    st[0] = s.b1 * x - s.a1 * y + st[1];
    st[1] = s.b2 * x - s.a2 * y;
    const double w = h.b0 * y + ht[0];
    ht[0] = h.b1 * y - h.a1 * w + ht[1];
    ht[1] = h.b2 * y - h.a2 * w;
    energy += w * w;
  }
  sub_block_energy_ = energy;
  ++total_frame_count_;
  if (++sub_block_fill_ < sub_block_length_) {
    if ((sub_block_fill_ & 63) == 0)
      FloorStates();
    return;
  }
  EndSubBlock();
}

} // namespace kest
