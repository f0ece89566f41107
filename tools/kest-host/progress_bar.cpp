/*
 * Draws render progress on one terminal line. The constructor decides once whether to show it,
 * Update limits the redraws, and Finish erases the line.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace kest_host {

ProgressBar::ProgressBar(int64_t totalFrames, double sampleRate, bool wanted)
    : mTotal(totalFrames), mRate(sampleRate) {
  // The limit is exclusive: 240000 frames at 48000 Hz last exactly 5 s and get no bar.
  mShown = wanted && isatty(STDERR_FILENO) && totalFrames > 0 && sampleRate > 0 &&
           static_cast<double>(totalFrames) / sampleRate > kMinimumSeconds;
}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Update(int64_t framesDone) {
  if (!mShown)
    return;
  const auto now = std::chrono::steady_clock::now();
  // mLastDraw means nothing before the first draw, hence the mDrawn test.
  if (mDrawn && now - mLastDraw < std::chrono::milliseconds(100))
    return;
  mLastDraw = now;
  Draw(framesDone);
}

void ProgressBar::Draw(int64_t framesDone) {
  constexpr int kWidth = 40;
  const double fraction =
      std::clamp(static_cast<double>(framesDone) / static_cast<double>(mTotal), 0.0, 1.0);
  // A fraction of 0.25 gives 10 '#' and 30 '.'.
  const int filled = static_cast<int>(fraction * kWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::fprintf(stderr, "\r[%s] %3d%%  %.1f / %.1f s", bar.c_str(),
               static_cast<int>(fraction * 100.0), static_cast<double>(framesDone) / mRate,
               static_cast<double>(mTotal) / mRate);
  std::fflush(stderr);
  mDrawn = true;
}

void ProgressBar::Finish() {
  if (!mDrawn)
    return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  // Clearing both flags makes later updates and the destructor's Finish do nothing.
  mDrawn = false;
  mShown = false;
}

} // namespace kest_host
