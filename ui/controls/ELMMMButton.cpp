/*
 * Draws a button whose faces come from an image list, picking an entry of FFace by the button
 * state. The list and the entries come either from a shared controller or from the button itself,
 * and a controller's list takes precedence. Changes reach the button through two change links and
 * end in a repaint, where Paint composes background, face and caption in a bitmap before copying
 * it to the canvas. Paint also leaves the drawn area in FFaceRect, which HitTest needs to judge a
 * point under the mouse.
 */
#include "ui/controls/ELMMMButton.h"

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMBaseController.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMFaceController.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMStream.h"

namespace {

uint16_t StyleFlags(TELMBitmapStyle Style) {
    switch (Style) {
        case sbCenter: return ELMDrawCenter;
        case sbStretch: return ELMDrawStretch;
        case sbTile: return ELMDrawTile;
        case sbKeepAspRatio: return ELMDrawKeepAspect | ELMDrawStretch;
        case sbKeepWidth: return ELMDrawKeepHeight | ELMDrawStretch;
        case sbKeepHeight: return ELMDrawKeepWidth | ELMDrawStretch;
        // sbNone and sbAutosize need no flag; for sbAutosize Paint has already fitted the control
        // to the size the list reports.
        default: return 0;
    }
}

}  // namespace

void TELMCustomMMButton::DeclareProperties(TPropTableBuilder& table) {
    using T = TELMCustomMMButton;
    TPropDeclarer<T> d(table);
    d.Object("ButtonFaceController", &T::GetButtonFaceController, &T::SetButtonFaceController);
    d.Object("ButtonFaceImageList", &T::GetButtonFaceImageList, &T::SetButtonFaceImageList)
        .Stored([](const TObject* o) {
            // A global list is left out here because DefineProperties writes it as a reference
            // under "ButtonFace". With a controller set neither is written, as the list then comes
            // from the controller.
            auto* b = static_cast<const T*>(o);
            return !b->GetButtonFaceController() && !ELMIsGlobalList(b->GetButtonFaceImageList());
        });
    d.Enum("ButtonFaceStyle", &T::GetButtonFaceStyle, &T::SetButtonFaceStyle,
           {"sbNone", "sbAutosize", "sbCenter", "sbStretch", "sbTile", "sbKeepAspRatio", "sbKeepWidth", "sbKeepHeight"})
        .Default(sbNone);
    d.Integer("CaptionDown", &T::GetCaptionDown, &T::SetCaptionDown).Default(1);
    d.Bool("ForceTransparent", &T::GetForceTransparent, &T::SetForceTransparent).Default(true);
    d.Bool("QuickDraw", &T::GetQuickDraw, &T::SetQuickDraw).Default(false);
    d.Bool("AllowTransparency", &T::GetAllowTransparency, &T::SetAllowTransparency).Default(true);
    d.Bool("AllowMouseOver", &T::GetAllowMouseOver, &T::SetAllowMouseOver).Default(false);
    d.Bool("Transparent", &T::GetTransparent, &T::SetTransparent).Default(false);
}

TELMCustomMMButton::TELMCustomMMButton(TComponent* AOwner)
    : TELMBaseGraphicButton(AOwner),
      FListLink(std::make_unique<TELMChangeLink>()),
      FControllerLink(std::make_unique<TELMChangeLink>()) {
    FControlStyle.Include(csOpaque);
    FControlStyle.Include(csReplicatable);
    FCaptionDown = 1;
    FFace.Clear();
    // A change in the list only needs a repaint, while a change in the controller must first copy
    // its entries and transparent colour again.
    FListLink->SetOnChange([this](TObject*) { InvalidateControl(); });
    FControllerLink->SetOnChange([this](TObject*) { FaceChanged(); });
}

TELMCustomMMButton::~TELMCustomMMButton() {
    if (FFaceList && FListLink->GetSender()) FFaceList->UnRegisterChangeLink(FListLink.get());
    if (FController && FControllerLink->GetSender()) FController->UnRegisterChangeLink(FControllerLink.get());
}

TELMCustomImageList* TELMCustomMMButton::FaceList() const {
    return FController ? FController->GetButtonFaceImageList() : FFaceList;
}

bool TELMCustomMMButton::EntryValid(int Index) const {
    TELMCustomImageList* list = FaceList();
    if (!list || Index < 0 || Index > 8) return false;
    const TELMButtonFaceEntry& e = FFace.Entries[size_t(Index)];
    return list->IsValidImage(e.ListIndex, e.ImageIndex);
}

void TELMCustomMMButton::FaceChanged() {
    // Without a controller FFace and FFaceTransColor keep their last values, so a button whose
    // controller is removed holds on to the entries copied from it.
    if (FController) {
        FController->ApplyTo(FFace);
        FFaceTransColor = FController->GetTransparentColor();
    }
    InvalidateControl();
}

void TELMCustomMMButton::SetButtonFaceController(TELMMMButtonFaceController* Value) {
    if (FController == Value) return;
    if (FController) {
        if (FControllerLink->GetSender()) FController->UnRegisterChangeLink(FControllerLink.get());
        FController->RemoveFreeNotification(this);
    }
    FController = Value;
    if (FController) {
        FController->RegisterChangeLink(FControllerLink.get());
        FController->FreeNotification(this);
        // FaceList ignores the button's own list while a controller is set, so that list is
        // released along with its link and notification. FaceChanged then fetches the controller's
        // current entries at once instead of waiting for its next change.
        SetButtonFaceImageList(nullptr);
    }
    FaceChanged();
}

void TELMCustomMMButton::SetButtonFaceImageList(TELMCustomImageList* Value) {
    if (FFaceList == Value) return;
    if (FFaceList) {
        if (FListLink->GetSender()) FFaceList->UnRegisterChangeLink(FListLink.get());
        FFaceList->RemoveFreeNotification(this);
    }
    FFaceList = Value;
    if (FFaceList) {
        FFaceList->RegisterChangeLink(FListLink.get());
        FFaceList->FreeNotification(this);
    }
    InvalidateControl();
}

void TELMCustomMMButton::Notification(TComponent* AComponent, TOperation Operation) {
    TELMBaseGraphicButton::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // The component is being destroyed, so the pointer is just cleared and nothing is unregistered
    // from it. Losing the controller makes FaceList fall back to FFaceList.
    if (AComponent == FFaceList) {
        FFaceList = nullptr;
        InvalidateControl();
    }
    if (AComponent == FController) {
        FController = nullptr;
        InvalidateControl();
    }
}

void TELMCustomMMButton::SetButtonFaceStyle(TELMBitmapStyle Value) {
    if (FFaceStyle == Value) return;
    FFaceStyle = Value;
    InvalidateControl();
}

void TELMCustomMMButton::SetFaceTransparentColor(TColor Value) {
    if (FFaceTransColor == Value) return;
    FFaceTransColor = Value;
    InvalidateControl();
}

void TELMCustomMMButton::SetCaptionDown(uint8_t Value) {
    if (FCaptionDown == Value) return;
    FCaptionDown = Value;
    InvalidateControl();
}

void TELMCustomMMButton::SetForceTransparent(bool Value) {
    if (FForceTransparent == Value) return;
    FForceTransparent = Value;
    InvalidateControl();
}

void TELMCustomMMButton::SetQuickDraw(bool Value) {
    if (FQuickDraw == Value) return;
    FQuickDraw = Value;
    InvalidateControl();
}

void TELMCustomMMButton::SetAllowTransparency(bool Value) {
    if (FAllowTransparency == Value) return;
    FAllowTransparency = Value;
    InvalidateControl();
}

// The entry drawn for the current state: its own when valid, else the up face (states 1, 2
// and 5) or the pushed face (3, 4, 6 and 7).
static int ShownEntry(uint8_t State, bool OwnValid) {
    // State 8 without a valid entry of its own also ends at 4. The result may itself be invalid,
    // as for state 6 when entry 4 is missing, so callers check it again with EntryValid.
    if (OwnValid || State == 0) return State;
    return (State == 1 || State == 2 || State == 5) ? 0 : 4;
}

bool TELMCustomMMButton::HitTest(int32_t X, int32_t Y) {
    // The test follows the face that is shown, so a latched button showing the pushed face in
    // place of a missing down face can still be clicked up.
    TELMCustomImageList* list = FaceList();
    if (!list || FState > 8) return false;
    const int index = ShownEntry(FState, EntryValid(FState));
    if (!EntryValid(index)) return false;
    // The right and bottom edges are outside: with Left 10 and Right 30, X 29 can hit and 30
    // misses. FFaceRect comes from the last Paint, so nothing hits while that left it empty.
    if (!(X >= FFaceRect.Left && X < FFaceRect.Right && Y >= FFaceRect.Top && Y < FFaceRect.Bottom)) return false;
    const TELMButtonFaceEntry& e = FFace.Entries[size_t(index)];
    return list->GetPixelColor(e.ListIndex, TPoint{X - FFaceRect.Left, Y - FFaceRect.Top}, e.ImageIndex) !=
           FFaceTransColor;
}

void TELMCustomMMButton::Paint() {
    if (IsLoading()) return;
    // Reset first, so a paint that returns early leaves no old area for HitTest.
    FFaceRect = TRect{};
    TCanvas* canvas = GetCanvas();
    TELMCustomImageList* list = FaceList();
    if (!list) {
        if (!FTransparent) FillBackground();
        if (IsDesigning()) DrawDesignFrame();
        return;
    }
    const uint8_t state = FState <= 8 ? FState : gbsUp;
    const TELMButtonFaceEntry& own = FFace.Entries[state];
    if (FFaceStyle == sbAutosize) {
        int32_t w = list->GetDimension(own.ListIndex, 0), h = list->GetDimension(own.ListIndex, 1);
        // The fallback of 20 keeps the control from shrinking to nothing when the list reports no
        // size. SetBounds changes the size under the current paint, so it stops here; a later
        // paint finds the sizes equal and goes on.
        if (w <= 0) w = 20;
        if (h <= 0) h = 20;
        if (w != GetWidth() || h != GetHeight()) {
            SetBounds(GetLeft(), GetTop(), w, h);
            return;
        }
    }

    const TRect client{0, 0, GetWidth(), GetHeight()};
    TBitmap bitmap(GetWidth(), GetHeight());
    TCanvas* bc = bitmap.GetCanvas();
    // Records whether the bitmap has a backdrop of its own. If so, it is copied whole at the end;
    // if not, the transparent colour is keyed out so that what lies behind the button stays
    // visible.
    bool background = false;
    if (!FTransparent) {
        bc->GetBrush()->SetStyle(bsSolid);
        bc->GetBrush()->SetColor(GetColor());
        bc->FillRect(client);
        background = true;
    } else if (BackBitmapCheck()) {
        BackDrawArea(bc, client, TPoint{0, 0}, 0);
        background = true;
    }

    const int index = ShownEntry(state, EntryValid(state));
    // Entry 0 is the face that other states fall back on; without it nothing reaches the canvas,
    // not even the caption.
    if (!EntryValid(0)) return;
    uint16_t flags = (FQuickDraw ? 0 : ELMDrawPalette) | StyleFlags(FFaceStyle);
    const TELMButtonFaceEntry& e = FFace.Entries[size_t(index)];
    if (EntryValid(index)) {
        if (FTransparent) {
            flags |= ELMDrawTransparent;
            if (!background) {
                bc->GetBrush()->SetStyle(bsSolid);
                // This is the colour used as the key below, so the parts the face leaves free drop
                // out when the bitmap is copied.
                bc->GetBrush()->SetColor(list->GetTransparentColor(e.ListIndex, e.ImageIndex));
                bc->FillRect(client);
            }
        } else if (FForceTransparent) {
            flags |= ELMDrawTransparent;
        }
        list->DrawImageRect(bc, client, flags, e.ListIndex, e.ImageIndex, FFaceRect);
    }

    TRect text = client;
    // With FCaptionDown 1, an 80 by 24 client area becomes {1, 1, 81, 25}: the caption's area
    // moves right and down but keeps its size, which gives the pressed look.
    if (state == gbsDown || state == gbsPushed || state == 5) OffsetRect(text, FCaptionDown, FCaptionDown);
    DrawCaption(bc, text);

    if (background) {
        canvas->Draw(0, 0, &bitmap);
    } else {
        TRect drawn;
        const TColor key = list->GetTransparentColor(e.ListIndex, e.ImageIndex);
        ELMDrawBitmapTransparent(canvas, client, bc, client, ELMDrawPalette | ELMDrawTransparent, key,
                                 list->GetPalette(e.ListIndex), nullptr, nullptr, drawn);
    }
}

void TELMCustomMMButton::DefineProperties(TFiler& Filer) {
    TELMBaseGraphicButton::DefineProperties(Filer);
    Filer.DefineBinaryProperty(
        "ButtonFaceIndicesNew2", [this](TStream& s) { ELMReadButtonFaceIndices(s, FFace); },
        [this](TStream& s) { ELMWriteButtonFaceIndices(s, FFace, FFaceTransColor); }, true);
    Filer.DefineBinaryProperty(
        "ButtonFaceTransColNew", [this](TStream& s) { FFaceTransColor = TColor(ELMReadInteger(s)); },
        [this](TStream& s) { ELMWriteInteger(s, static_cast<int32_t>(FFaceTransColor)); }, true);
    // Written only for a global list without a controller, the case that the Stored test of
    // ButtonFaceImageList leaves out.
    Filer.DefineProperty(
        "ButtonFace",
        [this](TReader& reader) {
            if (auto* list = dynamic_cast<TELMCustomImageList*>(ELMReadGlobalListRef(reader)))
                SetButtonFaceImageList(list);
        },
        [this](TWriter& writer) { ELMWriteGlobalListRef(writer, FFaceList); },
        !FController && ELMIsGlobalList(FFaceList));
    // Older forms.
    Filer.DefineBinaryProperty(
        "ButtonFaceIndices", [this](TStream& s) { ELMReadOldButtonFaceIndices(s, FFace); }, nullptr, false);
    // The old names have no writer: they are read into the same fields as the new ones, and saving
    // uses the new names.
    Filer.DefineBinaryProperty(
        "ButtonFaceIndicesNew", [this](TStream& s) { ELMReadOldButtonFaceIndices(s, FFace); }, nullptr, false);
    Filer.DefineBinaryProperty(
        "ButtonFaceTransCol", [this](TStream& s) { FFaceTransColor = TColor(ELMReadInteger(s)); }, nullptr, false);
}
