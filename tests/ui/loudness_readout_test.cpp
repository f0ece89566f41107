/*
 * Checks how the loudness readout turns one packed 64-bit word into a label, a loudness value and
 * a running time on a panel. Words takes the place of the processor: it holds the measurement word
 * and the two reset counters, and logs each read so that the order can be tested. Word builds the
 * packed values, and a Recorder captures the drawing as a list of commands to compare. While the
 * request and acknowledge counters differ, the readout must show an empty measurement, whatever
 * the word holds.
 */
#include "ui/loudness_readout.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/display_fixture.h"
#include "ui/kest_font.h"
#include "ui/palette.h"

namespace kest_ui {
namespace {

using iplug::igraphics::IRECT;
using namespace test;

// The words the block processor shares with the editor, read in the order
// the readout must read them.
struct Words {
  // Equal counters mean that no reset is pending, which is the state a new Words starts in.
  std::atomic<uint32_t> mRequest{0}, mAcknowledge{0};
  std::atomic<uint64_t> mWord{0};
  // Mutable because the accessors are const yet have to log their calls.
  mutable std::vector<char> mReads;

  uint32_t LoudnessResetAcknowledge() const {
    mReads.push_back('a');
    return mAcknowledge.load();
  }
  uint32_t LoudnessResetRequest() const {
    mReads.push_back('r');
    return mRequest.load();
  }
  uint64_t PublishedLoudnessWord() const {
    mReads.push_back('w');
    return mWord.load();
  }
};

// Seconds go into the upper 32 bits and the loudness code into the lower. The widening comes
// before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Word(uint32_t seconds, uint32_t code) {
  return (uint64_t{seconds} << 32) | code;
}

TEST(LoudnessReadoutTest, WordsToTexts) {
  struct Case {
    uint64_t word;
    const char* value;
    const char* time;
  };
  // A code counts tenths from an offset of 10000: 9770 gives (9770 - 10000) / 10 = -23.0, and
  // 10030 gives 3.0. Code 0 is special and means no measurement, shown as dashes, while the time
  // beside it still runs.
  const Case cases[] = {
      {0, "--", "00:00"},
      {Word(95, 9770), "-23.0", "01:35"},
      {Word(0, 10030), "3.0", "00:00"},
      {Word(59, 9300), "-70.0", "00:59"},
      {Word(3725, 9999), "-0.1", "62:05"}, // minutes are not carried into hours
      {Word(7200, 10000), "0.0", "120:00"},
      {Word(61, 0), "--", "01:01"}, // nothing measured yet, but time has passed
  };
  Recorder recorder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Words words;
    words.mWord = c.word;
    // Differs from every word in the table, so the check below proves that the draw stored the
    // word it showed, even for the word 0.
    uint64_t lastShown = 12345;
    const DisplayList& list =
        recorder.Record([&](IGraphics& g) { DrawLoudnessReadout(g, words, lastShown); });
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Output LUFS-I", c.value, c.time}));
    EXPECT_EQ(lastShown, c.word);
    // Exactly one read of each: acknowledge, then request, then the word.
    EXPECT_EQ(std::string(words.mReads.begin(), words.mReads.end()), "arw");
  }
}

TEST(LoudnessReadoutTest, PanelAndTextGeometry) {
  Recorder recorder;
  Words words;
  words.mWord = Word(95, 9770);
  uint64_t lastShown = 0;
  const DisplayList& list =
      recorder.Record([&](IGraphics& g) { DrawLoudnessReadout(g, words, lastShown); });
  ASSERT_EQ(list.Size(), 4u);
  const DrawCommand& panelCmd = list.Commands()[0];
  EXPECT_EQ(panelCmd.op, DrawOp::FillRoundRect);
  EXPECT_EQ(panelCmd.box, (IRECT{732, 13, 1010, 61}));
  EXPECT_EQ(panelCmd.radius, 5);
  EXPECT_EQ(panelCmd.color, panel);
  const struct {
    IRECT box;
    float size;
    iplug::igraphics::IColor colour;
  } texts[] = {{{740, 18, 858, 56}, 18, ink},
               {{859, 13, 939, 61}, 29, sage},
               {{940, 18, 1006, 56}, 17, ink}};
  // Command 0 is the panel, which has to come first to lie behind the texts; they follow from left
  // to right as label, value and time.
  for (int i = 0; i < 3; ++i) {
    const DrawCommand& t = list.Commands()[i + 1];
    EXPECT_EQ(t.op, DrawOp::Text);
    EXPECT_EQ(t.box, texts[i].box);
    EXPECT_EQ(t.size, texts[i].size);
    EXPECT_EQ(t.color, texts[i].colour);
    EXPECT_EQ(t.font, "KestFont");
    EXPECT_FALSE(t.clipped);
  }
}

TEST(LoudnessReadoutTest, APendingResetShowsNothingMeasuredUntilServed) {
  Recorder recorder;
  Words words;
  words.mWord = Word(95, 9770);
  // Starts equal to the published word, as if it had already been drawn, so the dashes below can
  // only come from the pending reset.
  uint64_t lastShown = words.mWord;
  const auto draw = [&] {
    return Texts(recorder.Record([&](IGraphics& g) { DrawLoudnessReadout(g, words, lastShown); }));
  };

  // Reset pressed while no blocks flow: the request stays unserved.
  words.mRequest.fetch_add(1);
  EXPECT_EQ(draw(), (std::vector<std::string>{"Output LUFS-I", "--", "00:00"}));
  // While the reset is pending the readout records the empty word it showed, not the old one still
  // published.
  EXPECT_EQ(lastShown, 0u);
  // A second draw shows that the dashes last until the reset is served, not just for one frame.
  EXPECT_EQ(draw(), (std::vector<std::string>{"Output LUFS-I", "--", "00:00"}));

  // The next block serves it and publishes a fresh measurement.
  words.mAcknowledge.store(1);
  words.mWord = Word(1, 9500);
  EXPECT_EQ(draw(), (std::vector<std::string>{"Output LUFS-I", "-50.0", "00:01"}));
  EXPECT_EQ(lastShown, Word(1, 9500));
}

} // namespace
} // namespace kest_ui
