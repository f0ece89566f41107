#pragma once

// Editor controls without a window: remembers each tag's hidden and disabled
// state and counts every call, so tests see what the analysis asked for.

#include <map>

#include "analysis/editor_controls.h"

namespace kest::test {

class FakeEditorControls : public EditorControls {
public:
  void SetHidden(int tag, bool hidden) override {
    hiddenState[tag] = hidden;
    ++hiddenSets[tag];
  }
  bool IsHidden(int tag) const override { return Lookup(hiddenState, tag); }
  void SetDisabled(int tag, bool disabled) override {
    disabledState[tag] = disabled;
    ++disabledSets[tag];
  }
  bool IsDisabled(int tag) const override { return Lookup(disabledState, tag); }
  void MarkDirty(int tag) override { ++dirtyMarks[tag]; }

  int DirtyMarks(int tag) const { return Count(dirtyMarks, tag); }
  int HiddenSets(int tag) const { return Count(hiddenSets, tag); }
  int DisabledSets(int tag) const { return Count(disabledSets, tag); }
  void ClearCounts() {
    dirtyMarks.clear();
    hiddenSets.clear();
    disabledSets.clear();
  }

  std::map<int, bool> hiddenState, disabledState;
  std::map<int, int> dirtyMarks, hiddenSets, disabledSets;

private:
  static bool Lookup(const std::map<int, bool>& m, int tag) {
    const auto it = m.find(tag);
    return it != m.end() && it->second;
  }
  static int Count(const std::map<int, int>& m, int tag) {
    const auto it = m.find(tag);
    return it == m.end() ? 0 : it->second;
  }
};

} // namespace kest::test
