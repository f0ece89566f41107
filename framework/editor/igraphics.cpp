#include "framework/editor/igraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "framework/editor/icorner_resizer_control.h"
#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/itext_entry.h"
#include "framework/graphics/png_codec.h"
#include "framework/platform/resources.h"

namespace iplug::igraphics {

namespace {

// A control's redraw area reaches this far (logical units) beyond its
// rectangle: outlines centred on the rectangle's edge and antialiased edges
// spill over by up to about half a unit.
constexpr float kDirtyMargin = 1.f;
// How long the pointer rests before a tooltip shows, in seconds.
constexpr double kTooltipDelay = 0.5;
constexpr float kTooltipTextSize = 13.f;
constexpr float kTooltipPad = 5.f;
// What the backbuffer shows where no control draws.
constexpr Color kClearColor{0, 0, 0, 255};

bool Contains(const IRECT& r, float x, float y) {
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

bool Meets(const IRECT& a, const IRECT& b) {
  return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
}

IRECT Inflated(const IRECT& r, float d) {
  return {r.l - d, r.t - d, r.r + d, r.b + d};
}

// The whole device pixels inside a control's opaque area.
IRECT OpaquePixels(const IControl& c, float s) {
  const IRECT& o = c.GetOpaqueRECT();
  if (!o.HasArea())
    return {};
  return {std::ceil(o.l * s), std::ceil(o.t * s), std::floor(o.r * s), std::floor(o.b * s)};
}

} // namespace

struct IGraphics::Impl {
  // Changed areas in device pixels (whole numbers), pairwise disjoint.
  std::vector<IRECT> dirty;
  std::vector<IRECT> regions; // scratch of DrawFrame
  // Scratch of DrawFrame: the controls recorded for a region, each with the
  // index of its first command.
  struct Recorded {
    const IControl* control;
    std::size_t first;
  };
  std::vector<Recorded> recorded;
  bool fullRedraw = true;

  std::map<std::string, IBitmap, std::less<>> bitmaps;
  std::string defaultFont;
  std::vector<PlacedGlyph> glyphs;

  // The control that took the press, and the parameter of its open gesture.
  IControl* captured = nullptr;
  int gestureParam = kNoParameter;
  IControl* mouseOver = nullptr;
  float lastX = 0.f, lastY = 0.f;

  bool tooltipsEnabled = false;
  double restSince = 0.0;
  bool pointerInside = false;
  bool tooltipShown = false;
  IRECT tooltipRect;
  std::string tooltipText;

  ITextEntry textEntry;
  std::unique_ptr<ICornerResizerControl> resizer;
};

IGraphics::IGraphics(IGEditorDelegate& delegate, int width, int height, int fps, float scale)
    : mDelegate(delegate), mWidth(width), mHeight(height), mFPS(fps),
      mDrawScale(scale > 0 ? scale : 1.f), mImpl(std::make_unique<Impl>()) {
  mBackbuffer.Resize(WindowWidth(), WindowHeight());
}

IGraphics::~IGraphics() = default;

// ---- Size and scale

int IGraphics::WindowWidth() const {
  return static_cast<int>(
      mScreenScale * static_cast<float>(static_cast<int>(static_cast<float>(mWidth) * mDrawScale)));
}

int IGraphics::WindowHeight() const {
  return static_cast<int>(mScreenScale * static_cast<float>(static_cast<int>(
                                             static_cast<float>(mHeight) * mDrawScale)));
}

void IGraphics::SetScaleConstraints(float lo, float hi) {
  if (!(lo > 0.f) || !(hi >= lo))
    return;
  mMinScale = lo;
  mMaxScale = hi;
  SetDrawScale(mDrawScale);
}

void IGraphics::SetDrawScale(float scale, bool informDelegate) {
  if (std::isnan(scale))
    return;
  scale = std::clamp(scale, mMinScale, mMaxScale);
  if (scale == mDrawScale)
    return;
  mDrawScale = scale;
  mBackbuffer.Resize(WindowWidth(), WindowHeight());
  if (mImpl->resizer)
    mImpl->resizer->OnRescale();
  mImpl->tooltipShown = false;
  SetAllControlsDirty();
  if (informDelegate)
    mDelegate.EditorResizeFromUI(WindowWidth(), WindowHeight());
}

void IGraphics::SetScreenScale(float scale) {
  if (!(scale > 0.f) || scale == mScreenScale)
    return;
  mScreenScale = scale;
  mBackbuffer.Resize(WindowWidth(), WindowHeight());
  SetAllControlsDirty();
}

// ---- Resources

bool IGraphics::LoadFont(const char* key, const char* fileName) {
  if (!key || !fileName)
    return false;
  const auto bytes = platform::FindEmbeddedResource(fileName);
  if (bytes.empty() || !mRenderer.LoadFont(key, bytes))
    return false;
  if (mImpl->defaultFont.empty())
    mImpl->defaultFont = key;
  return true;
}

IBitmap IGraphics::LoadBitmap(const char* fileName, int /*nStates*/) {
  if (!fileName)
    return nullptr;
  if (auto it = mImpl->bitmaps.find(fileName); it != mImpl->bitmaps.end())
    return it->second;
  IBitmap bitmap = DecodePng(platform::FindEmbeddedResource(fileName));
  if (bitmap)
    mImpl->bitmaps.emplace(fileName, bitmap);
  return bitmap;
}

// ---- Controls

IControl* IGraphics::AttachControl(IControl* control, int tag) {
  if (!control)
    return nullptr;
  mControls.emplace_back(control);
  control->Attach(*this, mDelegate, tag);
  control->OnInit();
  control->OnResize();
  SetControlDirty(*control);
  return control;
}

IControl* IGraphics::GetControlWithTag(int tag) const {
  if (tag == kNoTag)
    return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == tag)
      return c.get();
  return nullptr;
}

void IGraphics::SetControlValueFromDelegate(int paramIdx, double normalizedValue) {
  for (const auto& c : mControls)
    if (c->GetParamIdx() == paramIdx)
      c->SetValueFromDelegate(normalizedValue);
}

void IGraphics::AttachCornerResizer(EUIResizerMode mode, bool /*layoutOnResize*/, IColor idle,
                                    IColor over, IColor drag, float size) {
  if (mImpl->resizer)
    MarkRectDirty(mImpl->resizer->GetRECT());
  mImpl->resizer = std::make_unique<ICornerResizerControl>(mode, idle, over, drag, size);
  mImpl->resizer->Attach(*this, mDelegate, kNoTag);
  mImpl->resizer->OnRescale();
}

void IGraphics::EnableTooltips(bool enable) {
  mImpl->tooltipsEnabled = enable;
  if (enable)
    mMouseOverEnabled = true;
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* initialText, int maxLength) {
  ITextEntry& entry = mImpl->textEntry;
  if (entry.IsOpen())
    MarkRectDirty(entry.GetRECT());
  entry.Open(control, text, bounds, initialText ? initialText : "", maxLength);
  MarkRectDirty(bounds);
}

bool IGraphics::IsTextEntryOpen() const {
  return mImpl->textEntry.IsOpen();
}

const ITextEntry& IGraphics::GetTextEntry() const {
  return mImpl->textEntry;
}

IControl* IGraphics::GetCornerResizer() const {
  return mImpl->resizer.get();
}

bool IGraphics::IsTooltipShown() const {
  return mImpl->tooltipShown;
}

IRECT IGraphics::GetTooltipRECT() const {
  return mImpl->tooltipShown ? mImpl->tooltipRect : IRECT{};
}

// ---- Dirty marking and frames

void IGraphics::SetControlDirty(const IControl& control) {
  MarkRectDirty(Inflated(control.GetRECT(), kDirtyMargin));
}

void IGraphics::SetAllControlsDirty() {
  mImpl->fullRedraw = true;
  mImpl->dirty.clear();
}

void IGraphics::MarkRectDirty(const IRECT& r) {
  if (mImpl->fullRedraw)
    return;
  const float s = GetTotalScale();
  const auto w = static_cast<float>(mBackbuffer.Width()),
             h = static_cast<float>(mBackbuffer.Height());
  IRECT d{std::clamp(std::floor(r.l * s), 0.f, w), std::clamp(std::floor(r.t * s), 0.f, h),
          std::clamp(std::ceil(r.r * s), 0.f, w), std::clamp(std::ceil(r.b * s), 0.f, h)};
  if (!d.HasArea())
    return;
  // Merge with every area it meets until none is left, so that the areas
  // stay disjoint and no pixel is drawn twice in a frame.
  auto& dirty = mImpl->dirty;
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < dirty.size(); ++i) {
      if (!Meets(dirty[i], d))
        continue;
      d = {std::min(d.l, dirty[i].l), std::min(d.t, dirty[i].t), std::max(d.r, dirty[i].r),
           std::max(d.b, dirty[i].b)};
      dirty[i] = dirty.back();
      dirty.pop_back();
      merged = true;
      break;
    }
  }
  dirty.push_back(d);
}

bool IGraphics::IsDirty() const {
  return mImpl->fullRedraw || !mImpl->dirty.empty();
}

void IGraphics::DrawOverlays(const IRECT& region, float s) {
  const auto meets = [&](const IRECT& r) {
    const IRECT e = Inflated(r, kDirtyMargin);
    return Meets({e.l * s, e.t * s, e.r * s, e.b * s}, region);
  };
  Impl& m = *mImpl;
  if (m.resizer && meets(m.resizer->GetRECT())) {
    mTarget->ResetState();
    m.resizer->Draw(*this);
  }
  if (m.textEntry.IsOpen() && meets(m.textEntry.GetRECT())) {
    mTarget->ResetState();
    m.textEntry.Draw(*this);
  }
  if (m.tooltipShown && meets(m.tooltipRect)) {
    mTarget->ResetState();
    DrawTooltip();
  }
  mTarget->ResetState();
}

void IGraphics::DrawTooltip() {
  const Impl& m = *mImpl;
  IText text(kTooltipTextSize, IColor{0, 0, 0, 255});
  FillRoundRect(IColor{255, 255, 225, 255}, m.tooltipRect, 2.f);
  DrawRoundRect(IColor{0, 0, 0, 255}, m.tooltipRect, 2.f, 1.f);
  DrawText(text, m.tooltipText.c_str(), m.tooltipRect);
}

bool IGraphics::DrawFrame(std::vector<IRECT>& updated) {
  Impl& m = *mImpl;
  if (!m.fullRedraw && m.dirty.empty())
    return false;
  const int w = mBackbuffer.Width(), h = mBackbuffer.Height();
  const float s = GetTotalScale();
  m.regions.clear();
  if (m.fullRedraw)
    m.regions.push_back({0.f, 0.f, static_cast<float>(w), static_cast<float>(h)});
  else
    m.regions.swap(m.dirty);
  m.dirty.clear();
  m.fullRedraw = false;

  mCanvas.Clear();
  mTarget = &mCanvas;
  const std::uint32_t clear = PremultipliedWord(kClearColor);
  const auto& list = mCanvas.List();
  for (const IRECT& region : m.regions) {
    if (!region.HasArea())
      continue;
    const std::size_t first = list.Size();
    m.recorded.clear();
    for (const auto& c : mControls) {
      if (c->IsHidden())
        continue;
      const IRECT e = Inflated(c->GetRECT(), kDirtyMargin);
      if (!Meets({e.l * s, e.t * s, e.r * s, e.b * s}, region))
        continue;
      m.recorded.push_back({c.get(), list.Size()});
      mCanvas.ResetState();
      c->Draw(*this);
    }
    DrawOverlays(region, s);
    const std::size_t last = list.Size();

    // The topmost opaque area that meets the region hides everything drawn
    // before its control there: those commands are played only around it,
    // the rest over the whole region. The analysis display hides most of
    // the background this way.
    const Impl::Recorded* occluder = nullptr;
    IRECT hidden;
    for (auto it = m.recorded.rbegin(); it != m.recorded.rend(); ++it) {
      const IRECT o = OpaquePixels(*it->control, s);
      if (o.HasArea() && Meets(o, region)) {
        occluder = &*it;
        hidden = {std::max(o.l, region.l), std::max(o.t, region.t), std::min(o.r, region.r),
                  std::min(o.b, region.b)};
        break;
      }
    }
    const auto clearAndRender = [&](const IRECT& area, std::size_t from, std::size_t to) {
      const auto x0 = static_cast<int>(area.l), x1 = static_cast<int>(area.r);
      for (int y = static_cast<int>(area.t); y < static_cast<int>(area.b); ++y) {
        std::uint8_t* d = mBackbuffer.Row(y) + 4 * x0;
        for (int x = x0; x < x1; ++x, d += 4)
          std::memcpy(d, &clear, 4);
      }
      mRenderer.Render(list, mBackbuffer, s, {area.l, area.t, area.r, area.b}, from, to);
    };
    if (!occluder) {
      clearAndRender(region, first, last);
    } else {
      const IRECT around[4] = {{region.l, region.t, region.r, hidden.t},
                               {region.l, hidden.b, region.r, region.b},
                               {region.l, hidden.t, hidden.l, hidden.b},
                               {hidden.r, hidden.t, region.r, hidden.b}};
      for (const IRECT& a : around)
        if (a.HasArea())
          clearAndRender(a, first, occluder->first);
      mRenderer.Render(list, mBackbuffer, s, {region.l, region.t, region.r, region.b},
                       occluder->first, last);
    }
    updated.push_back(region);
  }
  return true;
}

void IGraphics::RecordAll(Canvas& out) {
  out.Clear();
  mTarget = &out;
  for (const auto& c : mControls) {
    if (c->IsHidden())
      continue;
    out.ResetState();
    c->Draw(*this);
  }
  DrawOverlays({0.f, 0.f, 1e9f, 1e9f}, 1.f);
  mTarget = &mCanvas;
}

// ---- Drawing

void IGraphics::FillRoundRect(const IColor& c, const IRECT& r, float radius) {
  mTarget->FillRoundRect(c, r, radius);
}

void IGraphics::DrawRoundRect(const IColor& c, const IRECT& r, float radius, float width) {
  mTarget->StrokeRoundRect(c, r, radius, width);
}

void IGraphics::DrawLine(const IColor& c, float x1, float y1, float x2, float y2, float width) {
  mTarget->DrawLine(c, {x1, y1}, {x2, y2}, width);
}

void IGraphics::DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                        float width) {
  mTarget->StrokeArc(c, {cx, cy}, r, a1, a2, width);
}

void IGraphics::FillCircle(const IColor& c, float cx, float cy, float r) {
  mTarget->FillCircle(c, {cx, cy}, r);
}

void IGraphics::FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                             float y3) {
  mTarget->FillTriangle(c, {x1, y1}, {x2, y2}, {x3, y3});
}

void IGraphics::DrawFittedBitmap(const IBitmap& bitmap, const IRECT& bounds) {
  mTarget->DrawImage(bitmap, bounds);
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds) {
  if (!str || !*str)
    return;
  const std::string& font = text.mFontKey.empty() ? mImpl->defaultFont : text.mFontKey;
  mTarget->DrawText(font, text.mSize, text.mColor, str, bounds);
}

float IGraphics::MeasureText(const IText& text, std::string_view str) {
  const std::string& key = text.mFontKey.empty() ? mImpl->defaultFont : text.mFontKey;
  Font* font = mRenderer.FindFont(key);
  if (!font || str.empty())
    return 0.f;
  return font->Layout(str, text.mSize, mImpl->glyphs);
}

void IGraphics::PathClear() {
  mTarget->BeginPath();
}
void IGraphics::PathMoveTo(float x, float y) {
  mTarget->MoveTo({x, y});
}
void IGraphics::PathLineTo(float x, float y) {
  mTarget->LineTo({x, y});
}
void IGraphics::PathStroke(const IColor& c, float width) {
  mTarget->StrokePath(c, width);
}
void IGraphics::PathClipRegion(const IRECT& r) {
  mTarget->SetClip(r);
}
void IGraphics::PathTransformSave() {
  mTarget->Save();
}
void IGraphics::PathTransformRestore() {
  mTarget->Restore();
}
void IGraphics::PathTransformTranslate(float x, float y) {
  mTarget->Translate(x, y);
}
void IGraphics::PathTransformRotate(float degrees) {
  mTarget->Rotate(degrees);
}

// ---- Events

IControl* IGraphics::HitControl(float x, float y, bool forPress) const {
  if (mImpl->resizer && Contains(mImpl->resizer->GetRECT(), x, y))
    return mImpl->resizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    IControl* c = it->get();
    if (c->IsHidden() || c->GetIgnoreMouse() || (forPress && c->IsDisabled()))
      continue;
    if (Contains(c->GetRECT(), x, y))
      return c;
  }
  return nullptr;
}

void IGraphics::HideTooltip() {
  Impl& m = *mImpl;
  if (!m.tooltipShown)
    return;
  m.tooltipShown = false;
  MarkRectDirty(Inflated(m.tooltipRect, kDirtyMargin));
}

void IGraphics::ReleaseCapture() {
  Impl& m = *mImpl;
  m.captured = nullptr;
  mPointerHidden = false;
  if (m.gestureParam != kNoParameter) {
    const int idx = m.gestureParam;
    m.gestureParam = kNoParameter;
    mDelegate.EndInformHostOfParamChangeFromUI(idx);
  }
}

// A press or the second press of a double-click: the control under the
// pointer takes the mouse until the release; for a parameter control the
// host's gesture runs from here to the release.
IControl* IGraphics::Capture(float x, float y, const IMouseMod& mod) {
  Impl& m = *mImpl;
  HideTooltip();
  m.lastX = x;
  m.lastY = y;
  m.restSince = mTime;
  if (m.textEntry.IsOpen()) {
    // A press outside the box completes the entry; inside it, nothing.
    if (!Contains(m.textEntry.GetRECT(), x, y))
      CompleteTextEntry();
    return nullptr;
  }
  if (m.captured)
    ReleaseCapture(); // a release the window never delivered
  IControl* c = HitControl(x, y, true);
  if (!c)
    return nullptr;
  const bool boundToParam = c->GetParam() != nullptr;
  // The right button on a parameter control is its (empty) context menu.
  if (mod.R && boundToParam)
    return nullptr;
  m.captured = c;
  if (boundToParam) {
    m.gestureParam = c->GetParamIdx();
    mDelegate.BeginInformHostOfParamChangeFromUI(m.gestureParam);
  }
  mPointerHidden = c->GetHidePointerWhileDragging();
  return c;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (IControl* c = Capture(x, y, mod))
    c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  if (IControl* c = Capture(x, y, mod))
    c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  Impl& m = *mImpl;
  m.lastX = x;
  m.lastY = y;
  IControl* c = m.captured;
  if (!c)
    return;
  // The gesture ends after the control's own release handling.
  mPointerHidden = false;
  c->OnMouseUp(x, y, mod);
  ReleaseCapture();
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod) {
  Impl& m = *mImpl;
  const float dX = x - m.lastX, dY = y - m.lastY;
  m.lastX = x;
  m.lastY = y;
  m.pointerInside = true;
  if (dX != 0.f || dY != 0.f) {
    HideTooltip();
    m.restSince = mTime;
  }
  if (m.captured) {
    if (mod.L || mod.R)
      m.captured->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  // Mouse-over: always for the corner handle, for the controls when enabled.
  IControl* over = HitControl(x, y, false);
  if (over != m.resizer.get() && !mMouseOverEnabled)
    over = nullptr;
  if (over != m.mouseOver) {
    if (m.mouseOver)
      m.mouseOver->OnMouseOut();
    m.mouseOver = over;
  }
  if (over)
    over->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  Impl& m = *mImpl;
  HideTooltip();
  if (m.textEntry.IsOpen() || m.captured)
    return;
  IControl* c = HitControl(x, y, true);
  if (!c || c == m.resizer.get())
    return;
  if (c->GetParam()) {
    const int idx = c->GetParamIdx();
    mDelegate.BeginInformHostOfParamChangeFromUI(idx);
    c->OnMouseWheel(x, y, mod, delta);
    mDelegate.EndInformHostOfParamChangeFromUI(idx);
  } else {
    c->OnMouseWheel(x, y, mod, delta);
  }
}

void IGraphics::OnMouseOut() {
  Impl& m = *mImpl;
  HideTooltip();
  m.pointerInside = false;
  if (m.mouseOver)
    m.mouseOver->OnMouseOut();
  m.mouseOver = nullptr;
}

bool IGraphics::OnKeyDown(EVirtualKey key) {
  ITextEntry& entry = mImpl->textEntry;
  if (!entry.IsOpen())
    return false;
  if (key == EVirtualKey::Enter) {
    CompleteTextEntry();
  } else if (key == EVirtualKey::Escape) {
    MarkRectDirty(entry.GetRECT());
    entry.Close();
  } else {
    entry.OnKey(key);
    MarkRectDirty(entry.GetRECT());
  }
  return true;
}

bool IGraphics::OnTextInput(std::string_view utf8) {
  ITextEntry& entry = mImpl->textEntry;
  if (!entry.IsOpen())
    return false;
  entry.OnText(utf8);
  MarkRectDirty(entry.GetRECT());
  return true;
}

void IGraphics::CompleteTextEntry() {
  ITextEntry& entry = mImpl->textEntry;
  if (!entry.IsOpen())
    return;
  IControl* c = entry.GetControl();
  const std::string text = entry.GetString();
  MarkRectDirty(entry.GetRECT());
  entry.Close();
  // The typed value reaches the host as one edit of its own, unless the
  // press that opened the entry is still held: its gesture on the same
  // parameter is open, and the host must not see a second one begin in it.
  int idx = c->GetParam() ? c->GetParamIdx() : kNoParameter;
  if (idx == mImpl->gestureParam)
    idx = kNoParameter;
  if (idx != kNoParameter)
    mDelegate.BeginInformHostOfParamChangeFromUI(idx);
  c->OnTextEntryCompletion(text.c_str());
  if (idx != kNoParameter)
    mDelegate.EndInformHostOfParamChangeFromUI(idx);
}

void IGraphics::SetTime(double seconds) {
  mTime = seconds;
  Impl& m = *mImpl;
  if (!m.tooltipsEnabled || m.tooltipShown || !m.pointerInside || m.captured ||
      m.textEntry.IsOpen())
    return;
  if (mTime - m.restSince < kTooltipDelay)
    return;
  const IControl* c = m.mouseOver;
  if (!c || !c->GetTooltip() || c->IsHidden())
    return;
  // A small box below and right of the pointer, kept inside the canvas.
  m.tooltipText = c->GetTooltip();
  const IText text(kTooltipTextSize, IColor{0, 0, 0, 255});
  float w = MeasureText(text, m.tooltipText);
  if (w == 0.f)
    w = 0.55f * kTooltipTextSize * static_cast<float>(m.tooltipText.size());
  w += 2.f * kTooltipPad;
  const float h = kTooltipTextSize + 2.f * kTooltipPad;
  const auto cw = static_cast<float>(mWidth), ch = static_cast<float>(mHeight);
  float l = m.lastX + 4.f, t = m.lastY + 20.f;
  if (t + h > ch)
    t = m.lastY - h - 4.f;
  l = std::clamp(l, 0.f, std::max(cw - w, 0.f));
  t = std::clamp(t, 0.f, std::max(ch - h, 0.f));
  m.tooltipRect = {l, t, l + w, t + h};
  m.tooltipShown = true;
  MarkRectDirty(Inflated(m.tooltipRect, kDirtyMargin));
}

} // namespace iplug::igraphics
