#pragma once

#include <string>

#include "framework/editor/igraphics_structs.h"

namespace iplug {
class IParam;
}

namespace iplug::igraphics {

class IGraphics;
class IGEditorDelegate;

// One element of an editor: a rectangle in logical units, optionally bound to
// one parameter through a normalized value in [0, 1]. The graphics context
// owns its controls, draws them in attach order and sends the mouse to the
// topmost shown, enabled control under the pointer that does not ignore the
// mouse. Everything here runs on the main thread.
class IControl {
public:
  explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- Mouse, in logical units. The defaults do nothing, except the
  // double-click of a control bound to a parameter, which sets its default.
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  // dX, dY: the movement since the last event.
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  // d: notches, positive away from the user.
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  // The pointer entered or moves over / left the control: the defaults keep
  // GetMouseIsOver() and mark nothing.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();

  virtual void Draw(IGraphics& g) = 0;
  // After the control is attached, and whenever its rectangle changes.
  virtual void OnResize() {}
  // Once, when the control is attached (its parameter is known by then).
  virtual void OnInit() {}
  // The text entry box completed with this text.
  virtual void OnTextEntryCompletion(const char* text);
  // A parameter value from the delegate (host automation, state, editor
  // open): normalized, stored without informing the host.
  virtual void SetValueFromDelegate(double normalizedValue);

  // ---- Value and parameter
  int GetParamIdx() const { return mParamIdx; }
  // The bound parameter, or null.
  const IParam* GetParam() const;
  double GetValue() const { return mValue; }
  // Stores the value as it is; SetDirty(true) clamps it and informs the host.
  void SetValue(double normalizedValue) { mValue = normalizedValue; }
  // The parameter's normalized default, marked dirty and sent to the host.
  void SetValueToDefault();

  // Marks the control for redrawing. With triggerAction, the bound value is
  // clamped to [0, 1] and sent to the parameter and the host. A control that
  // knows which part of its picture changed may mark only that.
  virtual void SetDirty(bool triggerAction = true);

  // ---- Geometry and state
  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& bounds);
  int GetTag() const { return mTag; }

  bool IsHidden() const { return mHidden; }
  // Hiding or showing marks the control's area for redrawing.
  void Hide(bool hide);
  bool IsDisabled() const { return mDisabled; }
  void SetDisabled(bool disable);
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetMouseIsOver() const { return mMouseIsOver; }

  // An area (logical units) that every Draw of this control paints with
  // opaque colour, whatever its state: a redraw inside it starts with this
  // control, since nothing beneath it shows there. Empty by default; it does
  // not follow SetRECT.
  const IRECT& GetOpaqueRECT() const { return mOpaqueRECT; }
  void SetOpaqueRECT(const IRECT& area) { mOpaqueRECT = area; }

  const char* GetTooltip() const { return mTooltip.empty() ? nullptr : mTooltip.c_str(); }
  void SetTooltip(const char* text) { mTooltip = text ? text : ""; }

  const IText& GetText() const { return mText; }
  void SetText(const IText& text) { mText = text; }
  // The text entry box is offered only where the control allows it.
  bool GetTextEntryAllowed() const { return mTextEntryAllowed; }
  void SetTextEntryAllowed(bool allow) { mTextEntryAllowed = allow; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  void SetTextEntryLength(int length) { mTextEntryLength = length; }
  // Opens the text entry box over bounds with the parameter's value (display
  // precision, no unit) all selected; does nothing without a parameter or
  // when text entry is not allowed.
  void PromptUserInput(const IRECT& bounds);

  // Whether the pointer is hidden while this control is dragged.
  bool GetHidePointerWhileDragging() const { return mHidePointer; }

  IGraphics* GetUI() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const { return mDelegate; }

protected:
  IRECT mRECT;
  int mParamIdx = kNoParameter;
  double mValue = 0.0;
  IText mText;
  bool mTextEntryAllowed = false;
  int mTextEntryLength = 7;
  bool mHidePointer = false;

private:
  friend class IGraphics;
  void Attach(IGraphics& graphics, IGEditorDelegate& delegate, int tag);

  IGraphics* mGraphics = nullptr;
  IGEditorDelegate* mDelegate = nullptr;
  int mTag = kNoTag;
  bool mHidden = false;
  bool mDisabled = false;
  bool mIgnoreMouse = false;
  bool mMouseIsOver = false;
  IRECT mOpaqueRECT;
  std::string mTooltip;
};

// A rotary control: drags along its direction change the value by the
// movement over the size of its drag bounds, divided by the gearing (ten
// times the gearing with Ctrl or Shift); the value, not the pointer, is
// accumulated and clamped to [0, 1]. The wheel moves 0.01 per notch (0.001
// with Ctrl or Shift).
class IKnobControlBase : public IControl {
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                   EDirection direction = EDirection::Vertical, double gearing = 4.0);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  // The rectangle whose height (vertical) or width (horizontal) one full
  // sweep of gearing 1 takes.
  virtual IRECT GetKnobDragBounds() { return mRECT; }

  double GetGearing() const { return mGearing; }
  void SetGearing(double gearing) { mGearing = gearing; }

protected:
  EDirection mDirection;
  double mGearing;
  bool mMouseDown = false;
  double mMouseDownValue = 0.0;
};

// A linear control along a track: a press jumps to the pointer (rounded to
// 0.001 when the parameter is not stepped), drags move by the movement over
// the track's length divided by the gearing (ten times with Ctrl or Shift).
// The pointer is hidden while dragging unless the control says otherwise.
class ISliderControlBase : public IControl {
public:
  ISliderControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                     EDirection direction = EDirection::Vertical, double gearing = 1.0,
                     float handleSize = 0.f);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  // The track: the rectangle less half the handle size at each end.
  void OnResize() override;

protected:
  IRECT mTrack;
  EDirection mDirection;
  double mGearing;
  float mHandleSize;
  bool mMouseDown = false;
  double mMouseDownValue = 0.0;
};

// A control with a number of discrete states (from its parameter's range on
// init): each press steps to the next state, wrapping; for two states, 1
// when the value is exactly 0, else 0. A double-click counts as one more
// press.
class ISwitchControlBase : public IControl {
public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = kNoParameter, int numStates = 2);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnInit() override;

  int GetNumStates() const { return mNumStates; }

protected:
  int mNumStates;
  bool mMouseDown = false;
};

} // namespace iplug::igraphics
