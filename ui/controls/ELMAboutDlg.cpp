/*
 * Shows an about box in one of two ways. The standard style hands the resolved texts to
 * ShellAbout; the other builds a form in code, lays its controls out from top to bottom with a
 * running y, and passes it to ShowDialogForm of the base class for placing and the modal run. Both
 * take their texts from the same text methods, which try an explicit setting first and then, where
 * enabled, the program's version block. The form lives for one call, and the base class sets FForm
 * and FStyler for the time it is shown.
 */
#include "ui/controls/ELMAboutDlg.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/gui/PictureControls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Version.h"
#include "ui/controls/ELMBack.h"
#include "ui/controls/ELMButton.h"
#include "ui/controls/ELMFormStyler.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMSysInfo.h"

namespace {

// The image of the extended icon style: the icon on a button-face square with a grey shadow.
constexpr int32_t kFramedIcon = 42, kShadow = 4;

// Counts the lines of a text broken by "\r" (or "\r\n", "\n").
int32_t LineCount(const AnsiString& Text) {
    int32_t lines = 1;
    for (size_t i = 0; i < Text.size(); ++i)
        if (Text[i] == '\r' || Text[i] == '\n') {
            // A "\r\n" pair is one break: for "a\r\nb" the index skips the "\n" and the result is
            // 2. An empty text still counts as one line.
            if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
            ++lines;
        }
    return lines;
}

// A label's height for its text in its font.
void FitHeight(TLabel* Label) {
    // Measuring a fixed sample instead of the caption gives an empty label the height of one line
    // too.
    const int32_t line = std::max(ELMTextExtent("Wg", Label->GetFont()).cy, 1);
    Label->SetHeight(line * LineCount(Label->GetText()));
}

TLabel* NewLabel(TForm* Form, const char* Name) {
    auto* label = new TLabel(Form);
    label->SetName(Name);
    label->SetParent(Form);
    label->SetTransparent(true);
    label->SetShowAccelChar(false);
    // The height set next is provisional, because callers change font and text later and the
    // layout fits the label again.
    label->SetCaption(AnsiString());
    FitHeight(label);
    return label;
}

}  // namespace

TELMAboutDlg::TELMAboutDlg(TComponent* AOwner) : TELMBaseDialog(AOwner), FIcon(std::make_unique<TIcon>()) {}

// Defined here because the header only forward-declares TIcon, and unique_ptr needs the complete
// type to delete it.
TELMAboutDlg::~TELMAboutDlg() = default;

void TELMAboutDlg::DeclareProperties(TPropTableBuilder& table) {
    // The defaults repeat the field initialisers in the header, and the enum names follow the
    // order of the enum values; change them together.
    TPropDeclarer<TELMAboutDlg> d(table);
    d.String("Appname", &TELMAboutDlg::GetAppname, &TELMAboutDlg::SetAppname);
    d.String("Copyright", &TELMAboutDlg::GetCopyright, &TELMAboutDlg::SetCopyright);
    d.String("Jump", &TELMAboutDlg::GetJump, &TELMAboutDlg::SetJump);
    d.String("EMail", &TELMAboutDlg::GetEMail, &TELMAboutDlg::SetEMail);
    d.String("Description", &TELMAboutDlg::GetDescription, &TELMAboutDlg::SetDescription);
    d.Bool("UseDefault", &TELMAboutDlg::GetUseDefault, &TELMAboutDlg::SetUseDefault).Default(false);
    d.Enum("IconStyle", &TELMAboutDlg::GetIconStyle, &TELMAboutDlg::SetIconStyle,
           {"isNone", "isStandard", "isExtended"})
        .Default(isExtended);
    d.Integer("AppNameSize", &TELMAboutDlg::GetAppNameSize, &TELMAboutDlg::SetAppNameSize).Default(22);
    d.Enum("Style", &TELMAboutDlg::GetStyle, &TELMAboutDlg::SetStyle, {"bsStandard", "bsELM"}).Default(bsELM);
    d.String("Version", &TELMAboutDlg::GetVersion, &TELMAboutDlg::SetVersion);
    d.Bool("UseResInfo", &TELMAboutDlg::GetUseResInfo, &TELMAboutDlg::SetUseResInfo).Default(false);
    d.Enum("UseResVersionInfoStyle", &TELMAboutDlg::GetUseResVersionInfoStyle, &TELMAboutDlg::SetUseResVersionInfoStyle,
           {"vsProg", "vsFileShort", "vsFileFull", "vsFileBuild"})
        .Default(vsProg);
}

void TELMAboutDlg::SetIcon(TIcon* Value) {
    // Clearing installs a fresh empty icon instead of null, so the Execute paths can call
    // FIcon->Empty() without a null check. A pointer taken from GetIcon earlier is no longer valid
    // after that.
    if (!Value || Value->Empty()) {
        FIcon = std::make_unique<TIcon>();
        return;
    }
    FIcon->SetImage(Value->Image(), Value->MaskBitmap());
}

void TELMAboutDlg::SetCaptionTitle(const AnsiString& Value) {
    TELMBaseDialog::SetCaptionTitle(Value);
    // With no form on screen the stored title is enough, since the next ShowDialogForm applies it.
    // An empty title brings back the default caption, as it does there.
    if (!FForm) return;
    FForm->SetCaption(Value.empty() ? DefaultCaption() : Value);
    // There is no styler when ELMCreateDialogStyler returned null.
    if (FStyler) FStyler->PaintCaption();
}

// ---- Texts -------------------------------------------------------------------------------

AnsiString TELMAboutDlg::DefaultCaption() {
    return ELMLoadStr(ELMTextInfo) + (Application ? Application->GetTitle() : AnsiString()) + "...";
}

AnsiString TELMAboutDlg::NameText() const {
    if (!FAppname.empty()) return FAppname;
    // This returns even when the version block has no product name, so the application title is
    // not tried in that case.
    if (FUseResInfo) return ELMGetVersionInfo("ProductName");
    return Application ? Application->GetTitle() : AnsiString();
}

AnsiString TELMAboutDlg::CopyrightText() const {
    // Tries the setting, then the version block, then the default made from the registry path
    // prefix. The two later sources start with "\r", which puts a blank line above the notice; an
    // explicit text is used as it stands.
    AnsiString text = FCopyright;
    if (text.empty() && FUseResInfo) {
        const AnsiString entry = ELMGetVersionInfo("LegalCopyright");
        if (!entry.empty()) text = "\r" + entry;
    }
    if (text.empty() && FUseDefault)
        text = AnsiString("\rCopyright \xA9 by ") + (ELMApplication ? ELMApplication->GetRegistryPathPrefix() : "");
    return text;
}

AnsiString TELMAboutDlg::VersionText() const {
    // An explicit version is shown without the "Version " prefix that the other sources get.
    if (!FVersion.empty()) return FVersion;
    if (FUseResInfo) {
        const TVersionInfo& info = GetVersionInfo();
        switch (FVersionStyle) {
            case vsProg: return "Version " + ELMGetVersionInfo("ProductVersion");
            case vsFileShort: return "Version " + IntToStr(info.Major) + "." + IntToStr(info.Minor);
            case vsFileFull:
                return "Version " + IntToStr(info.Major) + "." + IntToStr(info.Minor) + "." + IntToStr(info.Release) +
                       "." + IntToStr(info.Build);
            case vsFileBuild:
                return "Version " + IntToStr(info.Major) + "." + IntToStr(info.Minor) + " (Build " +
                       IntToStr(info.Release) + "." + IntToStr(info.Build) + ")";
        }
    }
    if (FUseDefault) return "Version " + (ELMApplication ? ELMApplication->GetRegistryPathSuffix() : AnsiString());
    return AnsiString();
}

AnsiString TELMAboutDlg::DescriptionText() const {
    if (!FDescription.empty() || !FUseResInfo) return FDescription;
    return ELMGetVersionInfo("FileDescription");
}

// ---- Showing -----------------------------------------------------------------------------

bool TELMAboutDlg::Execute(TControl* Relative) {
    return FStyle == bsStandard ? ExecuteStandard(Relative) : ExecuteOwnStyle(Relative);
}

bool TELMAboutDlg::ExecuteStandard(TControl* Relative) {
    const AnsiString name = NameText();
    // ShellAbout splits this text at "#": the first part goes to the title bar, the second to the
    // first text line. A title "About" and a name "Demo" give "About#Demo".
    const AnsiString app = GetCaptionTitle().empty() ? name : GetCaptionTitle() + "#" + name;
    // A Relative without a window of its own leaves the box without an owner window.
    HWND owner = 0;
    if (auto* win = dynamic_cast<TWinControl*>(Relative)) owner = win->GetHandle();
    return ShellAbout(owner, app, CopyrightText(), FIcon->Empty() ? nullptr : FIcon.get());
}

bool TELMAboutDlg::ExecuteOwnStyle(TControl* Relative) {
    const int32_t ppi = Screen ? Screen->GetPixelsPerInch() : 96;
    // The unique_ptr frees the form on every way out, and the form, as their owner, frees the
    // controls, the fill and the styler created below.
    std::unique_ptr<TForm> owned(new TForm(Application));
    TForm* form = owned.get();
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    // The frame exists from here on, so that client sizes set below stay client sizes.
    form->HandleNeeded();
    form->GetFont()->SetName("MS Sans Serif");
    form->GetFont()->SetHeight(-11);
    form->GetFont()->SetColor(clWindowText);
    form->SetColor(clBtnFace);
    form->SetShowHint(GetShowHints());

    // At 120 pixels per inch this is 550, or 520 in the standard icon style; the style without an
    // icon uses a fixed 340.
    int32_t width = 440 * ppi / 96;
    if (FIconStyle == isNone) width = 340;
    if (FIconStyle == isStandard) width -= 30;
    form->SetClientWidth(width);
    // A temporary height; the real one is set once the buttons have their place.
    form->SetClientHeight(300);
    const int32_t client = form->GetClientWidth();

    auto* image = new TImage(form);
    image->SetName("Image");
    image->SetParent(form);
    image->SetStretch(true);
    // A local icon that is filled either way, so the drawing and size code below needs no case for
    // an unset icon.
    TIcon icon;
    if (!FIcon->Empty())
        icon.SetImage(FIcon->Image(), FIcon->MaskBitmap());
    else
        icon.LoadStandard(IDI_APPLICATION);

    auto* bevel = new TBevel(form);
    bevel->SetName("Bevel");
    bevel->SetParent(form);
    bevel->SetShape(bsTopLine);

    TLabel* name = NewLabel(form, "lblName");
    name->GetFont()->SetSize(FAppNameSize);
    name->GetFont()->SetStyle(TFontStyles{fsBold});
    TLabel* version = NewLabel(form, "lblVersion");
    TLabel* description = NewLabel(form, "lblDescription");
    description->SetWordWrap(true);
    TLabel* copyright = NewLabel(form, "lblCopyright");
    TLabel* jump = NewLabel(form, "lblJump");
    TLabel* email = NewLabel(form, "lblEMail");
    for (TLabel* link : {jump, email}) {
        link->GetFont()->SetColor(clBlue);
        link->GetFont()->SetStyle(TFontStyles{fsUnderline});
        link->SetCursor(crHandPoint);
        // The label pointer is captured by value because the loop variable ends with each pass.
        // The caption is read at the click and goes to ShellOpen unchanged, so it must be
        // something the shell can open.
        link->SetOnClick([link](TObject*) { ShellOpen(link->GetCaption()); });
    }
    TLabel* info1 = NewLabel(form, "lblinfo1");
    TLabel* info2 = NewLabel(form, "lblinfo2");

    auto* ok = new TELMButton(form);
    ok->SetName("OKButton");
    ok->SetParent(form);
    ok->SetCaption("OK");
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    ok->SetTabOrder(0);
    auto* custom = new TELMButton(form);
    custom->SetName("CustomButton");
    custom->SetParent(form);
    custom->SetTabOrder(1);
    // Stays hidden unless ShowDialogForm finds a caption for it.
    custom->Hide();

    // The text column.
    int32_t x = 10, y = 10, below = 60;
    if (FIconStyle == isNone) {
        image->Hide();
    } else if (FIconStyle == isStandard) {
        image->SetBounds(13, 7, icon.GetWidth(), icon.GetHeight());
        image->GetPicture()->SetGraphic(&icon);
        x = 60;
        y = 12;
        below = 66;
    } else {
        image->SetBounds(15, 7, kFramedIcon, kFramedIcon);
        TBitmap framed(kFramedIcon, kFramedIcon);
        TCanvas* c = framed.GetCanvas();
        c->FillSolid(TRect{0, 0, kFramedIcon, kFramedIcon}, form->GetColor());
        // The face drawn next covers 0 to 38, so a 4 pixel grey strip stays visible at the right
        // and bottom. The 32 pixel icon then sits at (38 - 32) / 2 = 3.
        c->FillSolid(TRect{kShadow, kShadow, kFramedIcon, kFramedIcon}, TColor(0x808080));
        const TRect face{0, 0, kFramedIcon - kShadow, kFramedIcon - kShadow};
        c->FillSolid(face, clBtnFace);
        icon.Draw(c, Bounds((face.Width() - 32) / 2, (face.Height() - 32) / 2, 32, 32));
        image->GetPicture()->SetGraphic(&framed);
        // 15 + 42 + 8 puts the text at 65.
        x = image->GetLeft() + image->GetWidth() + 8;
        y = 24;
        below = image->GetTop() + image->GetHeight();
    }
    // Leaves a right margin of 10 pixels in the first two styles and 6 in the extended one: with a
    // client width of 440 and x at 65 the column is 369.
    const int32_t column = FIconStyle == isNone ? client - 20 : FIconStyle == isStandard ? client - 70 : client - x - 6;

    // Places one label at the running y and moves y past it. An empty text leaves both the label
    // and y untouched, so callers that want a gap anyway add it themselves.
    auto line = [&](TLabel* label, const AnsiString& text, int32_t gap) {
        if (text.empty()) return;
        label->SetCaption(text);
        FitHeight(label);
        const int32_t w = x + column > client ? client - x - 6 : column;
        label->SetBounds(x, y, w, label->GetHeight());
        if (gap != 0) y += label->GetHeight() + gap;
    };
    line(name, NameText(), 10);
    // A missing or small name must not pull the next lines up beside the icon: in the extended
    // style an empty name leaves y at 24, and this raises it to 49.
    y = std::max(y, below);
    for (TLabel* l : {version, description, copyright}) l->SetWidth(column);
    line(version, VersionText(), 4);
    const AnsiString descriptionText = DescriptionText();
    if (descriptionText.empty())
        y += 24;
    else
        line(description, descriptionText, 24);
    line(copyright, CopyrightText(), 1);
    // The gap below the jump line is smaller when no e-mail line follows. With both texts empty, y
    // still moves by 3 + 6 = 9 before the bevel.
    const int32_t jumpGap = FEMail.empty() ? 3 : 6;
    if (FJump.empty()) {
        jump->Hide();
        y += jumpGap;
    } else {
        line(jump, FJump, jumpGap);
    }
    if (FEMail.empty()) {
        email->Hide();
        y += 6;
    } else {
        line(email, FEMail, 6);
    }
    bevel->SetBounds(x, y, column, 2);
    // Passes the 2 pixel bevel and leaves 7 pixels free.
    y += 9;

    // System information.
    const uint64_t memoryKB = ELMGetMemoryValue(2) / 1024;
    // Both branches fill two labels with two lines each, split by "\r", so that titles on the left
    // and values on the right share their rows. The second row is the processor on NT systems and
    // the free system resources elsewhere.
    if (ELMVersionFlags().IsNT) {
        AnsiString processor;
        ELMGetProcessorName(processor);
        info1->SetCaption(ELMLoadStr(ELMTextAvailableMemory) + "\r" + ELMLoadStr(ELMTextPlatformCPU));
        info2->SetCaption(IntToStr(static_cast<int64_t>(memoryKB)) + " KB\r" +
                          IntToStr(static_cast<int64_t>(ELMGetSystemInfo(5))) + "x " + processor + " " +
                          ELMLoadStr(ELMTextOrCompatible));
    } else {
        info1->SetCaption(ELMLoadStr(ELMTextAvailableMemory) + "\r" + ELMLoadStr(ELMTextSystemResources));
        info2->SetCaption(IntToStr(static_cast<int64_t>(memoryKB)) + " KB\r" + IntToStr(ELMGetFreeSystemResources(0)) +
                          "% " + ELMLoadStr(ELMTextFree));
    }
    FitHeight(info1);
    FitHeight(info2);
    info1->SetBounds(x, y, 150 * ppi / 96, info1->GetHeight());
    // The values take what the scaled title column leaves, and at least 1 pixel so that the width
    // cannot become zero or negative.
    info2->SetBounds(x + info1->GetWidth(), y, std::max(client - 6 - x - info1->GetWidth(), 1), info2->GetHeight());
    y += std::max(info1->GetHeight(), info2->GetHeight()) + 24;

    // The buttons are placed from the right edge, so the custom button depends on the final
    // position of OK.
    ok->SetBounds(client - ok->GetWidth() - 6, y, ok->GetWidth(), ok->GetHeight());
    custom->SetBounds(ok->GetLeft() - custom->GetWidth() - 6, y, custom->GetWidth(), custom->GetHeight());
    if (GetShowHints() && GetHints()->GetCount() > 0) {
        TStrings* hints = GetHints();
        // Hints go by position: OK, custom button, image. A shorter list leaves the later controls
        // without one.
        ok->SetHint(hints->Get(0));
        if (hints->GetCount() > 1) custom->SetHint(hints->Get(1));
        if (hints->GetCount() > 2) image->SetHint(hints->Get(2));
    }
    // Fits the form to its content; this must come before ShowDialogForm, which measures the form
    // to place it.
    form->SetClientHeight(ok->GetTop() + ok->GetHeight() + 6);
    form->SetActiveControl(ok);

    TELMFormStyler* styler = ELMCreateDialogStyler(form);
    // Shows the dialog's image only when it has an image list.
    auto* fill = new TELMBack(form);
    // ShowDialogForm turns the fill on once it has given it an image list.
    fill->SetEnabled(false);
    form->LoadedInOrder();
    ShowDialogForm(form, Relative, DefaultCaption(), fill, styler, custom);
    // The modal result is dropped, so closing the box by any button counts as shown.
    return true;
}
