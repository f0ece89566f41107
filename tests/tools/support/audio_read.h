#pragma once

// An audio file read back as numbers, for comparing what kest-host wrote.

#include <string>
#include <vector>

#include <sndfile.h>

namespace kest::test {

struct Audio {
  SF_INFO info{};
  std::vector<double> samples; // interleaved
};

// Adds a test failure and returns no samples when the file cannot be read.
Audio ReadAudio(const std::string& path);

} // namespace kest::test
