#pragma once

namespace kest {

// Tags of the editor's controls that the analysis reaches by number.
inline constexpr int kAnalysisDisplayTag = 100;
inline constexpr int kLevelsSelectorTag = 101;
inline constexpr int kDepthSelectorTag = 102;
inline constexpr int kSpectrumSelectorTag = 103;
inline constexpr int kChangeSelectorTag = 104;
inline constexpr int kLoudnessReadoutTag = 105;
// The control of parameter i has the tag kParameterTagBase + i.
inline constexpr int kParameterTagBase = 200;

// What the analysis needs of an open editor's controls, by tag. The editor
// adapts its graphics context to this, so the analysis runs and is tested
// without a window. Main thread only. A tag without a control is ignored by
// the setters and reads as shown and enabled.
class EditorControls {
public:
  virtual ~EditorControls() = default;

  virtual void SetHidden(int tag, bool hidden) = 0;
  virtual bool IsHidden(int tag) const = 0;
  virtual void SetDisabled(int tag, bool disabled) = 0;
  virtual bool IsDisabled(int tag) const = 0;
  // Asks for a repaint of the control without running its action.
  virtual void MarkDirty(int tag) = 0;
};

} // namespace kest
