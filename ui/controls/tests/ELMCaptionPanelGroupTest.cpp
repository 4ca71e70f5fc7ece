// Caption panel groups: ordering, renumbering, the scroll bar, the wheel and the stored layout.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/ScrollBars.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMCaptionPanelGroup.h"
#include "ui/foundation/ELMIniCtrl.h"

namespace {

class ELMCaptionPanelGroupTest : public ELMTest {
protected:
    ELMCaptionPanelGroupTest() {
        Form = new TForm(Application);
        Form->SetBounds(50, 50, 500, 500);
        Form->Show();
        Group = NewGroup();
    }
    TELMCaptionPanelGroup* NewGroup() {
        auto* g = new TELMCaptionPanelGroup(Form);
        g->SetParent(Form);
        g->SetBounds(10, 10, 200, 300);
        return g;
    }
    // Members of 60 pixels, named <prefix>0, 1 ... and indexed in order, each set after it joined.
    std::vector<TELMCaptionPanel*> AddMembers(TELMCaptionPanelGroup* g, const char* prefix = "P", int count = 3,
                                              int32_t height = 60) {
        std::vector<TELMCaptionPanel*> panels;
        for (int i = 0; i < count; ++i) {
            auto* p = new TELMCaptionPanel(Form);
            p->SetName(prefix + std::to_string(i));
            p->SetParent(g);
            p->SetPanelIndex(i);
            p->SetHeight(height);
            panels.push_back(p);
        }
        g->MembersChanged();
        return panels;
    }
    std::vector<TELMCaptionPanel*> Order() const { return Group->GetMembers(); }

    TForm* Form;
    TELMCaptionPanelGroup* Group;
};

TEST_F(ELMCaptionPanelGroupTest, MembersStackInIndexOrderAndMoveByMessage) {
    std::vector<TELMCaptionPanel*> p = AddMembers(Group);
    EXPECT_EQ(Order(), p);
    EXPECT_EQ(p[1]->GetBoundsRect(), Bounds(3, 3 + 61, Group->GetClientWidth() - 6, 60));
    Group->Perform(ELM_CAPTIONPANELINDEX, 0, 2);
    Group->MembersChanged();
    EXPECT_EQ(Order(), (std::vector<TELMCaptionPanel*>{p[2], p[0], p[1]}));
    EXPECT_EQ(p[2]->GetPanelIndex(), 0);
    EXPECT_EQ(p[0]->GetPanelIndex(), 1);
    EXPECT_EQ(p[1]->GetPanelIndex(), 2);
    EXPECT_EQ(p[2]->GetTop(), 3);
    // Moving down through the member's own setter: the first goes behind the second.
    p[2]->SetPanelIndex(1);
    EXPECT_EQ(Order(), (std::vector<TELMCaptionPanel*>{p[0], p[2], p[1]}));
    EXPECT_EQ(Group->IndexAt(10, p[1]->GetTop() + 5), 2);
    EXPECT_EQ(Group->IndexAt(10, 299), -1);
    // A hidden member leaves the stack.
    p[0]->SetVisible(false);
    EXPECT_EQ(Order(), (std::vector<TELMCaptionPanel*>{p[2], p[1]}));
    EXPECT_EQ(p[2]->GetTop(), 3);
}

TEST_F(ELMCaptionPanelGroupTest, ScrollBarOnlyWhenTheMembersDoNotFitAndTheWheelPages) {
    // Extent: 3 x 60 + 4 gaps = 184.
    std::vector<TELMCaptionPanel*> p = AddMembers(Group);
    Group->SetBounds(10, 10, 200, 184 + Group->GetHeight() - Group->GetClientHeight());
    EXPECT_FALSE(Group->GetScrollBar()->GetVisible());
    Group->SetHeight(Group->GetHeight() - 1);
    TScrollBar* bar = Group->GetScrollBar();
    ASSERT_TRUE(bar->GetVisible());
    EXPECT_EQ(bar->GetMax(), 184 + 1 + 2);
    EXPECT_EQ(bar->GetPageSize(), Group->GetClientHeight());
    EXPECT_EQ(p[0]->GetWidth(), Group->GetClientWidth() - 6 - 16);

    Group->SetHeight(100);
    const int32_t page = bar->GetPageSize();
    int scrolls = 0;
    Group->SetOnScroll([&](TObject*) { ++scrolls; });
    auto wheel = [&](int16_t delta) {
        Group->Perform(WM_MOUSEWHEEL, WPARAM(uint16_t(delta)) << 16,
                       PointToLParam(Group->ClientToScreen(TPoint{50, 50})));
    };
    // A page down, kept at the end of the range; then no further.
    const int32_t end = bar->GetMax() - page + 1;
    ASSERT_LT(end, page);
    wheel(-120);
    EXPECT_EQ(bar->GetPosition(), end);
    EXPECT_EQ(p[0]->GetTop(), 3 - end);
    EXPECT_EQ(scrolls, 1);
    wheel(-120);
    EXPECT_EQ(bar->GetPosition(), end);
    wheel(120);
    EXPECT_EQ(bar->GetPosition(), 0);
}

TEST_F(ELMCaptionPanelGroupTest, SettingsAreWrittenAndReadBack) {
    auto* ini = new TELMIniCtrl(Form);
    Group->SetIniLink(ini);
    Group->SetIniUse(ioUseLink);
    std::vector<TELMCaptionPanel*> p = AddMembers(Group);
    p[1]->SetExpanded(false);
    p[2]->SetHeight(80);
    Group->WriteSettings();
    EXPECT_EQ(ini->ReadInteger("Common", "CPANELPanelCount", 0), 3);
    EXPECT_EQ(ini->ReadString("Common", "CPANELN1", ""), "P1");
    EXPECT_FALSE(ini->ReadBool("Common", "CPANELS1", true));
    EXPECT_EQ(ini->ReadInteger("Common", "CPANELD1", 0), 60);
    EXPECT_EQ(ini->ReadInteger("Common", "CPANELD2", 0), 80);

    // Another group reads them back; the entry of P0, which is not among its panels, is skipped.
    TELMCaptionPanelGroup* other = NewGroup();
    other->SetIniLink(ini);
    other->SetIniUse(ioUseLink);
    std::vector<TELMCaptionPanel*> q = AddMembers(other, "Q");
    // The first group goes (writing its settings once more); the second has panels named P1 and P2.
    delete Group;
    Group = nullptr;
    q[1]->SetName("P1");
    q[2]->SetName("P2");
    bool fired = false;
    other->SetOnIniReadData([&](TObject*, TELMIniCtrl* store, const AnsiString& section) {
        EXPECT_EQ(store, ini);
        EXPECT_EQ(section, "Common");
        fired = true;
    });
    other->ReadSettings();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(q[0]->GetExpanded());
    EXPECT_FALSE(q[1]->GetExpanded());
    EXPECT_EQ(q[1]->GetExpandedValue(), 60);
    EXPECT_EQ(q[2]->GetHeight(), 80);
}

}  // namespace
