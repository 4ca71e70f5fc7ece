// Special buttons: a collection of items that each own one speed button parented by the
// collection's owner control. The button panel arranges them in a grid; an edit with buttons
// uses the same items. The owner hears of changes through OnUpdate and of clicks through
// OnItemClick.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Controls.h"
#include "platform/rtl/Collection.h"

class TBitmap;
class TELMButtonLayout;
class TELMFxCaption;
class TELMSpeedButton;

namespace ELMSBtn {

class TELMSpecialButton;
using TELMOnCustomBtnClick = std::function<void(TObject* Sender, int32_t Index)>;

class TELMSpecialButtons : public TOwnedCollection {
    KELBOR_CLASS(TELMSpecialButtons, TOwnedCollection)
public:
    explicit TELMSpecialButtons(TWinControl* Owner);

    // Null for an item still being made (the collection hears of it from its constructor).
    TELMSpecialButton* GetItem(int Index) const;
    TELMSpecialButton* Add();
    TWinControl* GetOwnerControl() const { return FOwnerControl; }
    // Fired after every change of the items, outside updates.
    void SetOnUpdate(TNotifyEvent Value) { FOnUpdate = std::move(Value); }
    // Fired after an item's own OnClick.
    void SetOnItemClick(TELMOnCustomBtnClick Value) { FOnItemClick = std::move(Value); }
    const TELMOnCustomBtnClick& GetOnItemClick() const { return FOnItemClick; }

protected:
    void Update(TCollectionItem* Item) override;

private:
    TWinControl* FOwnerControl;
    TNotifyEvent FOnUpdate;
    TELMOnCustomBtnClick FOnItemClick;
};

class TELMSpecialButton : public TCollectionItem {
    KELBOR_CLASS(TELMSpecialButton, TCollectionItem)
public:
    explicit TELMSpecialButton(TCollection* Collection);
    ~TELMSpecialButton() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // Index 0 Caption, 1 Hint.
    AnsiString GetText(int Index) const { return Index == 0 ? FCaption : FHint; }
    void SetText(int Index, const AnsiString& Value);
    AnsiString GetCaption() const { return FCaption; }
    void SetCaption(const AnsiString& Value) { SetText(0, Value); }
    AnsiString GetHint() const { return FHint; }
    void SetHint(const AnsiString& Value) { SetText(1, Value); }
    TBitmap* GetGlyph() const { return FGlyph.get(); }
    void SetGlyph(TBitmap* Value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // Presses or releases the button without its click; pressing releases the rest of its group.
    void SetPressed(bool Value);
    bool GetPressed() const;
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    int32_t GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t Value);
    bool GetParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    bool GetAllowAllUp() const;
    void SetAllowAllUp(bool Value);
    bool GetCtlXP() const;
    void SetCtlXP(bool Value);
    TELMButtonLayout* GetLayout() const { return FLayout.get(); }
    void SetLayout(TELMButtonLayout* Value);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* Value);
    TELMFxCaption* GetFontFX() const { return FFontFX.get(); }
    void SetFontFX(TELMFxCaption* Value);
    void SetOnClick(TELMOnCustomBtnClick Value) { FOnClick = std::move(Value); }
    const TELMOnCustomBtnClick& GetOnClick() const { return FOnClick; }

    TELMSpeedButton* GetButton() const { return FButton.get(); }
    void Assign(TPersistent* Source) override;
    AnsiString GetDisplayName() const override;

private:
    void ObjectChanged();
    void ButtonClick();

    AnsiString FHint;
    AnsiString FCaption;
    std::unique_ptr<TBitmap> FGlyph;
    TCursor FCursor = crArrow;
    // Parented by the collection's owner control; freed with the item.
    std::unique_ptr<TELMSpeedButton> FButton;
    int32_t FGroupIndex = 0;
    bool FParentFont = true;
    bool FEnabled = true;
    TELMOnCustomBtnClick FOnClick;
    std::unique_ptr<TELMButtonLayout> FLayout;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TELMFxCaption> FFontFX;
};

}  // namespace ELMSBtn
