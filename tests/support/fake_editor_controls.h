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
      hiddenState[tag] = hidden;
      ++hiddenSets[tag];
    }
  }
  bool IsHidden(int tag) const override { return Valid(tag) && hiddenState[tag]; }
  void SetDisabled(int tag, bool disabled) override {
    if (Valid(tag)) {
      disabledState[tag] = disabled;
      ++disabledSets[tag];
    }
  }
  bool IsDisabled(int tag) const override { return Valid(tag) && disabledState[tag]; }
  void MarkDirty(int tag) override {
    if (Valid(tag))
      ++dirtyMarks[tag];
  }

  int DirtyMarks(int tag) const { return Valid(tag) ? dirtyMarks[tag] : 0; }
  int HiddenSets(int tag) const { return Valid(tag) ? hiddenSets[tag] : 0; }
  int DisabledSets(int tag) const { return Valid(tag) ? disabledSets[tag] : 0; }
  static int Total(const std::array<int, kTags>& counts) {
    int sum = 0;
    for (int c : counts)
      sum += c;
    return sum;
  }
  void ClearCounts() {
    dirtyMarks.fill(0);
    hiddenSets.fill(0);
    disabledSets.fill(0);
  }

  std::array<bool, kTags> hiddenState{}, disabledState{};
  std::array<int, kTags> dirtyMarks{}, hiddenSets{}, disabledSets{};

private:
  static bool Valid(int tag) { return tag >= 0 && tag < kTags; }
};

} // namespace kest::test
