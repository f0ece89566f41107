/*
 * Owns the controls of an editor, collects the areas that need repainting and paints them into a
 * backbuffer. Controls mark areas in logical units, which are kept as whole device pixels that
 * never overlap. DrawFrame has the controls that meet each area record their commands into a
 * canvas, then renders those commands there. Drawing calls go to whatever canvas mTarget points
 * at, so the same Draw methods also serve RecordAll and RecordInto. Scrolling moves existing
 * pixels instead and marks only what the move leaves stale.
 */
#include "framework/editor/igraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "framework/editor/icorner_resizer_control.h"
#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics_impl.h"
#include "framework/editor/itext_entry.h"
#include "framework/graphics/png_codec.h"
#include "framework/platform/resources.h"

namespace iplug::igraphics {

using namespace detail;

IGraphics::IGraphics(IGEditorDelegate& delegate, int width, int height, int fps, float scale)
    : mDelegate(delegate), mWidth(width), mHeight(height), mFPS(fps),
      mDrawScale(scale > 0 ? scale : 1.f), mImpl(std::make_unique<Impl>()) {
  // Settles the pixel size and gives the backbuffer its first dimensions, before a control can be
  // attached or marked.
  ApplyScales(mDrawScale, mScreenScale);
}

IGraphics::~IGraphics() = default;

// ---- Size and scale

bool IGraphics::ApplyScales(float drawScale, float screenScale) {
  const EditorSizeRule rule = SizeRule();
  const PixelSize size =
      rule.SettledPixels(std::clamp(drawScale, mMinScale, mMaxScale), screenScale);
  // The stored scale is the one that fits the settled pixel size, so it can differ slightly from
  // the scale asked for.
  const float f = rule.Fit(size, screenScale);
  // False tells the callers that nothing changed, which spares a full redraw and a message to the
  // delegate.
  if (size == mPixelSize && f == mDrawScale && screenScale == mScreenScale)
    return false;
  mDrawScale = f;
  mScreenScale = screenScale;
  mPixelSize = size;
  // Whole pixels can make the two ratios differ: 1001 x 500 pixels for 800 x 400 units gives
  // 1.25125 and 1.25. Taking the larger one lets the picture reach both far edges.
  mTotalScale = std::max(static_cast<float>(size.width) / static_cast<float>(mWidth),
                         static_cast<float>(size.height) / static_cast<float>(mHeight));
  mBackbuffer.Resize(WindowWidth(), WindowHeight());
  return true;
}

void IGraphics::SetScaleConstraints(float lo, float hi) {
  // The negated comparisons also turn away NaN, and the limits stay as they were.
  if (!(lo > 0.f) || !(hi >= lo))
    return;
  mMinScale = lo;
  mMaxScale = hi;
  // Applying the current scale again pulls it inside the new limits: 2 becomes 1.5 when hi is 1.5.
  SetDrawScale(mDrawScale);
}

void IGraphics::SetDrawScale(float scale, bool informDelegate) {
  // NaN has to be stopped here, since std::clamp would let it through to the size computation.
  if (std::isnan(scale) || !ApplyScales(scale, mScreenScale))
    return;
  if (mImpl->resizer)
    mImpl->resizer->OnRescale();
  // The tooltip was placed for the old size, so it is dropped rather than moved; the full redraw
  // erases it.
  mImpl->tooltipShown = false;
  SetAllControlsDirty();
  if (informDelegate)
    mDelegate.EditorResizeFromUI(WindowWidth(), WindowHeight());
}

void IGraphics::SetScreenScale(float scale) {
  if (!(scale > 0.f) || !ApplyScales(mDrawScale, scale))
    return;
  if (mImpl->resizer)
    mImpl->resizer->OnRescale();
  mImpl->tooltipShown = false;
  SetAllControlsDirty();
}

// ---- Resources

bool IGraphics::LoadFont(const char* key, const char* fileName) {
  if (!key || !fileName)
    return false;
  const auto bytes = platform::FindEmbeddedResource(fileName);
  if (bytes.empty() || !mRenderer.LoadFont(key, bytes))
    return false;
  // The first font loaded becomes the one used for text that names no font key.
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
  // Only successful decodes are kept, so a name that failed is looked up again on the next call.
  if (bitmap)
    mImpl->bitmaps.emplace(fileName, bitmap);
  return bitmap;
}

// ---- Controls

IControl* IGraphics::AttachControl(IControl* control, int tag) {
  if (!control)
    return nullptr;
  // Takes ownership, and the position in the list sets the drawing order: later controls lie on
  // top.
  mControls.emplace_back(control);
  // Attach comes before OnInit, which may look up the parameter through the delegate, and OnInit
  // comes before OnResize.
  control->Attach(*this, mDelegate, tag);
  control->OnInit();
  control->OnResize();
  SetControlDirty(*control);
  return control;
}

IControl* IGraphics::GetControlWithTag(int tag) const {
  // Untagged controls share this value, so it must not match the first of them.
  if (tag == kNoTag)
    return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == tag)
      return c.get();
  return nullptr;
}

void IGraphics::SetControlValueFromDelegate(int paramIdx, double normalizedValue) {
  // Goes through the whole list because several controls may show the same parameter.
  for (const auto& c : mControls)
    if (c->GetParamIdx() == paramIdx)
      c->SetValueFromDelegate(normalizedValue);
}

void IGraphics::AttachCornerResizer(EUIResizerMode mode, bool /*layoutOnResize*/, IColor idle,
                                    IColor over, IColor drag, float size) {
  // The old handle's area is marked while its rectangle can still be read. The handle lives
  // outside mControls, so tag lookups do not find it and it is drawn with the overlays.
  if (mImpl->resizer)
    MarkRectDirty(mImpl->resizer->GetRECT());
  mImpl->resizer = std::make_unique<ICornerResizerControl>(mode, idle, over, drag, size);
  mImpl->resizer->Attach(*this, mDelegate, kNoTag);
  mImpl->resizer->OnRescale();
}

void IGraphics::EnableTooltips(bool enable) {
  mImpl->tooltipsEnabled = enable;
  // Tooltips depend on mouse-over tracking, so it is switched on with them; disabling tooltips
  // leaves it on.
  if (enable)
    mMouseOverEnabled = true;
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* initialText, int maxLength) {
  ITextEntry& entry = mImpl->textEntry;
  // There is a single entry box, so opening it for another control has to repaint the place it
  // leaves.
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
  // The same margin is used when DrawFrame picks the controls for an area, so drawing that spills
  // slightly over a rectangle is both erased and repainted.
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
  // Rounded outwards so that partly covered pixels are included: at scale 1.5, units 3 to 5 are
  // 4.5 to 7.5 and mark pixels 4 to 8.
  MarkDeviceRect(
      {std::floor(r.l * s), std::floor(r.t * s), std::ceil(r.r * s), std::ceil(r.b * s)});
}

void IGraphics::MarkDeviceRectDirty(const IRECT& deviceRect) {
  if (mImpl->fullRedraw)
    return;
  MarkDeviceRect({std::floor(deviceRect.l), std::floor(deviceRect.t), std::ceil(deviceRect.r),
                  std::ceil(deviceRect.b)});
}

void IGraphics::MarkDeviceRect(IRECT d) {
  const auto w = static_cast<float>(mBackbuffer.Width()),
             h = static_cast<float>(mBackbuffer.Height());
  d = {std::clamp(d.l, 0.f, w), std::clamp(d.t, 0.f, h), std::clamp(d.r, 0.f, w),
       std::clamp(d.b, 0.f, h)};
  if (!d.HasArea())
    return;
  // Merge with every area it meets until none is left, so that the areas
  // stay disjoint and no pixel is drawn twice in a frame.
  auto& dirty = mImpl->dirty;
  for (bool merged = true; merged;) {
    // A merged area can reach ones it did not meet before, so the search starts over. With 0-10
    // and 20-30 waiting, adding 5-25 grows to 0-25 and then to 0-30.
    merged = false;
    for (std::size_t i = 0; i < dirty.size(); ++i) {
      if (!Meets(dirty[i], d))
        continue;
      d = {std::min(d.l, dirty[i].l), std::min(d.t, dirty[i].t), std::max(d.r, dirty[i].r),
           std::max(d.b, dirty[i].b)};
      // Filling the gap with the last entry is enough, as the order of the areas does not matter.
      dirty[i] = dirty.back();
      dirty.pop_back();
      merged = true;
      break;
    }
  }
  dirty.push_back(d);
}

bool IGraphics::IsCoveredAbove(const IControl& control, const IRECT& d) const {
  const float s = GetTotalScale();
  const auto meets = [&](const IRECT& r) {
    const IRECT e = Inflated(r, kDirtyMargin);
    return Meets({e.l * s, e.t * s, e.r * s, e.b * s}, d);
  };
  bool above = false;
  for (const auto& c : mControls) {
    // Tested before the flag is updated, so the control does not count as covering itself.
    if (above && !c->IsHidden() && meets(c->GetRECT()))
      return true;
    above = above || c.get() == &control;
  }
  const Impl& m = *mImpl;
  // A control that is not in the list never sets the flag and is reported as covered, which makes
  // ScrollRect refuse it.
  return !above || (m.resizer && meets(m.resizer->GetRECT())) ||
         (m.textEntry.IsOpen() && meets(m.textEntry.GetRECT())) ||
         (m.tooltipShown && meets(m.tooltipRect));
}

bool IGraphics::ScrollRect(const IControl& control, const IRECT& deviceRect, int dx) {
  Impl& m = *mImpl;
  // A frame that is never taken keeps at most this many slides waiting.
  constexpr std::size_t kMaxPendingScrolls = 16;
  const auto w = static_cast<float>(mBackbuffer.Width()),
             h = static_cast<float>(mBackbuffer.Height());
  const IRECT d{
      std::clamp(std::floor(deviceRect.l), 0.f, w), std::clamp(std::floor(deviceRect.t), 0.f, h),
      std::clamp(std::floor(deviceRect.r), 0.f, w), std::clamp(std::floor(deviceRect.b), 0.f, h)};
  // On refusal nothing has been changed, and the caller has to redraw the area instead. Anything
  // lying above the control would be dragged along with its pixels, hence the last test.
  if (m.fullRedraw || control.IsHidden() || dx <= 0 || !(d.W() > static_cast<float>(dx)) ||
      !d.HasArea() || m.scrolls.size() >= kMaxPendingScrolls || IsCoveredAbove(control, d))
    return false;

  if (!m.slidesLeftToScreen) {
    const auto x0 = static_cast<int>(d.l), x1 = static_cast<int>(d.r);
    // Four bytes per pixel: sliding 100-300 by 8 keeps 192 pixels, 768 bytes per row, moved from
    // column 108 to 100. Source and destination overlap, so memmove is needed.
    const auto kept = static_cast<std::size_t>(x1 - x0 - dx) * 4;
    for (int y = static_cast<int>(d.t); y < static_cast<int>(d.b); ++y) {
      std::uint8_t* row = mBackbuffer.Row(y);
      std::memmove(row + 4 * x0, row + 4 * (x0 + dx), kept);
    }
  }
  m.scrolls.push_back({d, dx});

  // What was waiting to be drawn inside slid along with the pixels, and
  // what came in at the right is stale.
  const auto fdx = static_cast<float>(dx);
  // Collected separately because MarkDeviceRect rearranges the dirty list, which must not happen
  // while it is being walked.
  m.slid.clear();
  for (const IRECT& a : m.dirty)
    if (Meets(a, d))
      m.slid.push_back({std::max(std::max(a.l, d.l) - fdx, d.l), std::max(a.t, d.t),
                        std::min(a.r, d.r) - fdx, std::min(a.b, d.b)});
  for (const IRECT& a : m.slid)
    MarkDeviceRect(a);
  MarkDeviceRect({d.r - fdx, d.t, d.r, d.b});
  return true;
}

const std::vector<IScroll>& IGraphics::FrameScrolls() const {
  return mImpl->frameScrolls;
}

void IGraphics::SetSlidesLeftToScreen(bool leftToScreen) {
  // While slides are left to the screen the backbuffer rows are not moved, so its contents lag
  // behind.
  if (!leftToScreen && mImpl->slidesLeftToScreen)
    SetAllControlsDirty(); // the backbuffer holds all of the picture again
  mImpl->slidesLeftToScreen = leftToScreen;
}

void IGraphics::MarkLostDeviceRect(const IRECT& deviceRect) {
  // Each waiting slide carries the part of the area inside its source to
  // the left; the bounds of the area and where it went.
  IRECT a = deviceRect;
  for (const IScroll& s : mImpl->scrolls) {
    const IRECT& r = s.rect;
    const auto dx = static_cast<float>(s.dx);
    if (a.r <= r.l + dx || a.l >= r.r || a.b <= r.t || a.t >= r.b)
      continue;
    // With the slide 100-300 by 8, an area 150-160 grows to 142-160, covering the lost pixels both
    // where they were and where they went.
    a.l = std::min(a.l, std::max(r.l, a.l - dx));
  }
  MarkDeviceRect(a);
}

IRECT IGraphics::RedrawRegion() const {
  const IRECT& r = mImpl->redrawRegion;
  // Outside a frame there is no region, so a huge one is returned and a control that limits its
  // drawing to it leaves nothing out.
  if (!r.HasArea())
    return {-1e9f, -1e9f, 1e9f, 1e9f};
  return r;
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
  // The order here is the stacking order: handle, then entry box, then tooltip. Each starts from a
  // reset state so that no clip or transform carries over.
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

namespace {

// Areas up to this many pixels wide have their rows fetched ahead.
constexpr int kPrefetchWidth = 64;

} // namespace

bool IGraphics::DrawFrame(std::vector<IRECT>& updated) {
  Impl& m = *mImpl;
  // A full redraw shows every pixel anew: slides before it do not matter.
  m.frameScrolls.clear();
  // Swapping hands over the waiting slides and keeps the allocated memory of both lists for later
  // frames.
  if (!m.fullRedraw)
    m.frameScrolls.swap(m.scrolls);
  m.scrolls.clear();
  if (!m.fullRedraw && m.dirty.empty())
    return false;
  const int w = mBackbuffer.Width(), h = mBackbuffer.Height();
  const float s = GetTotalScale();
  m.regions.clear();
  if (m.fullRedraw)
    m.regions.push_back({0.f, 0.f, static_cast<float>(w), static_cast<float>(h)});
  else
    m.regions.swap(m.dirty);
  // Cleared before the controls draw, so a mark made from inside a Draw call survives for the next
  // frame.
  m.dirty.clear();
  m.fullRedraw = false;

  mCanvas.Clear();
  mTarget = &mCanvas;
  const std::uint32_t clear = PremultipliedWord(kClearColor);
  const auto& list = mCanvas.List();
  // A narrow area's rows lie a row's stride apart, each on a line of its own
  // that has mostly left the cache since the last frame, and no hardware
  // prefetcher follows such steps: ask for them all now, so that the misses
  // overlap while the controls record, instead of one after another.
  for (const IRECT& region : m.regions) {
    const int x0 = std::clamp(static_cast<int>(region.l), 0, w),
              x1 = std::clamp(static_cast<int>(region.r), x0, w);
    if (x1 - x0 > kPrefetchWidth)
      continue;
    for (int y = std::max(static_cast<int>(region.t), 0);
         y < std::min(static_cast<int>(region.b), h); ++y) {
      const std::uint8_t* row = mBackbuffer.Row(y);
      // Sixteen pixels are 64 bytes. A row need not start on a cache line boundary, so the last
      // pixel is requested separately below.
      for (int x = x0; x < x1; x += 16)
        __builtin_prefetch(row + 4 * x, 1);
      __builtin_prefetch(row + 4 * (x1 - 1), 1);
    }
  }
  for (const IRECT& region : m.regions) {
    if (!region.HasArea())
      continue;
    const std::size_t first = list.Size();
    m.recorded.clear();
    // Controls see the region in logical units, hence the division by the scale.
    m.redrawRegion = {region.l / s, region.t / s, region.r / s, region.b / s};
    for (const auto& c : mControls) {
      if (c->IsHidden())
        continue;
      const IRECT e = Inflated(c->GetRECT(), kDirtyMargin);
      if (!Meets({e.l * s, e.t * s, e.r * s, e.b * s}, region))
        continue;
      // Stores where the control's commands begin, so that the list can later be split at the
      // control that hides the others.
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
    // Searched from the top down: the first match hides the most commands beneath it.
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
      // Strips above and below at full width, left and right only between them, so they do not
      // overlap. For a region 0-100 both ways with 20-80 by 30-90 hidden, the side strips cover
      // rows 30 to 90 and the others rows 0-30 and 90-100.
      const IRECT around[4] = {{region.l, region.t, region.r, hidden.t},
                               {region.l, hidden.b, region.r, region.b},
                               {region.l, hidden.t, hidden.l, hidden.b},
                               {hidden.r, hidden.t, region.r, hidden.b}};
      for (const IRECT& a : around)
        if (a.HasArea())
          clearAndRender(a, first, occluder->first);
      // The hidden part needs no clearing, because the opaque area paints every pixel of it.
      mRenderer.Render(list, mBackbuffer, s, {region.l, region.t, region.r, region.b},
                       occluder->first, last);
    }
    updated.push_back(region);
  }
  m.redrawRegion = {};
  return true;
}

void IGraphics::RecordAll(Canvas& out) {
  out.Clear();
  // Records the whole picture whatever is dirty, in logical units at scale 1, and leaves the
  // backbuffer and the pending marks alone.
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

void IGraphics::RecordInto(Canvas& out, const IRECT& region, const std::function<void()>& draw) {
  // The target and region are put back afterwards, so a control can call this from its own Draw
  // and then carry on with the frame.
  Canvas* const target = mTarget;
  const IRECT redrawn = mImpl->redrawRegion;
  out.Clear();
  mTarget = &out;
  mImpl->redrawRegion = region;
  draw();
  mTarget = target;
  mImpl->redrawRegion = redrawn;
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

void IGraphics::DrawPixels(std::shared_ptr<const KeptPixels> pixels, int left, int top) {
  mTarget->DrawPixels(std::move(pixels), left, top, GetTotalScale());
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds) {
  if (!str || !*str)
    return;
  // MeasureText falls back to the same default font, so measured and drawn text agree.
  const std::string& font = text.mFontKey.empty() ? mImpl->defaultFont : text.mFontKey;
  mTarget->DrawText(font, text.mSize, text.mColor, str, bounds);
}

float IGraphics::MeasureText(const IText& text, std::string_view str) {
  const std::string& key = text.mFontKey.empty() ? mImpl->defaultFont : text.mFontKey;
  Font* font = mRenderer.FindFont(key);
  // An unknown font or empty text measures 0, so callers must be ready for a zero width.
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
  // Each save needs its matching restore within the same drawing, or later commands keep the
  // changed state.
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

} // namespace iplug::igraphics
