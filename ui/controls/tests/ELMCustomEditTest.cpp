// Custom edit: the masking character, automatic size and the custom buttons' layout.
#include <gtest/gtest.h>

#include "platform/gui/Clipboard.h"
#include "ui/controls/ELMCustomEdit.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/controls/tests/ELMEditFixture.h"
#include "ui/foundation/ELMBevel.h"

using ELMCustomEdit = ELMEditTest;

// While a masking character is set, copy, cut and paste do nothing, and setting it to 0 brings
// copying back.
TEST_F(ELMCustomEdit, MaskingCharacterHidesTheTextFromTheClipboard) {
    auto* e = Add<TELMCustomEdit>(10, 10);
    Focus(e);
    e->Perform(EM_SETPASSWORDCHAR, '*');
    EXPECT_EQ(e->Perform(EM_GETPASSWORDCHAR), '*');
    e->SetText("secret");
    e->SelectAll();
    // A known clipboard text, so that both a copied secret and an emptied clipboard would be
    // noticed.
    Clipboard()->SetAsText("before");
    Press('C', false, true);
    Press('X', false, true);
    EXPECT_EQ(Clipboard()->GetAsText(), "before");
    EXPECT_EQ(e->GetText(), "secret");
    Press('V', false, true);
    EXPECT_EQ(e->GetText(), "secret");
    // The whole text is still selected, so typing replaces it and the result is "ab", not
    // "secretab".
    Type("ab");  // typing still works
    EXPECT_EQ(e->GetText(), "ab");

    e->Perform(EM_SETPASSWORDCHAR, 0);
    e->SelectAll();
    Press('C', false, true);
    EXPECT_EQ(Clipboard()->GetAsText(), "ab");
}

TEST_F(ELMCustomEdit, AutoSizeFollowsTheFontAndTheButtons) {
    auto* e = Add<TELMCustomEdit>(10, 10, 20);
    e->SetCustomButtonCount(2);
    e->SetAutoSize(true);
    TBitmap scratch(1, 1);
    scratch.GetCanvas()->SetFont(*e->GetFont());
    const int32_t qp = scratch.GetCanvas()->TextHeight("Qp");
    // Integer arithmetic: a text height of 13 would give 65 / 4 = 16, plus 5, so 21.
    EXPECT_EQ(e->GetHeight(), qp * 5 / 4 + 5);  // standard bevel
    // Two buttons of 16 and 30 more make 62, which replaces the width of 20 given above.
    EXPECT_EQ(e->GetWidth(), 2 * 16 + 30);
    // Nothing but the font changes here, so the edit must notice that by itself and grow.
    e->GetFont()->SetSize(e->GetFont()->GetSize() * 2);
    EXPECT_GT(e->GetHeight(), qp * 5 / 4 + 5);
}

TEST_F(ELMCustomEdit, ButtonsSitRightOfTheText) {
    auto* e = Add<TELMCustomEdit>(10, 10, 150);
    const TRect plain = e->GetTextRect();
    e->SetCustomButtonCount(2);
    e->SetCustomButtonWidth(18);
    const TRect text = e->GetTextRect();
    // Two buttons of 18 and a gap of 1 px take 37 from the text area. Button 0 then starts 1 px
    // after the text and button 1 starts 19 px after it.
    EXPECT_EQ(text.Right, plain.Right - 2 * 18 - 1);
    for (int i = 0; i < 2; ++i) {
        const TRect b = e->GetCustomButton(i)->GetBoundsRect();
        EXPECT_EQ(b.Left, text.Right + 1 + i * 18);
        EXPECT_EQ(b.Width(), 18);
        EXPECT_EQ(b.Top, text.Top);
        EXPECT_EQ(b.Bottom, text.Bottom);
    }
    int clicked = -1;
    e->SetOnCustomButtonClick([&](TObject*, int32_t i) { clicked = i; });
    const TRect b1 = e->GetCustomButton(1)->GetBoundsRect();
    // Button bounds are relative to the edit, so the click point is converted to the screen
    // through the edit.
    InjectClick(e->ClientToScreen(TPoint{b1.Left + 3, b1.Top + 3}));
    Application->ProcessMessages();
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(e->Perform(EM_CHARFROMPOS, 0, MAKELPARAM(5, 5)), 0);
}
