#pragma once

#include <string>
#include <string_view>

#include "framework/editor/igraphics_structs.h"

namespace iplug::igraphics {

class IControl;
class IGraphics;

// The framework's one-line text box for typing a value over a control: a
// white box in the control's text style with black text, the initial text
// all selected, at most a given number of characters. It edits printable
// ASCII (values are numbers); the context opens, completes and cancels it.
class ITextEntry {
public:
  void Open(IControl& control, const IText& text, const IRECT& bounds, std::string_view initial,
            int maxLength);
  void Close();
  bool IsOpen() const { return mControl != nullptr; }
  IControl* GetControl() const { return mControl; }
  const IRECT& GetRECT() const { return mRECT; }
  const std::string& GetString() const { return mString; }
  int GetCaret() const { return mCaret; }
  // The selected characters [SelectionStart(), SelectionEnd()).
  int SelectionStart() const { return mAnchor < mCaret ? mAnchor : mCaret; }
  int SelectionEnd() const { return mAnchor < mCaret ? mCaret : mAnchor; }

  // Editing keys; Enter and Escape are the context's.
  void OnKey(EVirtualKey key);
  // Typed text replaces the selection; characters beyond the limit and
  // anything but printable ASCII are dropped.
  void OnText(std::string_view utf8);

  void Draw(IGraphics& g) const;

private:
  void DeleteSelection();

  IControl* mControl = nullptr;
  IText mText;
  IRECT mRECT;
  std::string mString;
  int mMaxLength = 0;
  int mCaret = 0;
  int mAnchor = 0;
};

} // namespace iplug::igraphics
