/*
 * Builds a modal message dialog from a component's stored settings, shows it and answers the
 * button pressed. Setters and the property table fill the component's fields; ShowBox then reads
 * them to create a temporary form, measures the message first, sizes the window around text, check
 * box and buttons, positions it and runs it modally. The constructor puts the component in the
 * application object's message box slot, where the free function ELMMessageDlg looks it up. Little
 * flows back: the modal result, and the "show again" flag that the check box writes straight into
 * the component.
 */
#include "ui/controls/ELMMsg.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/os/CodePage.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "ui/controls/ELMBackPanel.h"
#include "ui/controls/ELMBaseDialog.h"
#include "ui/controls/ELMButton.h"
#include "ui/controls/ELMCheckBox.h"
#include "ui/controls/ELMFormStyler.h"
#include "ui/controls/ELMGlyphLabel.h"
#include "ui/controls/ELMSimplePanel.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMGlyph.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMWaveList.h"

namespace {

// Bottom panel height, the room of one button and the button row's top.
// The widest a box grows for its message, in percent of the work area's width.
constexpr int32_t kWorkAreaShare = 60;
// A slot is one button plus the gap of 5 to the next: 75 + 5 = 80. The button loop steps by the
// button's width plus 5, so changing the width without the slot would put the row off centre.
constexpr int32_t kPanelHeight = 47, kButtonSlot = 80, kButtonWidth = 75, kButtonTop = 10;

// Component names of the buttons, indexed by the TMsgDlgBtn value, so the order must stay that of
// the enum from mbYes to mbHelp. An OnCustomize handler can find a button on the form by these
// names.
const char* const kButtonNames[] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                    "Ignore", "All", "NoToAll", "YesToAll", "Help"};

// Maps a dialog type to the standard system icon. The 0 for mtCustom and unknown values means "no
// icon"; ShowBox tests for it and then leaves the label without an image.
int32_t IconOf(int32_t DlgType) {
    switch (DlgType) {
        case mtWarning: return IDI_EXCLAMATION;
        case mtError: return IDI_HAND;
        case mtInformation: return IDI_ASTERISK;
        case mtConfirmation: return IDI_QUESTION;
        default: return 0;
    }
}

}  // namespace

// Creates the owned sub-objects before anything can read them, since getters and ShowBox use them
// without a null test. Registration comes last and replaces a box registered earlier, so the
// component constructed last is the one ELMMessageDlg uses.
TELMMessageBoxDlg::TELMMessageBoxDlg(TComponent* AOwner)
    : TELMContainerComponent(AOwner),
      FMessageFont3D(std::make_unique<TELM3DCaption>()),
      FCaptionFont3D(std::make_unique<TELM3DCaption>()),
      FMessageAlignment(std::make_unique<TELMGlyphTextLayout>()),
      FButtonTitles(std::make_unique<TStringList>()),
      FHints(std::make_unique<TStringList>()) {
    for (auto& font : FFonts) font = std::make_unique<TFont>();
    if (ELMApplication) ELMApplication->SetMessageBox(this);
}

TELMMessageBoxDlg::~TELMMessageBoxDlg() {
    // Only the registered box unregisters: a second box must not silence the first.
    if (ELMApplication && ELMApplication->GetMessageBox() == this) ELMApplication->SetMessageBox(nullptr);
}

// Publishes the settings to the property system. Each Default repeats the initial value of the
// field in the class; keep the two in step, because a streamed form omits values equal to the
// default and relies on the constructor to supply them.
void TELMMessageBoxDlg::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMMessageBoxDlg> d(table);
    d.Bool("CtlXP", &TELMMessageBoxDlg::GetCtlXP, &TELMMessageBoxDlg::SetCtlXP).Default(true);
    d.Method("OnCustomize");
    d.Enum("ButtonsStyle", &TELMMessageBoxDlg::GetButtonsStyle, &TELMMessageBoxDlg::SetButtonsStyle,
           {"ubsWin31", "ubsWin40", "ubsDelphi", "ubsDelphiFlat", "ubsFlat", "ubsFlatUnColored", "ubsNavigator",
            "ubsExplorer", "ubsExplorerColored", "ubsIntegrated", "ubsCombo", "ubsOffice", "ubsOfficeTransp",
            "ubsWin40Ext"})
        .Default(ubsWin40);
    d.Integer("ShowAgainOffsetX", &TELMMessageBoxDlg::GetShowAgainOffsetX, &TELMMessageBoxDlg::SetShowAgainOffsetX)
        .Default(0);
    d.Integer("ShowAgainOffsetY", &TELMMessageBoxDlg::GetShowAgainOffsetY, &TELMMessageBoxDlg::SetShowAgainOffsetY)
        .Default(0);
    d.Object("MessageFont3D", &TELMMessageBoxDlg::GetMessageFont3D, &TELMMessageBoxDlg::SetMessageFont3D);
    d.Object("CaptionFont3D", &TELMMessageBoxDlg::GetCaptionFont3D, &TELMMessageBoxDlg::SetCaptionFont3D);
    d.Object("MessageAlignment", &TELMMessageBoxDlg::GetMessageAlignment, &TELMMessageBoxDlg::SetMessageAlignment);
    d.Object("MessageFont", &TELMMessageBoxDlg::GetMessageFont, &TELMMessageBoxDlg::SetMessageFont);
    d.Object("CaptionFont", &TELMMessageBoxDlg::GetCaptionFont, &TELMMessageBoxDlg::SetCaptionFont);
    d.Object("ButtonFont", &TELMMessageBoxDlg::GetButtonFont, &TELMMessageBoxDlg::SetButtonFont);
    d.Integer("Color", &TELMMessageBoxDlg::GetColor, &TELMMessageBoxDlg::SetColor).Default(clBtnFace);
    d.String("CaptionTitle", &TELMMessageBoxDlg::GetCaptionTitle, &TELMMessageBoxDlg::SetCaptionTitle);
    d.Enum("CaptionAlignment", &TELMMessageBoxDlg::GetCaptionAlignment, &TELMMessageBoxDlg::SetCaptionAlignment,
           {"taLeftJustify", "taRightJustify", "taCenter"})
        .Default(taLeftJustify);
    d.Object("ButtonTitles", &TELMMessageBoxDlg::GetButtonTitles, &TELMMessageBoxDlg::SetButtonTitles);
    d.Object("Hints", &TELMMessageBoxDlg::GetHints, &TELMMessageBoxDlg::SetHints);
    d.Integer("CustomGlyphListIndex", &TELMMessageBoxDlg::GetCustomGlyphListIndex,
              &TELMMessageBoxDlg::SetCustomGlyphListIndex)
        .Default(0);
    d.Integer("CustomGlyphImageIndex", &TELMMessageBoxDlg::GetCustomGlyphImageIndex,
              &TELMMessageBoxDlg::SetCustomGlyphImageIndex)
        .Default(0);
    d.Bool("CustomGlyph", &TELMMessageBoxDlg::GetCustomGlyph, &TELMMessageBoxDlg::SetCustomGlyph).Default(false);
    d.Set("Buttons", &TELMMessageBoxDlg::GetButtons, &TELMMessageBoxDlg::SetButtons,
          {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore", "mbAll", "mbNoToAll", "mbYesToAll",
           "mbHelp"})
        .Default(TMsgDlgButtons{mbOK}.ToBits());
    // This and the other Box sizes, WaveIndex and Colors share one integer array behind
    // SetIntValue, so values read from a stream pass the same limits as values set in code.
    d.Integer("BoxLeft", &TELMMessageBoxDlg::GetBoxLeft, &TELMMessageBoxDlg::SetBoxLeft).Default(0);
    d.Integer("BoxTop", &TELMMessageBoxDlg::GetBoxTop, &TELMMessageBoxDlg::SetBoxTop).Default(0);
    d.Integer("BoxWidth", &TELMMessageBoxDlg::GetBoxWidth, &TELMMessageBoxDlg::SetBoxWidth).Default(0);
    d.Integer("BoxHeight", &TELMMessageBoxDlg::GetBoxHeight, &TELMMessageBoxDlg::SetBoxHeight).Default(0);
    d.Bool("ShowHints", &TELMMessageBoxDlg::GetShowHints, &TELMMessageBoxDlg::SetShowHints).Default(false);
    d.Enum("Position", &TELMMessageBoxDlg::GetPosition, &TELMMessageBoxDlg::SetPosition,
           {"bpCustom", "bpTopLeft", "bpTopCenter", "bpTopRight", "bpCenterLeft", "bpCenter", "bpCenterRight",
            "bpBottomLeft", "bpBottomCenter", "bpBottomRight"})
        .Default(bpCenter);
    d.Enum("RelatePos", &TELMMessageBoxDlg::GetRelatePos, &TELMMessageBoxDlg::SetRelatePos,
           {"brScreen", "brScreenWorkArea", "brMainForm", "brActiveWindow"})
        .Default(brScreen);
    d.Bool("PlayWave", &TELMMessageBoxDlg::GetPlayWave, &TELMMessageBoxDlg::SetPlayWave).Default(false);
    d.Bool("ShowAgain", &TELMMessageBoxDlg::GetShowAgain, &TELMMessageBoxDlg::SetShowAgain).Default(true);
    d.Bool("ShowAgainBox", &TELMMessageBoxDlg::GetShowAgainBox, &TELMMessageBoxDlg::SetShowAgainBox).Default(false);
    d.Bool("CaptionFill", &TELMMessageBoxDlg::GetCaptionFill, &TELMMessageBoxDlg::SetCaptionFill).Default(false);
    d.Integer("Colors", &TELMMessageBoxDlg::GetColors, &TELMMessageBoxDlg::SetColors).Default(32);
    d.Enum("DlgType", &TELMMessageBoxDlg::GetDlgType, &TELMMessageBoxDlg::SetDlgType,
           {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"})
        .Default(mtCustom);
    d.Integer("ListIndex", &TELMMessageBoxDlg::GetListIndex, &TELMMessageBoxDlg::SetListIndex).Default(0);
    d.Integer("ImageIndex", &TELMMessageBoxDlg::GetImageIndex, &TELMMessageBoxDlg::SetImageIndex).Default(0);
    d.Integer("WaveIndex", &TELMMessageBoxDlg::GetWaveIndex, &TELMMessageBoxDlg::SetWaveIndex).Default(0);
    d.Method("OnHelpClick");
}

// Adds a reader for "ButtonsStyle" that also understands older identifiers. The null writer and
// the false flag mean that this entry itself writes nothing.
void TELMMessageBoxDlg::DefineProperties(TFiler& Filer) {
    TELMContainerComponent::DefineProperties(Filer);
    Filer.DefineProperty(
        "ButtonsStyle",
        [this](TReader& reader) {
            const AnsiString name = reader.ReadIdent();
            if (name == "nbsAutoDetect" || name == "nbsWin40") {
                SetButtonsStyle(ubsWin40);
            } else if (name == "nbsWin31") {
                SetButtonsStyle(ubsWin31);
            } else {
                // Other identifiers are looked up among the enum names declared in
                // DeclareProperties. The property info is dereferenced directly, so the property
                // must stay declared there under this exact name. An unknown identifier gives a
                // negative value and stops the load with EReadError.
                const int64_t value = GetEnumValue(*GetPropInfo(this, "ButtonsStyle"), name);
                if (value < 0) throw EReadError("Invalid property value");
                SetButtonsStyle(TELMUserButtonStyle(value));
            }
        },
        nullptr, false);
}

// Forgets a linked list when it is being destroyed, so that ShowBox doesn't use a dangling
// pointer. The three tests are independent: one image list used both as glyph source and as
// background is cleared in both fields.
void TELMMessageBoxDlg::Notification(TComponent* AComponent, TOperation Operation) {
    TELMContainerComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == static_cast<TComponent*>(FCustomGlyphImageList)) FCustomGlyphImageList = nullptr;
    if (AComponent == static_cast<TComponent*>(FImageList)) FImageList = nullptr;
    if (AComponent == static_cast<TComponent*>(FWaveList)) FWaveList = nullptr;
}

// ---- Settings ----------------------------------------------------------------------------

void TELMMessageBoxDlg::SetMessageFont3D(TELM3DCaption* Value) {
    // The value is copied into the component's own object, so the caller keeps ownership of what
    // it passed, and null leaves the settings as they are. The other object setters below follow
    // the same rule.
    if (Value) FMessageFont3D->Assign(Value);
}

void TELMMessageBoxDlg::SetCaptionFont3D(TELM3DCaption* Value) {
    if (Value) FCaptionFont3D->Assign(Value);
}

void TELMMessageBoxDlg::SetMessageAlignment(TELMGlyphTextLayout* Value) {
    if (Value) FMessageAlignment->Assign(Value);
}

// An index out of range is clamped rather than refused, so the result is a usable font: -1 gives
// the message font and 7 the button font. SetFont, in contrast, ignores such an index.
TFont* TELMMessageBoxDlg::GetFont(int Index) const { return FFonts[std::clamp(Index, 0, 2)].get(); }

void TELMMessageBoxDlg::SetFont(int Index, TFont* Value) {
    if (Value && Index >= 0 && Index <= 2) FFonts[Index]->Assign(*Value);
}

TStrings* TELMMessageBoxDlg::GetButtonTitles() const { return FButtonTitles.get(); }

void TELMMessageBoxDlg::SetButtonTitles(TStrings* Value) {
    if (Value) FButtonTitles->Assign(Value);
}

TStrings* TELMMessageBoxDlg::GetHints() const { return FHints.get(); }

void TELMMessageBoxDlg::SetHints(TStrings* Value) {
    if (Value) FHints->Assign(Value);
}

int32_t TELMMessageBoxDlg::GetIntValue(int Index) const { return Index >= 0 && Index < 6 ? FInts[Index] : 0; }

// An index out of range is ignored. A negative WaveIndex keeps the previous value, which lets
// ShowBox test only the upper bound. Colors is brought into 2 to 236: 256 is stored as 236 and 0
// as 2.
void TELMMessageBoxDlg::SetIntValue(int Index, int32_t Value) {
    if (Index < 0 || Index >= 6) return;
    if (Index == 4 && Value < 0) return;
    if (Index == 5) Value = std::clamp(Value, 2, 236);
    FInts[Index] = Value;
}

bool TELMMessageBoxDlg::GetFlag(int Index) const { return Index >= 0 && Index < 4 && FFlags[Index]; }

void TELMMessageBoxDlg::SetFlag(int Index, bool Value) {
    if (Index >= 0 && Index < 4) FFlags[Index] = Value;
}

// The component doesn't own the list; it asks for a free notification, which Notification answers
// by clearing the field. The old link is dropped before the new one is made, so assigning the same
// list again still ends with a registration. Null just unlinks.
void TELMMessageBoxDlg::SetCustomGlyphImageList(TELMCustomImageList* Value) {
    if (FCustomGlyphImageList) FCustomGlyphImageList->RemoveFreeNotification(this);
    FCustomGlyphImageList = Value;
    if (Value) Value->FreeNotification(this);
}

void TELMMessageBoxDlg::SetImageList(TELMCustomImageList* Value) {
    if (FImageList) FImageList->RemoveFreeNotification(this);
    FImageList = Value;
    if (Value) Value->FreeNotification(this);
}

void TELMMessageBoxDlg::SetWaveList(TELMWaveList* Value) {
    if (FWaveList) FWaveList->RemoveFreeNotification(this);
    FWaveList = Value;
    if (Value) Value->FreeNotification(this);
}

// ---- Showing -----------------------------------------------------------------------------

TModalResult TELMMessageBoxDlg::MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                           int32_t) {
    // The empty caption starts ShowBox's search for a title, and 0 makes the first button shown
    // the default. The help context isn't used.
    return ShowBox(Msg, AnsiString(), 0, DlgType, Buttons);
}

// Works in a fixed order: resolve the arguments, create the form, measure the message, add the
// button panel and check box, fix the size, place the buttons, position the window, then run it.
// Later steps use sizes found by earlier ones, so moving a step changes the layout.
TModalResult TELMMessageBoxDlg::ShowBox(const AnsiString& Msg, const AnsiString& Caption, int32_t DefaultButton,
                                        int32_t DlgType, TMsgDlgButtons Buttons) {
    if (DlgType < 0) DlgType = FDlgType;
    // If the property is empty too, the box gets no button panel and is left by Escape or the
    // system menu.
    if (Buttons.Empty()) Buttons = FButtons;
    AnsiString caption = Caption;
    if (caption.empty()) caption = FCaptionTitle;
    if (caption.empty() && Application) caption = Application->GetTitle();

    // The form has no owner and is destroyed when this function returns. The controls below are
    // created with the form as owner, so it frees them as well.
    std::unique_ptr<TForm> owned(new TForm(nullptr));
    TForm* form = owned.get();
    form->SetVisible(false);
    // Keeps the coordinates set below; other position modes would let the form move itself when
    // shown.
    form->SetPosition(poDesigned);
    form->SetColor(FColor);
    // Lets the form see keys before the focused button does. Escape therefore ends the box with
    // mrCancel even when no Cancel button is shown, and callers should expect that answer from a
    // box with OK alone.
    form->SetKeyPreview(true);
    form->SetOnKeyDown([form](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_ESCAPE) form->SetModalResult(mrCancel);
    });
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    // The frame exists from here on, so that the sizes below are the window's.
    form->HandleNeeded();

    // May be null, in which case the window keeps its normal caption and the caption font, effect,
    // alignment and colour settings have no effect.
    TELMFormStyler* styler = ELMCreateDialogStyler(form);
    if (styler) {
        styler->SetColors(static_cast<TELMColorCount>(GetColors()));
        styler->SetFont(FFonts[1].get());
        styler->SetFont3D(FCaptionFont3D.get());
        styler->SetAlignment(FCaptionAlignment);
        // Switched before the form is sized: the styler changes the window's frame.
        styler->SetEnabled(GetCaptionFill());
    }

    auto* back = new TELMBackPanel(form);
    back->SetName("BackPanel");
    back->SetParent(form);
    back->SetAlign(alClient);
    back->SetImageList(FImageList);
    back->SetListIndex(FListIndex);
    back->SetImageIndex(FImageIndex);
    form->SetCaption(caption);
    form->SetShowHint(GetShowHints());
    // A provisional size as large as the screen; the final one is set once the contents are
    // measured.
    form->SetBounds(0, 0, Screen ? Screen->GetWidth() : 1024, Screen ? Screen->GetHeight() : 768);

    auto* label = new TELMGlyphLabel(form);
    label->SetName("MessageLabel");
    label->SetParent(back);
    label->SetBounds(0, 0, label->GetWidth(), label->GetHeight());
    // A path in the message came from the system as UTF-8: it shows as the characters it names.
    label->SetCaption(SystemTextToCp1252(Msg));
    // Font, 3D effect, layout and glyph all influence the label's size, so they are set before
    // AdjustBounds measures it.
    label->SetFont(FFonts[0].get());
    label->GetFont3D()->Assign(FMessageFont3D.get());
    label->SetMultiLine(true);
    // An ampersand in the message is shown as it stands instead of underlining the next letter.
    label->SetShowAccelChar(false);
    label->SetTransparent(true);
    label->SetShowHint(GetShowHints());
    if (FHints->GetCount() > 11) label->SetHint(FHints->Get(11));
    label->SetLayout(FMessageAlignment.get());
    // A custom glyph takes precedence over the type's icon; with the flag set, the icon isn't used
    // even if no custom list is assigned.
    if (GetCustomGlyph()) {
        label->SetImageList(FCustomGlyphImageList);
        label->SetListIndex(FCustomGlyphListIndex);
        label->SetImageIndex(FCustomGlyphImageIndex);
    } else if (int32_t id = IconOf(DlgType)) {
        // A one-entry list holding the type's icon on the box's colour.
        TIcon icon;
        icon.LoadStandard(id);
        TBitmap image(icon.GetWidth(), icon.GetHeight());
        image.GetCanvas()->FillSolid(TRect{0, 0, icon.GetWidth(), icon.GetHeight()}, FColor);
        icon.Draw(image.GetCanvas(), TRect{0, 0, icon.GetWidth(), icon.GetHeight()});
        // Owned by the form, so the list stays alive as long as the label that draws from it.
        auto* icons = new TELMImageList(form);
        icons->AddList(icon.GetWidth(), icon.GetHeight(), false)->Add(&image);
        label->SetImageList(icons);
        label->SetListIndex(0);
        label->SetImageIndex(0);
    }

    TELMGlyphTextLayout* layout = label->GetLayout();
    // Adds a margin around the message. The horizontal offset is counted twice in the box width,
    // once for each side: an offset of 0 becomes 10 here and adds 20.
    layout->SetOffsetY(layout->GetOffsetY() + 3);
    layout->SetOffsetX(layout->GetOffsetX() + 10);
    if (label->HasValidImage()) layout->SetSpacing(layout->GetSpacing() + 4);
    // Auto-size is on only for measuring; it is turned off below, when the label is stretched over
    // the client area.
    label->SetAutoSize(true);
    label->AdjustBounds();
    int32_t width = label->GetWidth() + 2 * layout->GetOffsetX();
    // A message that would make the box wider than its share of the work area is wrapped to fit that share.
    const int32_t widest = (Screen ? Screen->GetWorkAreaWidth() : 1024) * kWorkAreaShare / 100;
    if (width > widest) {
        TSize natural, wrapped;
        WrapMessageText(label->GetFont(), Msg, 32767, natural);
        // Only the text can shrink, so the excess is taken off its natural width, leaving glyph
        // and margins their room. With a work area of 1600 the limit is 960; a box of 1200 holding
        // text 1150 wide gets 1150 - 240 = 910. The floor of 40 keeps a usable column on very
        // narrow screens.
        const int32_t room = std::max<int32_t>(natural.cx - (width - widest), 40);
        label->SetCaption(WrapMessageText(label->GetFont(), Msg, room, wrapped));
        label->AdjustBounds();
        width = label->GetWidth() + 2 * layout->GetOffsetX();
    }
    // The form's height includes its title bar, so the caption height is added to the label's. The
    // panel's height follows further down.
    int32_t height = GetSystemMetrics(SM_CYCAPTION) + label->GetHeight() + 10;
    label->SetAlign(alClient);
    label->SetAutoSize(false);

    // Counted in advance, because both the box width and the start of the centred row depend on
    // the number of buttons.
    int n = 0;
    for (int i = mbYes; i <= mbHelp; ++i)
        if (Buttons.Contains(TMsgDlgBtn(i))) ++n;
    TELMSimplePanel* bottom = nullptr;
    int32_t panelHeight = 0;
    if (n > 0) {
        bottom = new TELMSimplePanel(form);
        bottom->SetName("ButtonPanel");
        bottom->SetParent(back);
        bottom->SetParentColor(true);
        bottom->SetTransparent(true);
        bottom->SetAlign(alBottom);
        bottom->SetBounds(0, height, back->GetWidth(), kPanelHeight);
        panelHeight = kPanelHeight;
    }

    if (FShowAgainBox) {
        TWinControl* holder = bottom ? static_cast<TWinControl*>(bottom) : back;
        auto* check = new TELMCheckBox(form);
        check->SetName("ShowAgainBox");
        check->SetParent(holder);
        check->SetCaption(ELMLoadStr(ELMTextDontShowAgain));
        // Must come before the width and height are read below, so that they fit the loaded
        // caption.
        check->SetAutoSize(true);
        check->SetLeft(layout->GetOffsetX() + FShowAgainOffsetX);
        check->SetTop(FShowAgainOffsetY + 50);
        // The box asks the opposite of the property: ticked means ShowAgain is false. Each click
        // stores the new state at once, so it remains whichever button closes the dialog.
        check->SetChecked(!FShowAgain);
        check->SetOnClick([this, check](TObject*) { FShowAgain = !check->GetChecked(); });
        // Widens the box when the check box wouldn't fit. With left 10 and width 150, a box
        // narrower than 164 becomes 2 * 10 + 150 + 7 = 177.
        if (check->GetLeft() + check->GetWidth() + 4 > width) width = 2 * check->GetLeft() + check->GetWidth() + 7;
        // Makes room below the button row: a check box 17 high with no offset turns a panel of 47
        // into 70.
        panelHeight += check->GetHeight() + 6 + FShowAgainOffsetY;
        if (bottom) bottom->SetHeight(panelHeight);
    }

    height += panelHeight;
    // Widens the box for the button row: three buttons need 260, and a narrower box becomes 266.
    if (n * kButtonSlot + 20 > width) width = n * kButtonSlot + 26;
    // A nonzero BoxWidth or BoxHeight replaces the computed size altogether, even if the contents
    // need more; 0 means automatic.
    if (GetBoxWidth() != 0) width = GetBoxWidth() + 4;
    if (GetBoxHeight() != 0) height = GetBoxHeight() + 20;
    form->SetBounds(form->GetLeft(), form->GetTop(), width, height);

    // The 5 taken off here is added back when each button is placed. For three buttons in a width
    // of 266, x starts at (266 - 240) / 2 - 5 = 8, which puts the buttons at 13, 93 and 173.
    int32_t x = (form->GetWidth() - n * kButtonSlot) / 2 - 5;
    int running = 0;
    for (int i = mbYes; i <= mbHelp; ++i) {
        const auto kind = TMsgDlgBtn(i);
        if (!Buttons.Contains(kind)) continue;
        auto* button = new TELMButton(form);
        button->SetName(kButtonNames[i]);
        // The panel exists whenever this line is reached, since a button in the set has also been
        // counted in n.
        button->SetParent(bottom);
        button->SetBounds(x + 5, kButtonTop, kButtonWidth, button->GetHeight());
        const AnsiString title = i < FButtonTitles->GetCount() ? FButtonTitles->Get(i) : AnsiString();
        button->SetCaption(title.empty() ? MsgDlgButtonCaption(kind) : title);
        if (i < FHints->GetCount()) button->SetHint(FHints->Get(i));
        button->SetShowHint(GetShowHints());
        button->SetFont(FFonts[2].get());
        button->SetColor(clBtnFace);
        // With mrNone the Help button leaves the dialog open and only raises OnHelpClick; the
        // other buttons close it with their result.
        button->SetModalResult(kind == mbHelp ? mrNone : MsgDlgButtonResult(kind));
        button->SetButtonStyle(FButtonsStyle);
        if (ThemesActive()) button->SetCtlXP(FCtlXP);
        if (kind == mbHelp)
            button->SetOnClick([this](TObject* Sender) {
                if (FOnHelpClick) FOnHelpClick(Sender);
            });
        // Counts shown buttons only: for Yes, No and Cancel, a DefaultButton of 1 selects No. A
        // number outside the row leaves the box without a default button.
        if (running == DefaultButton) {
            button->SetDefault(true);
            form->SetActiveControl(button);
        }
        ++running;
        x += button->GetWidth() + 5;
    }

    // At design time the box is placed relative to the screen, whatever RelatePos says.
    TRect reference = IsDesigning() ? ELMGetDialogPosRect(brScreen) : ELMGetDialogPosRect(FRelatePos);
    if (FPosition == bpCustom) {
        // BoxLeft and BoxTop are offsets from the reference rectangle's corner, not screen
        // coordinates: with a main form at 100, a BoxLeft of 20 gives 120.
        OffsetRect(reference, GetBoxLeft(), GetBoxTop());
        form->SetBounds(reference.Left, reference.Top, form->GetWidth(), form->GetHeight());
    } else {
        ELMPositionWindowInRect(form, FPosition, reference);
    }

    if (GetPlayWave() && FWaveList && GetWaveIndex() < FWaveList->Count()) {
        if (TELMWaveListItem* item = FWaveList->GetItem(GetWaveIndex())) item->GetWave()->Play();
    }
    // Runs after sizing and positioning, so the handler's changes are not overwritten here. It
    // must not keep the form or its controls, which are gone once ShowBox returns.
    if (FOnCustomize) FOnCustomize(form);
    return form->ShowModal();
}

// The cast covers both an empty slot and a registered object of another class; either way the call
// goes on to the standard dialog.
TModalResult ELMMessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
    if (ELMApplication)
        if (auto* box = dynamic_cast<TELMMessageBoxDlg*>(ELMApplication->GetMessageBox()))
            return box->MessageDlg(Msg, DlgType, Buttons, HelpCtx);
    return MessageDlg(Msg, DlgType, Buttons, HelpCtx);
}
