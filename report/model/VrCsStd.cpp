/*
 * Prints single lines of text, restarts page numbering and holds the font handling that text
 * controls share. A text control owns a font, but EffectiveFont turns to the font master while one
 * is set; the setters go on changing the own font. TVeroText::Print passes its text through an
 * optional script event, prepares the engine and prints the line. Links to font masters and data
 * views are not owned: Notification clears them when the target goes, and Changing moves them to a
 * replacement.
 */
#include "report/model/VrCsStd.h"

#include <cmath>
#include <cstdlib>

#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrData.h"
#include "report/model/VrDataExpr.h"
#include "report/model/VrEvent.h"
#include "report/model/VrUtils.h"
#include "report/output/VpBase.h"

namespace {
// Texts and font masters start from the same font, and its colour 0 matches the declared default
// of Color.
std::unique_ptr<TVeroFont> NewTextFont() {
    auto font = std::make_unique<TVeroFont>();
    font->SetName("Arial");
    font->SetSize(10);
    font->SetColor(0);
    return font;
}

void DeclareTextFont(TPropDeclarer<TVeroCustomText>& d) {
    d.Integer("Color", &TVeroCustomText::GetColor, &TVeroCustomText::SetColor).Default(0);
    // Bound to GetOwnFont because GetFont returns null while a font master is followed.
    d.Object("Font", &TVeroCustomText::GetOwnFont, &TVeroCustomText::SetOwnFont);
    d.Enum("FontJustify", &TVeroCustomText::GetJustify, &TVeroCustomText::SetJustify,
           {"pjCenter", "pjLeft", "pjRight", "pjBlock"})
        .Default(pjLeft);
    d.Object("FontMirror", &TVeroCustomText::GetFontMirror, &TVeroCustomText::SetFontMirror);
}
}  // namespace

// ---- TVeroCustomText ----

TVeroCustomText::TVeroCustomText(TComponent* AOwner) : TVeroControl(AOwner), FFont(NewTextFont()) {}

TVeroCustomText::~TVeroCustomText() = default;

// Looked up on each call, so a change to the master's font shows at the next use. The reference
// belongs to this control or its master.
const TVeroFont& TVeroCustomText::EffectiveFont() const {
    return FFontMirror != nullptr ? *FFontMirror->GetFont() : *FFont;
}

// Copies the attributes and leaves the passed object with the caller; null is ignored.
void TVeroCustomText::SetOwnFont(TVeroFont* value) {
    if (value != nullptr && value != FFont.get()) FFont->Assign(*value);
}

// The old master's notification is removed before the new one is asked for, so that only the
// followed master reports its destruction here.
void TVeroCustomText::SetFontMirror(TVeroFontMaster* value) {
    if (value == FFontMirror) return;
    if (FFontMirror != nullptr) FFontMirror->RemoveFreeNotification(this);
    FFontMirror = value;
    if (FFontMirror != nullptr) FFontMirror->FreeNotification(this);
}

void TVeroCustomText::Notification(TComponent* component, TOperation operation) {
    TVeroControl::Notification(component, operation);
    if (operation == opRemove && component == FFontMirror) FFontMirror = nullptr;
}

void TVeroCustomText::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroControl::Changing(oldComponent, newComponent);
    // A null oldComponent must not match an unset FFontMirror. A replacement that is no font
    // master leaves the control on its own font.
    if (oldComponent == nullptr || oldComponent != FFontMirror) return;
    SetFontMirror(newComponent != nullptr && newComponent->InheritsFrom(TVeroFontMaster::StaticClass())
                      ? static_cast<TVeroFontMaster*>(newComponent)
                      : nullptr);
}

// Works on the own font even while a master is followed. A selector outside 0 to 5 copies nothing
// but still reaches Invalidate.
void TVeroCustomText::SetFontAttr(int selector, TObject* font) {
    if (font == nullptr || !font->InheritsFrom(TFont::StaticClass())) return;
    const auto* source = static_cast<const TFont*>(font);
    if (selector == 0 || selector == 1) FFont->SetName(source->GetName());
    if (selector == 0 || selector == 2) FFont->SetSize(source->GetSize());
    TFontStyles style = FFont->GetStyle();
    // Also clears a style the source lacks, so copying bold from a plain font turns bold off.
    auto copyStyle = [&](TFontStyle s) {
        if (source->GetStyle().Contains(s)) {
            style.Include(s);
        } else {
            style.Exclude(s);
        }
    };
    if (selector == 0 || selector == 3) copyStyle(fsBold);
    if (selector == 0 || selector == 4) copyStyle(fsItalic);
    if (selector == 0 || selector == 5) copyStyle(fsUnderline);
    FFont->SetStyle(style);
    Invalidate();
}

TObject* TVeroCustomText::GetFont() const { return FFontMirror != nullptr ? nullptr : FFont.get(); }

void TVeroCustomText::SetText(const AnsiString& value) {
    if (value != FText) FText = value;
}

void TVeroCustomText::SetFontJustify(int value) {
    // A value outside the range is ignored and the former justification stays.
    if (value >= pjCenter && value <= pjBlock) FFontJustify = static_cast<TPrintJustify>(value);
}

// Changes the own font only; while a master is followed, GetForeColor keeps returning clVeroNone
// and the new colour does not print.
void TVeroCustomText::SetForeColor(uint32_t value) { FFont->SetColor(static_cast<TColor>(value)); }

uint32_t TVeroCustomText::GetForeColor() const {
    return FFontMirror != nullptr ? clVeroNone : static_cast<uint32_t>(FFont->GetColor());
}

// ---- TVeroText ----

TVeroText::TVeroText(TComponent* AOwner) : TVeroCustomText(AOwner) { SetWidth(1.0); }

void TVeroText::DeclareProperties(TPropTableBuilder& table) {
    // DeclareTextFont needs a declarer typed on the base class, so two declarers fill the same
    // table.
    TPropDeclarer<TVeroCustomText> d(table);
    DeclareTextFont(d);
    d.Float("Height", &TVeroControl::GetHeight, &TVeroControl::SetHeight).Stored(false);
    TPropDeclarer<TVeroText> t(table);
    t.Integer("Rotation", &TVeroText::GetRotation, &TVeroText::SetRotation).Default(0);
    t.String("Text", &TVeroText::GetText, &TVeroText::SetText);
    t.Bool("Truncate", &TVeroText::GetTruncate, &TVeroText::SetTruncate).Default(false);
    t.Object("OnGetText", &TVeroText::GetOnGetText, &TVeroText::SetOnGetText);
}

// Size 12 gives 12 / 60 = 0.2; fabs makes a negative size count like a positive one.
TVeroUnits TVeroText::GetHeight() const { return std::fabs(double(EffectiveFont().GetSize())) / 60.0; }

void TVeroText::Print(TBaseReport* engine) {
    if (!IsVisible() || engine == nullptr) return;
    AnsiString text = GetText();
    if (TVeroStringEvent* event = GetOnGetText()) {
        // The event's Value carries the text in and out. FText is not changed, so each print
        // starts again from the set text.
        event->Value = text;
        event->Execute();
        text = event->Value;
    }
    // The font is assigned before TruncateText, since how much text fits the width depends on it.
    engine->AssignFont(EffectiveFont());
    engine->SetFontRotation(FRotation);
    engine->SetLineTop(YU2I(PageTop()));
    const double width = XU2I(GetWidth());
    if (FTruncate) text = engine->TruncateText(text, width);
    engine->SetTextFieldWidth(width);
    engine->PrintJustify(text, XU2I(PageLeft()), GetJustify(), 0, width);
}

// ---- TVeroFontMaster ----

TVeroFontMaster::TVeroFontMaster(TComponent* AOwner) : TVeroComponent(AOwner), FFont(NewTextFont()) {}

TVeroFontMaster::~TVeroFontMaster() = default;

void TVeroFontMaster::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroFontMaster> d(table);
    d.Object("Font", &TVeroFontMaster::GetFont, &TVeroFontMaster::SetFont);
}

// Copies into the master's own font object, so controls that follow it need no new link.
void TVeroFontMaster::SetFont(TVeroFont* value) {
    if (value != nullptr && value != FFont.get()) FFont->Assign(*value);
}

// ---- TVeroPageNumInit ----

TVeroPageNumInit::TVeroPageNumInit(TComponent* AOwner) : TVeroComponent(AOwner) {}

void TVeroPageNumInit::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroPageNumInit> d(table);
    d.Integer("InitValue", &TVeroPageNumInit::GetInitValue, &TVeroPageNumInit::SetInitValue).Default(1);
    d.Object("InitDataView", &TVeroPageNumInit::GetInitDataView, &TVeroPageNumInit::SetInitDataView);
    d.String("InitDataField", &TVeroPageNumInit::GetInitDataField, &TVeroPageNumInit::SetInitDataField);
}

void TVeroPageNumInit::SetInitDataView(TVeroDataObject* value) {
    if (value == FInitDataView) return;
    if (FInitDataView != nullptr) FInitDataView->RemoveFreeNotification(this);
    FInitDataView = value;
    if (FInitDataView != nullptr) FInitDataView->FreeNotification(this);
}

void TVeroPageNumInit::Notification(TComponent* component, TOperation operation) {
    TVeroComponent::Notification(component, operation);
    if (operation == opRemove && component == FInitDataView) FInitDataView = nullptr;
}

void TVeroPageNumInit::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroComponent::Changing(oldComponent, newComponent);
    if (oldComponent == nullptr || oldComponent != FInitDataView) return;
    // Any TVeroDataObject is accepted as a replacement, though InitialNumber uses the link only if
    // it is a TVeroBaseDataView.
    SetInitDataView(newComponent != nullptr && newComponent->InheritsFrom(TVeroDataObject::StaticClass())
                        ? static_cast<TVeroDataObject*>(newComponent)
                        : nullptr);
}

int32_t TVeroPageNumInit::InitialNumber() const {
    if (FInitDataField.empty()) return FInitValue;
    TVeroBaseDataView* view = FInitDataView != nullptr && FInitDataView->InheritsFrom(TVeroBaseDataView::StaticClass())
                                  ? static_cast<TVeroBaseDataView*>(FInitDataView)
                                  : nullptr;
    // The field text is evaluated as an expression, with a null view when no suitable one is
    // linked.
    const AnsiString number = NumericText(VeroEvaluateExpression(FInitDataField, view, this));
    // Text that is no number gives 1, not FInitValue, which counts only when InitDataField is
    // empty.
    const double value = StrToFloatDef(number, 1.0);
    // Converting a double outside the int32_t range is undefined, so NaN, infinities and values
    // such as 3000000000 give 1. Within the range the fraction is cut towards zero: 7.9 gives 7
    // and -2.5 gives -2.
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return 1;
    return static_cast<int32_t>(std::trunc(value));
}

void TVeroPageNumInit::Print(TBaseReport* engine) {
    if (engine == nullptr) return;
    // On page 5 with an initial value of 1 the offset is 1 - 5 = -4, so page 5 prints as 1 and
    // page 6 as 2.
    engine->SetPageNumOffset(InitialNumber() - engine->GetCurrentPage());
}

// ---- registration ----

void RegisterVeroStdClasses() {
    static const bool done = [] {
        RegisterVeroClasses("VrCsStd", {TVeroText::StaticClass(), TVeroMemo::StaticClass(), TVeroSection::StaticClass(),
                                        TVeroFontMaster::StaticClass(), TVeroPageNumInit::StaticClass(),
                                        TVeroMailMergeItem::StaticClass(), TVeroPrintEvent::StaticClass()});
        return true;
    }();
    (void)done;
}

// Only hands over the procedure; the classes are registered when RegisterVeroStdClasses itself is
// called.
void InitVeroStd() {
    static const bool done = [] {
        RegisterUnitProc("VRCL", &RegisterVeroStdClasses);
        return true;
    }();
    (void)done;
}
