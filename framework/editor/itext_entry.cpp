/*
 * Edits a one-line string with a caret and an anchor, both indices from 0 to its length; the
 * characters between them are the selection, and equal values mean there is none. Open comes
 * first, since the control it stores is what marks the box as open. An edit leaves the two indices
 * equal, and Draw works out all positions afresh from the string.
 */
#include "framework/editor/itext_entry.h"

#include <algorithm>

#include "framework/editor/igraphics.h"

namespace iplug::igraphics {

void ITextEntry::Open(IControl& control, const IText& text, const IRECT& bounds,
                      std::string_view initial, int maxLength) {
  mControl = &control;
  mText = text;
  mRECT = bounds;
  mMaxLength = std::max(maxLength, 0);
  mString.assign(initial.substr(0, static_cast<std::size_t>(mMaxLength)));
  mAnchor = 0;
  mCaret = static_cast<int>(mString.size());
}

void ITextEntry::Close() {
  mControl = nullptr;
  mString.clear();
  mCaret = mAnchor = 0;
}

// With "12.5", anchor 3 and caret 1, this erases two characters and leaves "15" with the caret at
// 1.
void ITextEntry::DeleteSelection() {
  const int a = SelectionStart(), b = SelectionEnd();
  mString.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
  mCaret = mAnchor = a;
}

void ITextEntry::OnKey(EVirtualKey key) {
  const int n = static_cast<int>(mString.size());
  const bool selection = mAnchor != mCaret;
  switch (key) {
  case EVirtualKey::Backspace:
    if (selection) {
      DeleteSelection();
    } else if (mCaret > 0) {
      mString.erase(static_cast<std::size_t>(mCaret - 1), 1);
      mAnchor = --mCaret;
    }
    break;
  case EVirtualKey::Delete:
    if (selection)
      DeleteSelection();
    else if (mCaret < n)
      mString.erase(static_cast<std::size_t>(mCaret), 1);
    break;
  case EVirtualKey::Left:
    // With a selection, the arrow collapses it to its left end instead of moving by one.
    mCaret = selection ? SelectionStart() : std::max(mCaret - 1, 0);
    mAnchor = mCaret;
    break;
  case EVirtualKey::Right:
    mCaret = selection ? SelectionEnd() : std::min(mCaret + 1, n);
    mAnchor = mCaret;
    break;
  case EVirtualKey::Home:
    mCaret = mAnchor = 0;
    break;
  case EVirtualKey::End:
    mCaret = mAnchor = n;
    break;
  default:
    break;
  }
}

void ITextEntry::OnText(std::string_view utf8) {
  for (const char ch : utf8) {
    // Bytes of multi-byte UTF-8 characters fail this test whether char is signed or not, being
    // either negative or above 0x7E.
    if (ch < 0x20 || ch > 0x7E)
      continue;
    // Deleting before the length check lets a full box take a replacement: at a limit of 4, typing
    // 78 over a fully selected 12.5 gives 78.
    if (mAnchor != mCaret)
      DeleteSelection();
    if (static_cast<int>(mString.size()) >= mMaxLength)
      continue;
    mString.insert(mString.begin() + mCaret, ch);
    mAnchor = ++mCaret;
  }
}

void ITextEntry::Draw(IGraphics& g) const {
  static constexpr IColor kSelection{160, 196, 255, 255};
  g.FillRoundRect(mText.mEntryBackground, mRECT, 0.f);
  const float width = g.MeasureText(mText, mString);
  // This has to match the centring of the text drawn last, or caret and selection would sit beside
  // their characters. With the box centred at 50 and a text width of 30, the text starts at 35.
  const float x0 = mRECT.MW() - 0.5f * width;
  const auto xAt = [&](int i) {
    return x0 +
           g.MeasureText(mText, std::string_view(mString).substr(0, static_cast<std::size_t>(i)));
  };
  const float top = mRECT.MH() - 0.6f * mText.mSize, bottom = mRECT.MH() + 0.6f * mText.mSize;
  if (mAnchor != mCaret) {
    g.FillRoundRect(kSelection, {xAt(SelectionStart()), top, xAt(SelectionEnd()), bottom}, 0.f);
  } else {
    const float x = xAt(mCaret);
    g.DrawLine(mText.mEntryText, x, top, x, bottom, 1.f);
  }
  IText text = mText;
  text.mColor = mText.mEntryText;
  g.DrawText(text, mString.c_str(), mRECT);
}

} // namespace iplug::igraphics
