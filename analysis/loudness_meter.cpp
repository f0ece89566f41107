#include "analysis/loudness_meter.h"

#include <algorithm>
#include <cfloat>

namespace kest {

namespace {

// K-weighting of BS.1770 as analog prototypes, made for the actual rate.
constexpr double kShelfFrequency = 1681.974450955533;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassFrequency = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

// Filter states this small cannot lift a block anywhere near the absolute
// gate (power 1e-7), but left alone after digital silence they decay into
// subnormals and can stay there, and every frame then costs several times
// more. Checked every 64 frames: too few for a state above the floor to
// decay below the normal range in between.
constexpr double kStateFloor = 1e-100;

} // namespace

LoudnessMeter::LoudnessMeter() : tree_(new TreeEntry[kTreeSize]()) {}

int LoudnessMeter::BinOf(double lufs) noexcept {
  // Clamped before rounding, so infinities and NaN land in the end bins.
  const double steps = (lufs + 70.0) * 100.0;
  long offset = 0;
  if (steps > 87000.0)
    offset = 87000;
  else if (steps > 0.0)
    offset = std::lround(steps);
  return kLastBin - static_cast<int>(offset);
}

void LoudnessMeter::Prepare(double sample_rate) noexcept {
  if (sample_rate == sample_rate_)
    return;
  carried_seconds_ +=
      sample_rate_ > 0.0 ? static_cast<double>(total_frame_count_) / sample_rate_ : 0.0;
  sample_rate_ = sample_rate;
  total_frame_count_ = 0;

  // At least one frame; the upper clamp only keeps absurd rates defined.
  const double frames = sample_rate * 0.1;
  if (!(frames >= 1.0))
    sub_block_length_ = 1;
  else if (frames > 1e9)
    sub_block_length_ = 1000000000;
  else
    sub_block_length_ = static_cast<int32_t>(std::lround(frames));

  sub_block_energy_ = 0.0;
  sub_block_fill_ = 0;
  ring_position_ = 0;
  ring_fill_ = 0;
  std::fill(std::begin(ring_), std::end(ring_), 0.0);
  std::fill(&state_[0][0][0], &state_[0][0][0] + 8, 0.0);

  const double pi = std::acos(-1.0);
  {
    const double K = std::tan(pi * kShelfFrequency / sample_rate);
    const double Vh = std::pow(10.0, 0.19999219269866736);
    const double Vb = std::pow(Vh, 0.4996667741545416);
    const double Q = kShelfQ;
    const double a0 = 1.0 + K / Q + K * K;
    shelf_.b0 = (Vh + Vb * K / Q + K * K) / a0;
    shelf_.b1 = 2.0 * (K * K - Vh) / a0;
    shelf_.b2 = (Vh - Vb * K / Q + K * K) / a0;
    shelf_.a1 = 2.0 * (K * K - 1.0) / a0;
    shelf_.a2 = (1.0 - K / Q + K * K) / a0;
  }
  {
    const double K = std::tan(pi * kHighPassFrequency / sample_rate);
    const double Q = kHighPassQ;
    const double a0 = 1.0 + K / Q + K * K;
    high_pass_.b0 = 1.0;
    high_pass_.b1 = -2.0;
    high_pass_.b2 = 1.0;
    high_pass_.a1 = 2.0 * (K * K - 1.0) / a0;
    high_pass_.a2 = (1.0 - K / Q + K * K) / a0;
  }
}

void LoudnessMeter::Clear() noexcept {
  BeginClear();
  ClearEntriesUpTo(kTreeSize);
}

void LoudnessMeter::BeginClear() noexcept {
  cleared_entries_ = 0;
  frames_since_clear_ = 0;
  std::fill(&state_[0][0][0], &state_[0][0][0] + 8, 0.0);
  gated_power_sum_ = 0.0;
  gated_block_count_ = 0;
  sub_block_energy_ = 0.0;
  sub_block_fill_ = 0;
  ring_position_ = 0;
  ring_fill_ = 0;
  std::fill(std::begin(ring_), std::end(ring_), 0.0);
  total_frame_count_ = 0;
  carried_seconds_ = 0.0;
  integrated_loudness_ = -INFINITY;
}

void LoudnessMeter::ClearSomeEntries(int frames) noexcept {
  // Nothing reads or writes the store before the end of the fourth
  // sub-block after the clear, so its share of the store grows with the
  // frames towards that point; the floor keeps a clear moving while
  // nothing is fed.
  constexpr int kLeastEntries = 256;
  frames_since_clear_ += frames > 0 ? frames : 0;
  const int64_t horizon = 4 * static_cast<int64_t>(std::max(sub_block_length_, 1));
  int64_t end = kTreeSize;
  if (frames_since_clear_ < horizon)
    end = (static_cast<int64_t>(kTreeSize) * frames_since_clear_ + horizon - 1) / horizon;
  end = std::max<int64_t>(end, cleared_entries_ + kLeastEntries);
  ClearEntriesUpTo(static_cast<int>(std::min<int64_t>(end, kTreeSize)));
}

void LoudnessMeter::ClearEntriesUpTo(int end) noexcept {
  if (end > cleared_entries_)
    std::fill(tree_.get() + cleared_entries_, tree_.get() + end, TreeEntry{0.0, 0});
  cleared_entries_ = std::max(cleared_entries_, end);
}

void LoudnessMeter::FloorStates() noexcept {
  // Infinite or NaN states would never recover; such a sub-block is not
  // measured anyway, so the filters restart from rest.
  double* v = &state_[0][0][0];
  for (int i = 0; i < 8; ++i) {
    const double a = std::fabs(v[i]);
    if (!(a >= kStateFloor && a <= DBL_MAX))
      v[i] = 0.0;
  }
}

void LoudnessMeter::EndSubBlock() noexcept {
  FloorStates();
  ring_[ring_position_] = sub_block_energy_ / sub_block_length_;
  ring_position_ = (ring_position_ + 1) % 4;
  ring_fill_ = std::min(ring_fill_ + 1, 4);
  if (ring_fill_ == 4)
    AddGatingBlock((ring_[0] + ring_[1] + ring_[2] + ring_[3]) * 0.25);
  sub_block_energy_ = 0.0;
  sub_block_fill_ = 0;
}

void LoudnessMeter::AddGatingBlock(double p) noexcept {
  if (!(p > 0.0) || !std::isfinite(p))
    return;
  const double block_loudness = 10.0 * std::log10(p) - 0.691;
  if (block_loudness < -70.0)
    return;

  ClearEntriesUpTo(kTreeSize); // a clear that the feeding outran
  gated_block_count_ += 1;
  gated_power_sum_ += p;
  for (int i = BinOf(block_loudness); i <= kLastBin; i += i & -i) {
    tree_[i].power_sum += p;
    tree_[i].block_count += 1;
  }

  const double gamma =
      10.0 * std::log10(gated_power_sum_ / static_cast<double>(gated_block_count_)) - 10.691;
  const double g = std::max(gamma, -70.0);
  double S = 0.0;
  uint64_t N = 0;
  for (int k = BinOf(g); k > 0; k -= k & -k) {
    S += tree_[k].power_sum;
    N += tree_[k].block_count;
  }
  // N is at least 1 (the loudest block is above the relative gate) unless
  // the gated sum overflowed to infinity; then keep the last value.
  if (N > 0)
    integrated_loudness_ = 10.0 * std::log10(S / static_cast<double>(N)) - 0.691;
}

} // namespace kest
