#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/editor/editor_size.h"
#include "framework/editor/icontrol.h"
#include "framework/editor/igraphics_structs.h"
#include "framework/graphics/canvas.h"
#include "framework/graphics/pixmap.h"
#include "framework/graphics/renderer.h"

namespace iplug::igraphics {

class IGEditorDelegate;
class ITextEntry;

// Backbuffer pixels that slid sideways, which a window repeats on screen
// before it blits: the content of the device rectangle moved `dx` whole
// pixels to the left.
struct IScroll {
  IRECT rect;
  int dx = 0;
};

// The graphics context of one open editor: a logical canvas of fixed size
// shown at a draw scale (kept within the scale limits) times the screen's
// scale, the controls in attach order, dirty marking, mouse dispatch,
// tooltips, the text entry box, the corner handle, and a backbuffer of
// device pixels with the region redrawn since the window last took it.
// It knows no window system: a window (or a test) feeds it events in logical
// units and a clock, asks for frames and blits the changed rectangles.
// Main thread only.
class IGraphics {
public:
  IGraphics(IGEditorDelegate& delegate, int width, int height, int fps = 60, float scale = 1.f);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // ---- Size and scale
  int Width() const { return mWidth; }   // logical
  int Height() const { return mHeight; } // logical
  int FPS() const { return mFPS; }
  float GetDrawScale() const { return mDrawScale; }
  float GetScreenScale() const { return mScreenScale; }
  // Device pixels per logical unit: the larger of the window's two ratios to
  // the canvas, so that the canvas covers every pixel of the window (the
  // other side overhangs by less than a pixel). About draw scale times
  // screen scale.
  float GetTotalScale() const { return mTotalScale; }
  // Size of the window and the backbuffer in device pixels: the settled size
  // of the draw scale at the screen scale (see EditorSizeRule).
  int WindowWidth() const { return static_cast<int>(mPixelSize.width); }
  int WindowHeight() const { return static_cast<int>(mPixelSize.height); }
  // The arithmetic of sizes and scales, with this canvas and its limits.
  EditorSizeRule SizeRule() const { return {mWidth, mHeight, mMinScale, mMaxScale}; }
  void SetScaleConstraints(float lo, float hi);
  // Takes a new draw scale, clamped to the limits and moved to the nearest
  // one whose window size a host gets back exactly; resizes the backbuffer
  // and redraws everything. With informDelegate, the delegate is told so it
  // can ask the host for the new window size (the corner handle does this).
  void SetDrawScale(float scale, bool informDelegate = false);
  void SetScreenScale(float scale);

  // ---- Resources: from the module's embedded resources; live as long as
  // the context.
  bool LoadFont(const char* key, const char* fileName);
  IBitmap LoadBitmap(const char* fileName, int nStates = 1);

  // ---- Controls
  // The context owns the control from now on; returns it.
  IControl* AttachControl(IControl* control, int tag = kNoTag);
  IControl* GetControlWithTag(int tag) const;
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int index) const { return mControls[static_cast<size_t>(index)].get(); }
  // A parameter value from the delegate, to every control bound to it.
  void SetControlValueFromDelegate(int paramIdx, double normalizedValue);
  // The corner handle: attached on top of every control, in the bottom-right
  // corner, its side `size` device-independent pixels at any scale.
  void AttachCornerResizer(EUIResizerMode mode, bool layoutOnResize, IColor idle, IColor over,
                           IColor drag, float size);
  void EnableTooltips(bool enable);
  void EnableMouseOver(bool enable) { mMouseOverEnabled = enable; }
  // Opens the text entry box for a control (see IControl::PromptUserInput).
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                       const char* initialText, int maxLength);
  bool IsTextEntryOpen() const;
  // The text entry box (open or not), for drawing tests and windows.
  const ITextEntry& GetTextEntry() const;
  // The corner handle, or null.
  IControl* GetCornerResizer() const;
  bool IsTooltipShown() const;
  // The shown tooltip's box in logical units, or the empty rectangle.
  IRECT GetTooltipRECT() const;

  // ---- Dirty marking and frames
  // A control's area is its rectangle and a margin of one unit (outlines on
  // its edge and antialiasing reach that far), rounded out to whole device
  // pixels; areas that meet merge.
  void SetControlDirty(const IControl& control);
  void SetAllControlsDirty();
  void MarkRectDirty(const IRECT& r);
  // The same for a rectangle of whole device pixels, for a control that
  // works out in device pixels what changed: rectangles that only touch
  // stay apart.
  void MarkDeviceRectDirty(const IRECT& deviceRect);
  bool IsDirty() const;
  // Redraws what is dirty into the backbuffer: each area is cleared to
  // opaque black and every shown control meeting it is drawn, in attach
  // order, clipped to it (a control's own clip included), then the corner
  // handle, the text entry box and the tooltip. Appends the changed device
  // rectangles (integer pixel bounds) to `updated` and returns whether there
  // were any. Nothing dirty costs nothing. A window calls it from its redraw
  // timer, at most FPS() times a second.
  bool DrawFrame(std::vector<IRECT>& updated);
  // Slides the pixels of a device rectangle `dx` whole pixels to the left in
  // the backbuffer, for a control whose picture there moved by that much:
  // the window repeats the slide on screen at the next frame, and only what
  // came in (marked dirty here) and what else changed need drawing. The
  // rectangle is cut to the backbuffer; areas already dirty slide along.
  // Refused, doing nothing, when `dx` is not positive or not less than the
  // rectangle's width, when the control is hidden or a full redraw is due,
  // or when anything drawn above the control (a later control, the corner
  // handle, the text entry box, a tooltip) meets the rectangle.
  bool ScrollRect(const IControl& control, const IRECT& deviceRect, int dx);
  // The slides of the backbuffer that the last DrawFrame() made up, in
  // order; the window repeats them before blitting the updated rectangles.
  // Empty after a full redraw.
  const std::vector<IScroll>& FrameScrolls() const;
  // For a window whose screen keeps what it shows and slides it itself, and
  // which has what its screen loses redrawn (MarkLostDeviceRect) instead of
  // taking it from the backbuffer: slides then leave the backbuffer's pixels
  // where they are, so that outside the rectangles drawn since, the slid
  // areas hold stale pixels. Off (slides move the pixels) by default.
  void SetSlidesLeftToScreen(bool leftToScreen);
  // The window's screen lost a device rectangle before it carried out the
  // slides still waiting for the next frame: marks it dirty, and where those
  // slides will carry what the screen shows there.
  void MarkLostDeviceRect(const IRECT& deviceRect);
  // The area being redrawn (logical units), while a frame draws a region;
  // everything otherwise. Controls may leave out what lies outside it.
  IRECT RedrawRegion() const;
  // The backbuffer: premultiplied RGBA, WindowWidth() x WindowHeight()
  // (see SetSlidesLeftToScreen).
  const Pixmap& Backbuffer() const { return mBackbuffer; }
  // What the last frame recorded (logical units), for tests.
  const DisplayList& LastFrameList() const { return mCanvas.List(); }
  // Records every shown control in full into `out`, then the corner handle,
  // an open text entry box and a shown tooltip, without touching the
  // backbuffer: what a full redraw would draw.
  void RecordAll(Canvas& out);
  // Sends what `draw` draws to `out` (cleared first) instead of where
  // drawing goes now, with RedrawRegion() reading `region` meanwhile: for a
  // control that renders a part of its picture once, to show it again with
  // DrawPixels.
  void RecordInto(Canvas& out, const IRECT& region, const std::function<void()>& draw);

  // ---- Drawing, for controls' Draw, in logical units (see Canvas).
  Canvas& GetCanvas() { return *mTarget; }
  void FillRoundRect(const IColor& c, const IRECT& r, float radius);
  void DrawRoundRect(const IColor& c, const IRECT& r, float radius, float width);
  void DrawLine(const IColor& c, float x1, float y1, float x2, float y2, float width);
  void DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2, float width);
  void FillCircle(const IColor& c, float cx, float cy, float r);
  void FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3);
  void DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds);
  // Device pixels rendered earlier at GetTotalScale(), copied with their
  // top-left at device pixel (left, top); see Canvas::DrawPixels.
  void DrawPixels(std::shared_ptr<const KeptPixels> pixels, int left, int top);
  // Centred in the box; an empty text draws nothing. An empty font key
  // means the first font loaded.
  void DrawText(const IText& text, const char* str, const IRECT& bounds);
  // The advance width of a text in logical units (0 without a font).
  float MeasureText(const IText& text, std::string_view str);
  void PathClear();
  void PathMoveTo(float x, float y);
  void PathLineTo(float x, float y);
  void PathStroke(const IColor& c, float width);
  // Clip to a rectangle; the empty rectangle removes the clip. A control's
  // clip always stays inside the region being redrawn.
  void PathClipRegion(const IRECT& r = IRECT());
  void PathTransformSave();
  void PathTransformRestore();
  void PathTransformTranslate(float x, float y);
  void PathTransformRotate(float degrees);

  // ---- Events from the window, in logical units. The window detects
  // double-clicks and converts device pixels by GetTotalScale().
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  // Movement with a button held goes to the control that took the press;
  // without, it tracks mouse-over and tooltips.
  void OnMouseMove(float x, float y, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  void OnMouseOut();
  // The window goes while a control holds the mouse: the control lets go
  // and the host's gesture ends, as a release would end it.
  void OnCaptureLost() { ReleaseCapture(); }
  // Keys and typed text go to the text entry box while it is open; false
  // when nothing took them.
  bool OnKeyDown(EVirtualKey key);
  bool OnTextInput(std::string_view utf8);
  // The clock for double-clicks and tooltips, in seconds, from the window.
  void SetTime(double seconds);
  double GetTime() const { return mTime; }
  // Whether the window should hide the pointer (a slider drag).
  bool IsPointerHidden() const { return mPointerHidden; }

  IGEditorDelegate& GetDelegate() const { return mDelegate; }
  Renderer& GetRenderer() { return mRenderer; }

private:
  struct Impl;
  IControl* HitControl(float x, float y, bool forPress) const;
  IControl* Capture(float x, float y, const IMouseMod& mod);
  void ReleaseCapture();
  void HideTooltip();
  void CompleteTextEntry();
  void DrawOverlays(const IRECT& region, float scale);
  void DrawTooltip();
  // Settles the window size for the draw and screen scales; true when the
  // size or the draw scale changed (the backbuffer then has the new size).
  bool ApplyScales(float drawScale, float screenScale);
  void MarkDeviceRect(IRECT d);
  bool IsCoveredAbove(const IControl& control, const IRECT& deviceRect) const;

  IGEditorDelegate& mDelegate;
  int mWidth, mHeight, mFPS;
  float mDrawScale, mScreenScale = 1.f;
  float mTotalScale = 1.f;
  PixelSize mPixelSize;
  float mMinScale = 0.f, mMaxScale = 1e6f;
  bool mMouseOverEnabled = false;
  bool mPointerHidden = false;
  double mTime = 0.0;
  std::vector<std::unique_ptr<IControl>> mControls;
  Canvas mCanvas;
  Canvas* mTarget = &mCanvas; // where the drawing calls go
  Renderer mRenderer;
  Pixmap mBackbuffer;
  std::unique_ptr<Impl> mImpl; // dirty region, capture, tooltip, text entry, resizer
};

} // namespace iplug::igraphics
