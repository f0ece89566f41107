// Every field of the parameter events that editor edits send to the host:
// gesture begin, value, gesture end, from a flush and from a process call.

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "plugin/kest.h"
#include "plugin/parameters.h"
#include "plugin/support/kest_instance_fixture.h"
#include "support/clap_test_host.h"

namespace kest::test {
namespace {

// Checks, field by field, the events that a simulated drag of a control leaves in the host's
// output list. A drag queues a begin, a value and an end, and the next flush or process call hands
// them over; the two tests differ in which of these does so. One helper compares the header that
// all three events share, the other the whole sequence.
void ExpectHeader(const OutputEvents::Event& e, uint32_t size, uint16_t type) {
  EXPECT_EQ(e.header.size, size);
  EXPECT_EQ(e.header.time, 0u);
  EXPECT_EQ(e.header.space_id, CLAP_CORE_EVENT_SPACE_ID);
  EXPECT_EQ(e.header.type, type);
  EXPECT_EQ(e.header.flags, 0u);
}

void ExpectDrag(const std::vector<OutputEvents::Event>& events, clap_id id, double value) {
  // Comes first because the lines below index three events; a failure here returns from this
  // helper only, and the calling test goes on.
  ASSERT_EQ(events.size(), 3u);
  ExpectHeader(events[0], sizeof(clap_event_param_gesture), CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(events[0].paramId, id);
  ExpectHeader(events[2], sizeof(clap_event_param_gesture), CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(events[2].paramId, id);

  const OutputEvents::Event& v = events[1];
  ExpectHeader(v, sizeof(clap_event_param_value), CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(v.paramId, id);
  // In CLAP, -1 is a wildcard: the value applies to the whole parameter, not to a single note,
  // port, channel or key.
  EXPECT_EQ(v.noteId, -1);
  EXPECT_EQ(v.port, -1);
  EXPECT_EQ(v.channel, -1);
  EXPECT_EQ(v.key, -1);
  EXPECT_EQ(v.cookie, nullptr);
  EXPECT_EQ(v.value, value);
}

class OutgoingEventsTest : public KestInstanceTest {
protected:
  // A control's drag through the framework.
  void Drag(int idx, double normalized) {
    mKest->BeginInformHostOfParamChangeFromUI(idx);
    mKest->SendParameterValueFromUI(idx, normalized);
    mKest->EndInformHostOfParamChangeFromUI(idx);
  }
};

TEST_F(OutgoingEventsTest, NumericValueIsNormalizedAndEveryFieldIsSet) {
  Drag(kRelease, 0.25);
  OutputEvents out;
  mParams->flush(mPlugin, nullptr, out.List());
  ExpectDrag(out.mEvents, kRelease, 0.25);
}

TEST_F(OutgoingEventsTest, SwitchValueIsRealAndLeavesWithTheNextProcessCall) {
  ASSERT_TRUE(mPlugin->activate(mPlugin, 48000.0, 1, 64));
  ASSERT_TRUE(mPlugin->start_processing(mPlugin));
  // Must come before Process, which then finds the three entries waiting.
  Drag(kLimiterEnabled, 0.0);
  AudioBuffers buffers(2, 2, 64, true);
  OutputEvents out;
  buffers.Process(mPlugin, 64, NoInputEvents(), out.List());
  ExpectDrag(out.mEvents, kLimiterEnabled, 0.0);
}

} // namespace
} // namespace kest::test
