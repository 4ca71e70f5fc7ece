// The background provider interface: a transparent control paints the part of its parent's
// background bitmap that lies behind it. Windowed and window-less controls of the library
// implement it; a form takes part through a non-visual component it owns that implements it.
// Interfaces are abstract classes found with dynamic_cast.
#pragma once

#include <cstdint>

#include "platform/gfx/GdiTypes.h"

class TBitmap;
class TCanvas;
class TComponent;
class TControl;
class TCustomForm;
class TObject;

class IELMBackground {
public:
    virtual ~IELMBackground() = default;
    // The provider's background bitmap, or null.
    virtual TBitmap* GetBackBitmap() = 0;
    // True when a background bitmap is available for this control.
    virtual bool BackBitmapCheck() = 0;
    // Draws the matching part of the background on Canvas; answers whether it drew.
    virtual bool BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t Flags) = 0;
    virtual bool IsBackTransparent() = 0;
    // Maps a point of the implementer into background bitmap coordinates.
    virtual void BackMapPoint(TPoint P, TPoint& Q) = 0;
    // 0 when no background is available; otherwise the bitmap's pixel format plus one.
    virtual int32_t BackBitmapFlag() = 0;
    // The background changed: repaint and pass on to the children.
    virtual void BackUpdate() = 0;
    virtual TControl* GetBackChild(int Index) = 0;
    virtual int GetBackChildCount() = 0;
};

// Components told of a value by ELMNotifyOwnerComponents (labels and panels tell their owner).
class IELMOwnerNotify {
public:
    virtual ~IELMOwnerNotify() = default;
    virtual void OwnerNotify(int32_t Value) = 0;
};

// False for null; otherwise whether Obj implements I, with the interface in Intf.
template <class I>
bool SupportsInterfaceEx(TObject* Obj, I*& Intf) {
    Intf = Obj ? dynamic_cast<I*>(Obj) : nullptr;
    return Intf != nullptr;
}

// The first component owned by Form that is not a control and provides a background.
bool ELMFindFormBackground(TCustomForm* Form, IELMBackground*& Intf);
TBitmap* ELMGetParentBackBitmap(TControl* Control);
bool ELMBackBitmapCheck(TControl* Control);
void ELMBackMapPoint(TControl* Control, TPoint P, TPoint& Q);
int32_t ELMBackBitmapFlag(TControl* Control);
// BackUpdate of every providing child of Control but Except.
void ELMBackUpdateChildren(TControl* Control, TControl* Except);
void ELMBackUpdate(TControl* Control);
void ELMNotifyOwnerComponents(TComponent* Owner, int32_t Value);
// Which sizing border of R the point P lies on (HTLEFT .. HTBOTTOMRIGHT), or 0 inside R inset by
// Border. Points on the inner rectangle's edges count as inside.
int32_t ELMSizingHitTest(TPoint P, const TRect& R, int32_t Border);
