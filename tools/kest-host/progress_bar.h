#pragma once

// A one-line progress bar on standard error, redrawn at most ten times a
// second; only when standard error is a terminal and the file is long enough
// for waiting to be noticeable.

#include <chrono>
#include <cstdint>

namespace kest_host {

class ProgressBar {
public:
  // Files shorter than this render without a bar.
  static constexpr double kMinimumSeconds = 5.0;

  ProgressBar(int64_t totalFrames, double sampleRate, bool wanted);
  ~ProgressBar();

  void Update(int64_t framesDone);
  // Clears the line.
  void Finish();

private:
  void Draw(int64_t framesDone);

  bool mShown = false;
  bool mDrawn = false;
  int64_t mTotal;
  double mRate;
  std::chrono::steady_clock::time_point mLastDraw;
};

} // namespace kest_host
