#pragma once

// Editor controls without a window: remembers each tag's hidden and disabled
// state and counts every call, so tests see what the analysis asked for.
// Fixed arrays, so that it allocates nothing itself.

#include <array>

#include "analysis/editor_controls.h"

namespace kest::test {

class FakeEditorControls : public EditorControls {
public:
  static constexpr int kTags = 300;

  void SetHidden(int tag, bool hidden) override {
    if (Valid(tag)) {
      mHiddenState[tag] = hidden;
      ++mHiddenSets[tag];
    }
  }
  bool IsHidden(int tag) const override { return Valid(tag) && mHiddenState[tag]; }
  void SetDisabled(int tag, bool disabled) override {
    if (Valid(tag)) {
      mDisabledState[tag] = disabled;
      ++mDisabledSets[tag];
    }
  }
  bool IsDisabled(int tag) const override { return Valid(tag) && mDisabledState[tag]; }
  void MarkDirty(int tag) override {
    if (Valid(tag))
      ++mDirtyMarks[tag];
  }

  int DirtyMarks(int tag) const { return Valid(tag) ? mDirtyMarks[tag] : 0; }
  int HiddenSets(int tag) const { return Valid(tag) ? mHiddenSets[tag] : 0; }
  int DisabledSets(int tag) const { return Valid(tag) ? mDisabledSets[tag] : 0; }
  static int Total(const std::array<int, kTags>& counts) {
    int sum = 0;
    for (int c : counts)
      sum += c;
    return sum;
  }
  void ClearCounts() {
    mDirtyMarks.fill(0);
    mHiddenSets.fill(0);
    mDisabledSets.fill(0);
  }

  std::array<bool, kTags> mHiddenState{}, mDisabledState{};
  std::array<int, kTags> mDirtyMarks{}, mHiddenSets{}, mDisabledSets{};

private:
  static bool Valid(int tag) { return tag >= 0 && tag < kTags; }
};

} // namespace kest::test
