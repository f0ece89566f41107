#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "dsp/parameter_snapshot.h"
#include "dsp/sample_chain.h"
#include "dsp/stage_frame.h"

namespace kest::test {

// The value printed with as many significant digits as `printed` shows, for
// comparing with a number quoted to a given precision.
inline std::string AsPrinted(double value, const std::string& printed) {
  int digits = 0;
  bool leading = true;
  for (char ch : printed) {
    if (!std::isdigit(static_cast<unsigned char>(ch)))
      continue;
    if (leading && ch == '0')
      continue;
    leading = false;
    ++digits;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%#.*g", digits, value);
  return text;
}

#define EXPECT_PRINTS_AS(value, printed)                                                           \
  EXPECT_EQ(::kest::test::AsPrinted((value), printed), printed)

// A chain prepared at a rate and given its first (snapping) parameters.
class ChainTest : public ::testing::Test {
protected:
  void Start(ParameterSnapshot p = kParameterDefaults, double rate = 48000.0) {
    mChain.Prepare(rate);
    mChain.UpdateParameters(p);
    mParams = p;
  }
  void Change(int index, double value) {
    mParams[index] = value;
    mChain.UpdateParameters(mParams);
  }
  const StageFrame& Run(double left, double right, int channels = 2) {
    mChain.ProcessFrame(mFrame, {left, right}, channels);
    return mFrame;
  }

  SampleChain mChain;
  ParameterSnapshot mParams = kParameterDefaults;
  StageFrame mFrame{};
};

} // namespace kest::test
