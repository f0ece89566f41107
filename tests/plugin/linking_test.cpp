// "Threshold" and "Ceiling" move together while "Constant gain" is on, and
// the host hears about both edits in order.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "plugin/support/kest_instance_fixture.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

class LinkingTest : public KestInstanceTest {
protected:
  void SetReal(int idx, double value) { mKest->GetParam(idx)->Set(value); }
  double Real(int idx) { return mKest->GetParam(idx)->Value(); }

  // A control's drag: gesture, value, gesture end, through the framework.
  void Drag(int idx, double real) {
    mKest->BeginInformHostOfParamChangeFromUI(idx);
    mKest->SendParameterValueFromUI(idx, mKest->GetParam(idx)->ToNormalized(real));
    mKest->EndInformHostOfParamChangeFromUI(idx);
  }

  std::vector<OutputEvents::Event> Flush() {
    OutputEvents out;
    mParams->flush(mPlugin, nullptr, out.List());
    return out.mEvents;
  }
};

TEST_F(LinkingTest, ThresholdDragMovesCeilingAndHostHearsBothInOrder) {
  SetReal(kConstantGain, 1.0);
  Drag(kThreshold, -10.0);
  EXPECT_DOUBLE_EQ(Real(kThreshold), -10.0);
  EXPECT_DOUBLE_EQ(Real(kCeiling), -6.5);

  const auto events = Flush();
  ASSERT_EQ(events.size(), 6u);
  const uint16_t expectedTypes[] = {CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_GESTURE_BEGIN,
                                    CLAP_EVENT_PARAM_VALUE,         CLAP_EVENT_PARAM_GESTURE_END,
                                    CLAP_EVENT_PARAM_VALUE,         CLAP_EVENT_PARAM_GESTURE_END};
  const clap_id expectedIds[] = {kThreshold, kCeiling, kCeiling, kCeiling, kThreshold, kThreshold};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].type, expectedTypes[i]) << i;
    EXPECT_EQ(events[i].paramId, expectedIds[i]) << i;
  }
  EXPECT_DOUBLE_EQ(events[2].value, (-6.5 + 18.0) / 18.0);
  EXPECT_DOUBLE_EQ(events[4].value, (-10.0 + 24.0) / 24.0);
  // Outside processing, each queued entry asks the host for a flush.
  EXPECT_GT(mHost.mFlushRequests, 0);
}

TEST_F(LinkingTest, MoveStopsWhereEitherReachesItsRange) {
  struct Case {
    const char* what;
    double threshold, ceiling;
    int edited;
    double requested;
    double expectedThreshold, expectedCeiling;
  };
  const Case cases[] = {
      {"threshold has 4 dB of room down", -20.0, -1.0, kCeiling, -18.0, -24.0, -5.0},
      {"ceiling request constrained to 0", -4.5, -1.0, kCeiling, 2.0, -3.5, 0.0},
      {"ceiling has 1 dB of room up", -4.5, -1.0, kThreshold, 0.0, -3.5, 0.0},
      {"unchanged", -4.5, -1.0, kThreshold, -4.5, -4.5, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetReal(kConstantGain, 1.0);
    SetReal(kThreshold, c.threshold);
    SetReal(kCeiling, c.ceiling);
    // A request beyond the range arrives as a normalized value beyond [0, 1].
    iplug::IParam* p = mKest->GetParam(c.edited);
    mKest->SendParameterValueFromUI(c.edited, (c.requested - p->GetMin()) / p->GetRange());
    EXPECT_NEAR(Real(kThreshold), c.expectedThreshold, 1e-12);
    EXPECT_NEAR(Real(kCeiling), c.expectedCeiling, 1e-12);
    Flush();
  }
}

TEST_F(LinkingTest, OnlyTheEditedParameterMovesWhenOffOrFromTheHost) {
  SetReal(kConstantGain, 0.0);
  Drag(kThreshold, -10.0);
  EXPECT_DOUBLE_EQ(Real(kCeiling), -1.0);
  const auto events = Flush();
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events)
    EXPECT_EQ(e.paramId, static_cast<clap_id>(kThreshold));

  // Host automation with the switch on: no link either.
  SetReal(kConstantGain, 1.0);
  InputEvents in;
  in.AddParamValue(kCeiling, 0.5);
  OutputEvents out;
  mParams->flush(mPlugin, in.List(), out.List());
  EXPECT_DOUBLE_EQ(Real(kCeiling), -9.0);
  EXPECT_DOUBLE_EQ(Real(kThreshold), -10.0);
  EXPECT_TRUE(out.mEvents.empty());
}

TEST_F(LinkingTest, NotANumberForConstantGainCountsAsOff) {
  // The parameter never stores a NaN, so an off switch stays off.
  SetReal(kConstantGain, std::nan(""));
  EXPECT_DOUBLE_EQ(Real(kConstantGain), 0.0);
  mKest->SendParameterValueFromUI(kThreshold, 0.5);
  EXPECT_DOUBLE_EQ(Real(kThreshold), -12.0);
  EXPECT_DOUBLE_EQ(Real(kCeiling), -1.0);
}

} // namespace
} // namespace kest::test
