// Special button items: each owns a speed button on the collection's owner control.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/Forms.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMSpeedButton.h"

namespace {

using ELMSBtn::TELMSpecialButton;
using ELMSBtn::TELMSpecialButtons;

using ELMSpecialButtons = ELMTest;

// Checks one collection from end to end: item settings reach the owned speed button, clicks come
// back with the item's index, and group, enable, assign and delete act on both sides. The steps
// build on each other, so the item order and the contents of clicks carry over from block to
// block.
TEST_F(ELMSpecialButtons, ItemsPassTheirSettingsToTheirButtons) {
    auto* form = new TForm(Application);
    TELMSpecialButtons buttons(form);
    int updates = 0;
    buttons.SetOnUpdate([&](TObject*) { ++updates; });
    std::vector<int> clicks;
    for (const char* caption : {"Show All", "CLL", "PSED"}) {
        TELMSpecialButton* item = buttons.Add();
        item->SetCaption(caption);
        item->SetGroupIndex(1);
        item->SetOnClick([&](TObject* Sender, int32_t Index) {
            // The handler receives the collection item as Sender, not the speed button that was
            // clicked.
            EXPECT_EQ(Sender, buttons.GetItem(Index));
            clicks.push_back(Index);
        });
    }
    EXPECT_GT(updates, 0);
    TELMSpecialButton* all = buttons.GetItem(0);
    TELMSpecialButton* cll = buttons.GetItem(1);
    EXPECT_EQ(cll->GetButton()->GetParent(), form);
    EXPECT_EQ(cll->GetButton()->GetCaption(), "CLL");
    // The button's tag holds its item's index, here 1 for the second item.
    EXPECT_EQ(cll->GetButton()->GetTag(), 1);

    cll->GetButton()->Click();
    EXPECT_EQ(clicks, std::vector<int>{1});
    cll->SetPressed(true);
    EXPECT_TRUE(cll->GetPressed());
    // Pressing "Show All" releases the pressed area without a click.
    all->SetPressed(true);
    EXPECT_TRUE(all->GetPressed());
    EXPECT_FALSE(cll->GetPressed());
    EXPECT_EQ(clicks, std::vector<int>{1});

    cll->SetEnabled(false);
    EXPECT_FALSE(cll->GetButton()->GetEnabled());
    EXPECT_EQ(cll->GetButton()->GetState(), gbsDisabled);

    // Assign copies the settings and the click handler.
    TELMSpecialButton* copy = buttons.Add();
    copy->Assign(cll);
    EXPECT_EQ(copy->GetCaption(), "CLL");
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ(copy->GetGroupIndex(), 1);
    // Calling Click() directly runs the handler although the copy is disabled. The copy is the
    // fourth item, so the handler must report 3 and not the 1 of its source.
    copy->GetButton()->Click();
    EXPECT_EQ(clicks, (std::vector<int>{1, 3}));

    // Deleting an item frees its button.
    const int before = form->GetControlCount();
    // Index 2 is "PSED"; the items around it keep their buttons, so the form loses exactly one
    // control.
    buttons.Delete(2);
    EXPECT_EQ(form->GetControlCount(), before - 1);
}

}  // namespace
