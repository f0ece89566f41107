#pragma once

#include <memory>

#include "framework/editor/igeditor_delegate.h"
#include "framework/editor/igraphics.h"
#include "ui/editor_bindings.h"

namespace kest_ui {

// The editor's logical canvas, frame rate and scale limits.
inline constexpr int kCanvasWidth = 1120;
inline constexpr int kCanvasHeight = 710;
inline constexpr int kFramesPerSecond = 60;
inline constexpr float kMinScale = 0.65f;
inline constexpr float kMaxScale = 1.5f;

// Tags by which other code finds controls.
inline constexpr int kTagDisplay = 100;
inline constexpr int kTagLevelsSelector = 101;
inline constexpr int kTagDepthSelector = 102;
inline constexpr int kTagSpectrumSelector = 103;
inline constexpr int kTagChangeSelector = 104;
inline constexpr int kTagReadout = 105;
// The control of parameter i.
inline constexpr int kTagParamBase = 200;

// A new graphics context for one editor: 1120 x 710 at scale 1, 60 frames
// per second.
std::unique_ptr<iplug::igraphics::IGraphics>
MakeEditorGraphics(iplug::igraphics::IGEditorDelegate& delegate);

// Fills a fresh graphics context with the editor: font and images, every
// control in drawing order with its tag, the selectors of the other views
// hidden, scale limits, the corner handle and tooltips.
void LayoutEditor(iplug::igraphics::IGraphics& g, const EditorBindings& bindings);

} // namespace kest_ui
