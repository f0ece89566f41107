#pragma once

#include <string>

#include "framework/graphics/color.h"
#include "framework/graphics/geometry.h"
#include "framework/graphics/image.h"

namespace iplug::igraphics {

// Editor geometry is in logical units of the editor's canvas, y downward.
using IRECT = Rect;
using IColor = Color;
using IBitmap = ImageHandle;

inline constexpr int kNoTag = -1;
inline constexpr int kNoParameter = -1;

// The mouse buttons and modifier keys held during a mouse event.
struct IMouseMod {
  bool L = false; // left button
  bool R = false; // right button
  bool S = false; // Shift
  bool C = false; // Ctrl (Command on other systems)
  bool A = false; // Alt
};

enum class EDirection { Vertical, Horizontal };

// How a control draws text: font key, size in logical units, colour; the text
// is centred horizontally and vertically in its box.
struct IText {
  std::string mFontKey;
  float mSize = 14.f;
  IColor mColor{0, 0, 0, 255};
  // Colours of the framework's text entry box.
  IColor mEntryBackground{255, 255, 255, 255};
  IColor mEntryText{0, 0, 0, 255};

  IText() = default;
  IText(float size_, IColor color_, std::string font = {})
      : mFontKey(std::move(font)), mSize(size_), mColor(color_) {}
};

// What the corner handle changes: the drawing scale (the logical size stays)
// or the logical size.
enum class EUIResizerMode { Scale, Size };

// Keys the text entry box understands; printable characters arrive as text.
enum class EVirtualKey { None, Backspace, Delete, Left, Right, Home, End, Enter, Escape, Tab };

} // namespace iplug::igraphics
