/*
 * Passes one style, one CtlXP setting and one click handler on to a collection of buttons, and
 * places them in rows and columns worked out from the panel's present client area. Changes to the
 * collection, the cell size, the bevel or the click handler lead to ArrangeButtons, which also
 * resizes the panel. FArranging stops that method from entering itself, and it does nothing while
 * the panel loads, so Loaded runs it once at the end.
 */
#include "ui/controls/ELMButtonPanel.h"

#include <algorithm>

#include "platform/rtl/PropInfo.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELMBevel.h"

void TELMButtonPanel::DeclareProperties(TPropTableBuilder& table) {
    using T = TELMButtonPanel;
    TPropDeclarer<T> d(table);
    d.Object("Buttons", &T::GetButtons, &T::SetButtons);
    d.Integer("ButtonWidth", &T::GetButtonWidth, &T::SetButtonWidth).Default(20);
    d.Integer("ButtonHeight", &T::GetButtonHeight, &T::SetButtonHeight).Default(20);
    d.Enum("ButtonStyle", &T::GetButtonStyle, &T::SetButtonStyle,
           {"ubsWin31", "ubsWin40", "ubsDelphi", "ubsDelphiFlat", "ubsFlat", "ubsFlatUnColored", "ubsNavigator",
            "ubsExplorer", "ubsExplorerColored", "ubsIntegrated", "ubsCombo", "ubsOffice", "ubsOfficeTransp",
            "ubsWin40Ext"})
        .Default(ubsWin40);
    d.Bool("ButtonParentCtlXP", &T::GetButtonParentCtlXP, &T::SetButtonParentCtlXP).Default(true);
}

TELMButtonPanel::TELMButtonPanel(TComponent* AOwner)
    : TELMCustomPanelFill(AOwner), FButtons(std::make_unique<ELMSBtn::TELMSpecialButtons>(this)) {
    FButtons->SetOnUpdate([this](TObject*) {
        // New items take the panel's style too.
        for (int i = 0; i < FButtons->GetCount(); ++i)
            if (ELMSBtn::TELMSpecialButton* item = FButtons->GetItem(i))
                item->GetButton()->SetButtonStyle(FButtonStyle);
        ArrangeButtons();
        if (!IsLoading()) PassCtlXP();
    });
    FControlStyle.Exclude(csAcceptsControls);
    FControlStyle.Exclude(csSetCaption);
    FControlStyle.Exclude(csReplicatable);
}

TELMButtonPanel::~TELMButtonPanel() {
    // Destroying the collection may report updates, and the handler would then work on a panel
    // that is being torn down, so it is removed first.
    FButtons->SetOnUpdate(nullptr);
    FButtons.reset();
}

void TELMButtonPanel::SetButtons(ELMSBtn::TELMSpecialButtons* Value) {
    if (Value) FButtons->Assign(Value);
}

void TELMButtonPanel::SetButtonSize(int Index, int32_t Value) {
    // The reference picks the field once, so the comparison and the assignment below serve both
    // sizes.
    int32_t& field = Index == 0 ? FButtonHeight : FButtonWidth;
    if (field == Value) return;
    field = Value;
    ArrangeButtons();
}

// Has no early return for an equal value, so setting the same style again also resets buttons that
// were styled one by one.
void TELMButtonPanel::SetButtonStyle(TELMUserButtonStyle Value) {
    FButtonStyle = Value;
    for (int i = 0; i < FButtons->GetCount(); ++i) {
        ELMSBtn::TELMSpecialButton* item = FButtons->GetItem(i);
        if (!item) continue;
        TELMSpeedButton* button = item->GetButton();
        button->SetButtonStyle(Value);
        if (FButtonParentCtlXP) button->SetCtlXP(GetCtlXP());
    }
}

void TELMButtonPanel::SetButtonParentCtlXP(bool Value) {
    FButtonParentCtlXP = Value;
    // When the setting is switched off this does nothing, and the buttons keep the value they were
    // last given.
    PassCtlXP();
}

void TELMButtonPanel::PassCtlXP() {
    if (!FButtonParentCtlXP) return;
    for (int i = 0; i < FButtons->GetCount(); ++i)
        if (ELMSBtn::TELMSpecialButton* item = FButtons->GetItem(i)) item->GetButton()->SetCtlXP(GetCtlXP());
}

void TELMButtonPanel::SetCtlXP(bool Value) {
    TELMCustomPanelFill::SetCtlXP(Value);
    PassCtlXP();
}

void TELMButtonPanel::SetOnButtonClick(TELMBtnClickEvent Value) {
    FOnButtonClick = std::move(Value);
    // Arranging is what hooks the handler to the buttons. After clearing it, the hooked lambdas
    // stay in place but do nothing, and the items' former handlers don't come back.
    ArrangeButtons();
}

bool TELMButtonPanel::HasTransparentBackground() {
    // A panel without buttons counts as opaque, whatever the base class would answer.
    return FButtons->GetCount() > 0 && TELMCustomPanelFill::HasTransparentBackground();
}

void TELMButtonPanel::Loaded() {
    TELMCustomPanelFill::Loaded();
    ArrangeButtons();
    PassCtlXP();
}

void TELMButtonPanel::BevelChanged(TObject* Sender) {
    TELMCustomPanelFill::BevelChanged(Sender);
    ArrangeButtons();
}

void TELMButtonPanel::ArrangeButtons() {
    if (FArranging || IsLoading() || IsReading() || !FButtons) return;
    FArranging = true;
    // Clears the flag however the method is left, so an exception can't block later arranging.
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{FArranging};

    TRect r = GetClientRect();
    const int32_t b = GetBevel()->GetBevelExtent();
    InflateRect(r, -b, -b);
    const int32_t w = std::max(FButtonWidth, 1), h = std::max(FButtonHeight, 1);
    const int32_t count = FButtons->GetCount();
    // Takes as many columns as fit, but no more than there are buttons and at least one. With a
    // client area of 100 by 50, a bevel of 2, cells of 20 and 10 buttons, 96 / 20 gives 4 columns
    // and 46 / 20 gives 2 rows. Eight cells are too few, so a third row is added and the grid part
    // comes to 84 by 65.
    int32_t cols = r.Width() / w;
    if (count < cols) cols = count;
    if (cols <= 0) cols = 1;
    int32_t rows = 1;
    if (count > cols) {
        rows = r.Height() / h;
        if (cols == 1 && count < rows) rows = count;
        if (rows <= 0) rows = 1;
        while (rows > 1 && count < cols * rows) --rows;
        while (count > cols * rows) ++rows;
    }
    // The panel's non-client border (bevel in the Windows mode) stays outside the grid.
    const int32_t extraW = GetWidth() - GetClientWidth(), extraH = GetHeight() - GetClientHeight();
    SetBounds(GetLeft(), GetTop(), cols * w + 2 * b + extraW, rows * h + 2 * b + 1 + extraH);
    for (int32_t i = 0; i < count; ++i) {
        ELMSBtn::TELMSpecialButton* item = FButtons->GetItem(i);
        if (!item) break;
        TELMSpeedButton* button = item->GetButton();
        // Fills row by row. With 4 columns, button 5 lands in column 1 of row 1, which is (22,22)
        // for cells of 20 and a bevel of 2.
        button->SetBounds(r.Left + (i % cols) * w, r.Top + ((i / cols) % rows) * h, w, h);
        // With no panel handler set, the buttons keep their own click handlers.
        if (FOnButtonClick)
            button->SetOnClick([this, button](TObject*) {
                // Tested again at click time, because the handler may have been cleared since the
                // button was hooked.
                if (FOnButtonClick) FOnButtonClick(this, button, button->GetTag());
            });
    }
}
