/*
 * Keeps a collection of button items in step with the speed buttons they own. An item's setters
 * reach its button directly or, for glyph, layout, font and effects, through change handlers that
 * lead to ObjectChanged. Changed then tells the collection, whose Update fires OnUpdate. Clicks
 * travel the other way, from the button to ButtonClick, then to the item's handler and the
 * collection's.
 */
#include "ui/controls/ELMSBtn.h"

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/PropInfo.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMGlyph.h"

namespace ELMSBtn {

// ---- TELMSpecialButtons ---------------------------------------------------------------------

TELMSpecialButtons::TELMSpecialButtons(TWinControl* Owner)
    : TOwnedCollection(Owner, TELMSpecialButton::StaticClass()), FOwnerControl(Owner) {}

// While the base constructor of an item runs, the object is not yet a TELMSpecialButton, so the
// cast gives null. Callers must check.
TELMSpecialButton* TELMSpecialButtons::GetItem(int Index) const {
    return dynamic_cast<TELMSpecialButton*>(TOwnedCollection::GetItem(Index));
}

TELMSpecialButton* TELMSpecialButtons::Add() { return static_cast<TELMSpecialButton*>(TOwnedCollection::Add()); }

void TELMSpecialButtons::Update(TCollectionItem* Item) {
    TOwnedCollection::Update(Item);
    if (FOnUpdate) FOnUpdate(this);
}

// ---- TELMSpecialButton ----------------------------------------------------------------------

void TELMSpecialButton::DeclareProperties(TPropTableBuilder& table) {
    using T = TELMSpecialButton;
    TPropDeclarer<T> d(table);
    d.String("Caption", &T::GetCaption, &T::SetCaption);
    d.String("Hint", &T::GetHint, &T::SetHint);
    d.Bool("Enabled", &T::GetEnabled, &T::SetEnabled).Default(true);
    d.Integer("Cursor", &T::GetCursor, &T::SetCursor).Default(crArrow);
    d.Integer("GroupIndex", &T::GetGroupIndex, &T::SetGroupIndex).Default(0);
    d.Bool("ParentFont", &T::GetParentFont, &T::SetParentFont).Default(true);
    d.Bool("AllowAllUp", &T::GetAllowAllUp, &T::SetAllowAllUp).Default(false);
    d.Bool("CtlXP", &T::GetCtlXP, &T::SetCtlXP).Default(true);
    d.Object("Layout", &T::GetLayout, &T::SetLayout);
    d.Object("Font", &T::GetFont, &T::SetFont);
    d.Object("FontFX", &T::GetFontFX, &T::SetFontFX);
}

TELMSpecialButton::TELMSpecialButton(TCollection* Collection)
    : TCollectionItem(Collection),
      FGlyph(std::make_unique<TBitmap>()),
      FLayout(std::make_unique<TELMButtonLayout>()),
      FFont(std::make_unique<TFont>()),
      FFontFX(std::make_unique<TELMFxCaption>()) {
    // The handlers use FButton unchecked, so nothing may alter these four objects until the button
    // is made below.
    FGlyph->SetOnChange([this](TObject*) { ObjectChanged(); });
    FLayout->SetOnChange([this](TObject*) { ObjectChanged(); });
    FFont->SetOnChange([this](TObject*) { ObjectChanged(); });
    FFontFX->SetOnChange([this](TObject*) { ObjectChanged(); });
    auto* owner = dynamic_cast<TELMSpecialButtons*>(Collection);
    // Made without an owner, because the unique_ptr frees it.
    FButton = std::make_unique<TELMSpeedButton>(nullptr);
    FButton->SetEnabled(true);
    FButton->SetColor(clBtnFace);
    FButton->SetCursor(FCursor);
    FButton->SetOnClick([this](TObject*) { ButtonClick(); });
    FButton->SetTag(GetIndex());
    if (owner && owner->GetOwnerControl()) FButton->SetParent(owner->GetOwnerControl());
    // The collection heard of the item before its button existed: tell it again.
    Changed(false);
}

// The handlers go first so that no late change reaches ObjectChanged. The button is freed by hand
// because members are destroyed in reverse order of declaration, which would take effects, font
// and layout away before the button they were handed to.
TELMSpecialButton::~TELMSpecialButton() {
    FGlyph->SetOnChange(nullptr);
    FLayout->SetOnChange(nullptr);
    FFont->SetOnChange(nullptr);
    FFontFX->SetOnChange(nullptr);
    FButton.reset();
}

void TELMSpecialButton::ButtonClick() {
    // Read once, so both handlers get the same index even when the first one moves items.
    const int index = GetIndex();
    if (FOnClick) FOnClick(this, index);
    if (auto* owner = dynamic_cast<TELMSpecialButtons*>(GetCollection()); owner && owner->GetOnItemClick())
        owner->GetOnItemClick()(this, index);
}

void TELMSpecialButton::ObjectChanged() {
    // An empty bitmap counts as no glyph and is passed as null.
    FButton->SetGlyph(FGlyph->Empty() ? nullptr : FGlyph.get());
    FButton->SetButtonLayout(FLayout.get());
    // With ParentFont on, FFont keeps its settings but is not passed on.
    if (!FParentFont) FButton->SetFont(FFont.get());
    FButton->SetFontFX(FFontFX.get());
    Changed(false);
}

void TELMSpecialButton::SetText(int Index, const AnsiString& Value) {
    if (Index == 0) {
        FCaption = Value;
        FButton->SetCaption(Value);
    } else {
        FHint = Value;
        FButton->SetHint(Value);
    }
    Changed(false);
}

// Copies the bitmap and does not keep the pointer; null empties the glyph.
void TELMSpecialButton::SetGlyph(TBitmap* Value) {
    if (Value)
        FGlyph->Assign(*Value);
    else
        FGlyph->SetSize(0, 0);
    ObjectChanged();
}

void TELMSpecialButton::SetEnabled(bool Value) {
    FEnabled = Value;
    FButton->SetEnabled(Value);
    Changed(false);
}

void TELMSpecialButton::SetPressed(bool Value) { FButton->SetPressed(Value); }

bool TELMSpecialButton::GetPressed() const { return FButton->GetPressed(); }

void TELMSpecialButton::SetCursor(TCursor Value) {
    FCursor = Value;
    FButton->SetCursor(Value);
}

void TELMSpecialButton::SetGroupIndex(int32_t Value) {
    FGroupIndex = Value;
    FButton->SetGroupIndex(Value);
}

void TELMSpecialButton::SetParentFont(bool Value) {
    FParentFont = Value;
    // Turning ParentFont off brings in the item's own font, which ObjectChanged held back until
    // now.
    if (!Value) FButton->SetFont(FFont.get());
    FButton->SetParentFont(Value);
}

// AllowAllUp and CtlXP have no field in the item; the button holds the value.
bool TELMSpecialButton::GetAllowAllUp() const { return FButton->GetAllowAllUp(); }

void TELMSpecialButton::SetAllowAllUp(bool Value) { FButton->SetAllowAllUp(Value); }

bool TELMSpecialButton::GetCtlXP() const { return FButton->GetCtlXP(); }

void TELMSpecialButton::SetCtlXP(bool Value) { FButton->SetCtlXP(Value); }

void TELMSpecialButton::SetLayout(TELMButtonLayout* Value) {
    // Copies the contents and does not take the pointer; null is ignored. The button hears of it
    // through the OnChange handler.
    if (Value) FLayout->Assign(Value);
}

void TELMSpecialButton::SetFont(TFont* Value) {
    if (Value) FFont->Assign(*Value);
}

void TELMSpecialButton::SetFontFX(TELMFxCaption* Value) {
    if (Value) FFontFX->Assign(Value);
}

void TELMSpecialButton::Assign(TPersistent* Source) {
    auto* other = dynamic_cast<TELMSpecialButton*>(Source);
    if (!other) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Going through the setters updates this item's button as well as its fields.
    SetCaption(other->FCaption);
    SetHint(other->FHint);
    SetGlyph(other->FGlyph.get());
    SetEnabled(other->FEnabled);
    SetCursor(other->FCursor);
    SetGroupIndex(other->FGroupIndex);
    SetLayout(other->FLayout.get());
    SetFont(other->FFont.get());
    SetFontFX(other->FFontFX.get());
    // Comes after SetFont: if the source has ParentFont off and this item had it on, this call
    // hands the button the font already copied above.
    SetParentFont(other->FParentFont);
    FOnClick = other->FOnClick;
}

AnsiString TELMSpecialButton::GetDisplayName() const {
    return FCaption.empty() ? TCollectionItem::GetDisplayName() : FCaption;
}

}  // namespace ELMSBtn
