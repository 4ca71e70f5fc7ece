/*
 * Checks the component tree of a report project: naming, units, events, anchors, mirrors, display
 * resolution, child order, page sizes and project items. The fixture gives each test a fresh
 * project with one page, and its helpers put controls and boxes on that page. Most tests change
 * one property and read the effect on another object, such as a child after its box is resized.
 * Printing runs with a null report, so what was printed or run is seen through a shape that
 * records its place and a module that records its calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"
#include "report/model/VrClass.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"

namespace {
// A control class beside the containers, for mirrors between unrelated classes.
// It records where it prints.
class TTestShape : public TVeroControl {
    KELBOR_CLASS(TTestShape, TVeroControl)
public:
    using TVeroControl::TVeroControl;
    // Points to a vector of the test's own; while it is null, printing records nothing.
    std::vector<double>* Printed = nullptr;
    void Print(TBaseReport*) override {
        // The place is read during printing, so it includes an offset that applies only while a
        // mirror prints.
        if (Printed != nullptr) Printed->push_back(PageLeft());
    }
};

// A module that records what it is asked to run.
class TRecordingModule : public TVeroModule {
public:
    std::vector<void*> Pushed;
    std::vector<int32_t> Runs;
    // Handed back from Run as the suspended result, which lets a test play a handler that asks to
    // suspend.
    bool Suspend = false;
    void PushArgument(void* address) override { Pushed.push_back(address); }
    void Run(int32_t position, bool& suspended) override {
        Runs.push_back(position);
        suspended = Suspend;
    }
};

// Returns a raw pointer. Tests pass it to a control's event setter or hold it in a unique_ptr
// themselves.
TVeroSimpleEvent* MakeEvent(TVeroProjectItem* owner, TVeroComponent* sender, int32_t position) {
    auto* e = new TVeroSimpleEvent();
    e->SetModuleOwner(owner);
    e->SetSender(sender);
    e->SetPosition(position);
    return e;
}

// Name and parent are set on the page before a test body runs, so controls can find the project
// through it from the start.
struct Project : ::testing::Test {
    TVeroProjectManager project{nullptr};
    TVeroPage* page = nullptr;
    void SetUp() override {
        page = new TVeroPage(&project);
        page->SetName("Page1");
        page->SetParent(&project);
    }
    // Takes a width and height, while the bounds are edges, hence l + w and t + h. The page is the
    // owner even when the parent is a box, which matters where components are counted.
    TVeroControl* Control(const char* name, TVeroComponent* parent, double l, double t, double w, double h) {
        auto* c = new TVeroControl(page);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBoundsRect(MakeRect(l, t, l + w, t + h));
        return c;
    }
    TVeroContainerControl* Box(const char* name, TVeroComponent* parent, double l, double t, double w, double h) {
        auto* c = new TVeroContainerControl(page);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBoundsRect(MakeRect(l, t, l + w, t + h));
        return c;
    }
};

TEST_F(Project, ComponentsFindTheirPageAndProjectAndIgnoreReservedNames) {
    TVeroControl* c = Control("Text1", page, 0, 0, 1, 1);
    EXPECT_EQ(c->GetPage(), page);
    EXPECT_EQ(c->GetProject(), &project);
    EXPECT_EQ(page->GetProject(), &project);
    EXPECT_TRUE(page->IsGlobalPage());
    // The mixed case shows that reserved words are matched whatever their case; a refused name
    // leaves the old one in place.
    for (const char* reserved : {"end", "Var", "Implementation"}) {
        c->SetName(reserved);
        EXPECT_EQ(c->GetName(), "Text1");
    }
    // Only a whole reserved word is refused, so a name that merely begins with "end" is accepted.
    c->SetName("Ending");
    EXPECT_EQ(c->GetName(), "Ending");
    TVeroComponent loose(nullptr);
    EXPECT_EQ(loose.IndexInParent(), 0);
    EXPECT_TRUE(loose.ShowsChild(nullptr));
    try {
        // A plain component takes no children, and the message names the class that refused.
        loose.AddChild(c);
        FAIL();
    } catch (const EVeroClass& e) {
        EXPECT_STREQ(e.what(), "Class cannot accept children classes: \"TVeroComponent\"");
    }
}

TEST_F(Project, UnitConversionUsesTheProjectFactor) {
    // The factor is units per inch: 1 inch is 25.4 mm, and 25.4 mm convert back to 1 inch.
    project.SetUnits(unMM);
    EXPECT_DOUBLE_EQ(page->XI2U(1.0), 25.4);
    EXPECT_DOUBLE_EQ(page->XU2I(25.4), 1.0);
    // It also works in reverse: 2.54 selects centimetres, and 3.0, which matches no named unit,
    // selects unUser. A negative factor is ignored, so 3.0 stays.
    project.SetUnitsFactor(2.54);
    EXPECT_EQ(project.GetUnits(), unCM);
    project.SetUnitsFactor(3.0);
    EXPECT_EQ(project.GetUnits(), unUser);
    project.SetUnitsFactor(-1.0);
    EXPECT_DOUBLE_EQ(project.GetUnitsFactor(), 3.0);
}

TEST_F(Project, NestedPrintCallsRunThePrintEventsOnceAndEventsRunTheirModule) {
    auto module = std::make_unique<TRecordingModule>();
    // The page takes over the module, so a plain pointer is kept to read its records.
    TRecordingModule* m = module.get();
    page->SetModule(std::move(module));
    TVeroControl* c = Control("Text1", page, 0, 0, 1, 1);
    c->SetOnBeforePrint(MakeEvent(page, c, 10));
    c->SetOnAfterPrint(MakeEvent(page, c, 20));
    c->BeforePrint();
    // The second call is nested in the first and runs nothing. Only the AfterPrint that closes the
    // outer call runs the after event, so position 20 is missing until then.
    c->BeforePrint();
    c->AfterPrint();
    EXPECT_EQ(m->Runs, (std::vector<int32_t>{10}));
    c->AfterPrint();
    EXPECT_EQ(m->Runs, (std::vector<int32_t>{10, 20}));
    // Two runs pushed two arguments, one for each event.
    ASSERT_EQ(m->Pushed.size(), 2u);

    // Invisible: nothing printed, but both events run around PrintAll.
    c->SetVisible(false);
    m->Runs.clear();
    c->PrintAll(nullptr);
    EXPECT_EQ(m->Runs, (std::vector<int32_t>{10, 20}));

    // A handler that suspends where it may not.
    m->Suspend = true;
    // FAIL is reached only if BeforePrint returns normally; the module has set the suspended
    // result, and that must raise the exception.
    try {
        c->BeforePrint();
        FAIL();
    } catch (const EVeroException& e) {
        EXPECT_STREQ(e.what(), "Suspend call not valid in this event.");
    }
    // No module owner, or an owner without a module: nothing happens.
    TVeroSimpleEvent loose;
    loose.Execute();
    TVeroPage other(nullptr);
    std::unique_ptr<TVeroSimpleEvent> e(MakeEvent(&other, c, 1));
    e->Execute();
}

TEST_F(Project, EventTextsNameTheSenderAndEvent) {
    TVeroControl* c = Control("C", page, 0, 0, 1, 1);
    TVeroStringEvent se;
    se.SetSender(c);
    se.SetName("E");
    // The heading joins the sender's name and the event's name into C_E, and the string event adds
    // its var parameter after Self.
    const AnsiString decl = se.DeclarationText();
    EXPECT_EQ(decl, "\r\n{ Event for C.E }\r\n\r\nfunction C_E(Self: TVeroControl; var Value: string);");
    EXPECT_EQ(se.ClosingText(), "end C_E;");
    TVeroSimpleEvent simple;
    simple.SetSender(c);
    simple.SetName("E");
    // Cutting at the last "function" skips the leading comment, so only the heading is compared.
    EXPECT_EQ(simple.DeclarationText().substr(simple.DeclarationText().rfind("function")),
              "function C_E(Self: TVeroControl);");
}

TEST_F(Project, AnchorsFollowParentResizes) {
    TVeroContainerControl* box = Box("Box", page, 0, 0, 10, 10);
    // The width grows by 10. Anchor 1 moves the child by all of it (2 + 10 = 12), 2 by half (2 + 5
    // = 7), and 3 widens it (4 + 10 = 14). Anchor 4 scales by 20 / 10, giving 4 and 8. Anchor 5
    // keeps the share of free space on the left, 2 of 10 - 4 = 6.
    struct Case {
        uint8_t anchor;
        double left, width;
    };
    // The box widens from 10 to 20; each child starts at left 2, width 4.
    const Case cases[] = {{0, 2, 4}, {1, 12, 4}, {2, 7, 4}, {3, 2, 14}, {4, 4, 8}, {5, 2 + (20 - 10) * 2.0 / 6, 4}};
    std::vector<TVeroControl*> children;
    for (const Case& c : cases) {
        TVeroControl* child = Control(("C" + std::to_string(c.anchor)).c_str(), box, 2, 0, 4, 1);
        child->SetAnchor(c.anchor);
        children.push_back(child);
    }
    // Setting the width is what makes the box pass the resize on to its children.
    box->SetWidth(20);
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_NEAR(children[i]->GetLeft(), cases[i].left, 1e-9) << int(cases[i].anchor);
        EXPECT_NEAR(children[i]->GetWidth(), cases[i].width, 1e-9) << int(cases[i].anchor);
    }
    // Proportional resizing from a width of 0 leaves the child alone.
    TVeroControl* free = Control("Free", page, 1, 1, 1, 1);
    free->SetAnchor(4);
    // A scale taken from an old width of 0 would divide by zero, so left must stay 1.
    free->ParentResized(true, false, 0, 0, 5, 0);
    EXPECT_EQ(free->GetLeft(), 1);
}

TEST_F(Project, FarEdgeAnchorsKeepTheirEdgeExceptWidthWhileLoading) {
    TVeroControl* c = Control("C", page, 5, 5, 4, 4);
    // The low and high hex digits anchor the two directions separately: here the right and bottom
    // edges, both at 9, are held.
    c->SetAnchor(0x11);
    c->SetWidth(2);
    // The right edge stays at 9, so a width of 2 puts left at 7; below, a height of 1 puts top at
    // 8.
    EXPECT_EQ(c->GetLeft(), 7);
    c->SetHeight(1);
    EXPECT_EQ(c->GetTop(), 8);
    // While loading, a new width leaves left at 7, but a new height still holds the bottom edge: 9
    // - 2 = 7.
    c->SetFlag(vcfStreamLoading, true);
    c->SetWidth(3);
    EXPECT_EQ(c->GetLeft(), 7);
    c->SetHeight(2);
    EXPECT_EQ(c->GetTop(), 7);
}

// A change within the tolerance moves nothing else but is kept, so that a stored measure reads back as written.
TEST_F(Project, MeasuresKeepChangesWithinTheTolerance) {
    TVeroControl* c = Control("Fine", page, 1, 1, 0.5, 0.5);
    c->SetAnchor(0x11);
    // The step is far below the tolerance of 0.0001 yet large enough for a double to hold, so the
    // exact comparisons below can tell the values apart.
    const double fine = 0.5 + 1e-12;
    c->SetWidth(fine);
    c->SetHeight(fine);
    EXPECT_EQ(c->GetWidth(), fine);
    EXPECT_EQ(c->GetHeight(), fine);
    EXPECT_EQ(c->GetLeft(), 1);  // the far-edge anchor did not move it
    EXPECT_EQ(c->GetTop(), 1);
    c->SetLeft(1 + 1e-12);
    c->SetTop(1 - 1e-12);
    EXPECT_EQ(c->GetLeft(), 1 + 1e-12);
    EXPECT_EQ(c->GetTop(), 1 - 1e-12);
}

TEST_F(Project, MirrorsCopyPropertiesRejectCyclesAndTakeParentResizes) {
    TVeroContainerControl* a = Box("A", page, 1, 1, 3, 3);
    TVeroContainerControl* b = Box("B", page, 5, 5, 1, 1);
    a->SetDisplayOn(doPrinterOnly);
    // Setting the mirror copies the properties at once: b takes a's width of 3 in place of its own
    // 1.
    b->SetMirror(a);
    EXPECT_EQ(b->GetMirror(), a);
    EXPECT_EQ(b->GetDisplayOn(), doPrinterOnly);
    EXPECT_EQ(b->GetWidth(), 3);
    EXPECT_EQ(b->GetLeft(), 5);  // position is not copied
    a->SetHeight(6);
    EXPECT_EQ(b->GetHeight(), 6);  // reflected on change

    // b already mirrors a, so the request is refused and a keeps its empty mirror.
    a->SetMirror(b);  // would close a cycle
    EXPECT_EQ(a->GetMirror(), nullptr);
    TVeroContainerControl* c = Box("Cc", page, 0, 0, 1, 1);
    c->SetMirror(b);
    a->SetMirror(c);  // longer cycle a -> c -> b -> a
    EXPECT_EQ(a->GetMirror(), nullptr);
    // Mirroring itself is refused too, and the earlier mirror stays.
    b->SetMirror(b);
    EXPECT_EQ(b->GetMirror(), a);

    // A control of an unrelated class is ignored.
    auto* shape = new TTestShape(page);
    shape->SetMirror(a);
    EXPECT_EQ(shape->GetMirror(), nullptr);

    // A parent resize goes to the mirror, not the mirroring control.
    b->SetAnchor(1);
    a->SetAnchor(1);
    b->ParentResized(true, false, 0, 0, 12, 10);
    EXPECT_EQ(a->GetLeft(), 3);
    EXPECT_EQ(b->GetLeft(), 5);

    // Freeing the mirror or a client leaves no dangling link.
    delete c;
    EXPECT_EQ(b->MirrorClientCount(), 0);
    delete a;
    EXPECT_EQ(b->GetMirror(), nullptr);
}

TEST_F(Project, AMirrorPrintsItsMirrorsChildrenAtItsOwnPlace) {
    TVeroContainerControl* a = Box("A", page, 1, 1, 2, 2);
    TVeroContainerControl* b = Box("B", page, 5, 5, 2, 2);
    std::vector<double> printed;
    auto* shape = new TTestShape(page);
    shape->SetName("Shape");
    shape->SetParent(a);
    shape->SetBoundsRect(MakeRect(0.5, 0.5, 1, 1));
    shape->Printed = &printed;
    b->SetMirror(a);
    b->PrintAll(nullptr);
    a->PrintAll(nullptr);
    // The same shape prints twice: through b at 5 + 0.5, then through its own parent a at 1 + 0.5.
    EXPECT_EQ(printed, (std::vector<double>{5.5, 1.5}));
    EXPECT_DOUBLE_EQ(shape->PageLeft(), 1.5);  // the offset is gone afterwards
}

TEST_F(Project, DisplayOnResolvesFromThePage) {
    TVeroControl* c = Control("C", page, 0, 0, 1, 1);
    c->PrintAll(nullptr);
    EXPECT_EQ(c->GetDisplayOn(), doAll);
    TVeroContainerControl* box = Box("Box", page, 0, 0, 1, 1);
    box->SetDisplayOn(doPreviewOnly);
    TVeroControl* inner = Control("Inner", box, 0, 0, 1, 1);
    // inner has no setting of its own; printing the box passes the box's setting down to it.
    box->PrintAll(nullptr);
    EXPECT_EQ(inner->GetDisplayOn(), doPreviewOnly);
}

TEST_F(Project, ContainersReorderAndFreeTheirChildren) {
    TVeroControl* a = Control("A", page, 0, 0, 1, 1);
    TVeroControl* b = Control("B", page, 0, 0, 1, 1);
    TVeroControl* c = Control("C", page, 0, 0, 1, 1);
    a->MoveBehind();   // first: no change
    c->MoveForward();  // last: no change
    EXPECT_EQ(page->Child(0), a);
    EXPECT_EQ(page->Child(2), c);
    // Index 0 is the back and the last index is the front. The order goes from A B C to C A B,
    // back to A B C, and then to A C B when B moves forward.
    c->SendToBack();
    EXPECT_EQ(page->Child(0), c);
    c->BringToFront();
    EXPECT_EQ(page->Child(2), c);
    b->MoveForward();
    EXPECT_EQ(page->Child(2), b);
    EXPECT_EQ(b->IndexInParent(), 2);
    // An index past the end gives null and raises nothing.
    EXPECT_EQ(page->Child(5), nullptr);

    TVeroContainerControl* box = Box("Box", page, 0, 0, 1, 1);
    TVeroControl* inner = Control("Inner", box, 0, 0, 1, 1);
    inner->SetOnBeforeReport(MakeEvent(page, inner, 1));
    // The count covers all that the page owns, including inner, whose parent is the box: A, B, C,
    // Box and Inner. ChildCount covers direct children only.
    EXPECT_EQ(page->GetComponentCount(), 5);
    delete box;  // frees its child and leaves the page
    EXPECT_EQ(page->GetComponentCount(), 3);
    EXPECT_EQ(page->ChildCount(), 3);
}

TEST_F(Project, PageSizesFollowPaperAndOrientation) {
    page->SetPaperSize(9);
    // Sizes are in inches: 210 mm / 25.4 = 8.2677 and 297 mm / 25.4 = 11.6929.
    EXPECT_DOUBLE_EQ(page->GetPageWidth(), 8.26771653543307);
    EXPECT_DOUBLE_EQ(page->GetPageHeight(), 11.692913385826772);
    // An unknown paper code is ignored and the old size stays.
    page->SetPaperSize(-1);
    EXPECT_DOUBLE_EQ(page->GetPageWidth(), 8.26771653543307);
    page->SetOrientation(poLandScape);
    EXPECT_DOUBLE_EQ(page->GetPageWidth(), 11.692913385826772);
    // Landscape is still set, so the new paper arrives already turned, 11 wide and 8.5 high.
    page->SetPaperSize(1);
    EXPECT_DOUBLE_EQ(page->GetPageWidth(), 11.0);
    EXPECT_DOUBLE_EQ(page->GetPageHeight(), 8.5);
    page->SetOrientation(poPortrait);
    EXPECT_DOUBLE_EQ(page->GetPageWidth(), 8.5);
    page->SetOrientation(poDefault);  // portrait to default swaps nothing
    EXPECT_DOUBLE_EQ(page->GetPageWidth(), 8.5);
    // Widths of zero or less are ignored and leave the paper code alone; a usable width set
    // directly changes the code to 256.
    page->SetPageWidth(0);
    page->SetPageWidth(-3);
    EXPECT_EQ(page->GetPaperSize(), 1);
    page->SetPageWidth(7.0);
    EXPECT_EQ(page->GetPaperSize(), 256);
    EXPECT_EQ(VeroPaperCount(), 43);
    EXPECT_STREQ(FindVeroPaper(29)->Text, "C3 Envelope,  324- by 458-millimeters");

    // A page resize moves right-anchored controls.
    TVeroControl* c = Control("C", page, 1, 1, 1, 1);
    c->SetAnchor(1);
    // The page widens from 7 to 9, so the control moves by 2, from 1 to 3.
    page->SetPageWidth(9.0);
    EXPECT_DOUBLE_EQ(c->GetLeft(), 3.0);
}

TEST_F(Project, WasteFitPullsControlsIntoThePage) {
    page->SetPageWidth(8.0);
    page->SetPageHeight(10.0);
    page->SetWasteFit(true);
    // The control runs from -1 to 9 on a page 8 wide. Both sides are pulled to 0.01 inside the
    // page, which leaves 7.99 - 0.01 = 7.98.
    TVeroControl* c = Control("C", page, -1, 2, 10, 1);
    c->SaveDesigned();
    page->PrintAll(nullptr);
    EXPECT_DOUBLE_EQ(c->GetLeft(), 0.01);
    EXPECT_DOUBLE_EQ(c->GetRight(), 7.99);
    EXPECT_DOUBLE_EQ(c->AdjWidth(), 7.98);
}

TEST_F(Project, ProjectItemsKeepFullNameParametersAndCompileFlag) {
    // The full name follows the name until it is set; setting it to empty makes it follow the name
    // again.
    EXPECT_EQ(page->GetFullName(), "Page1");
    page->SetName("Page2");
    EXPECT_EQ(page->GetFullName(), "Page2");
    page->SetFullName("Long name");
    page->SetName("Page3");
    EXPECT_EQ(page->GetFullName(), "Long name");
    page->SetFullName("");
    EXPECT_EQ(page->GetFullName(), "Page3");
    page->SetFullName("Long name");
    TStringList params;
    params.Add("A<1>=x");
    page->SetParameters(&params);
    // Angle brackets in a parameter name are replaced by "_", while the value after "=" is kept.
    EXPECT_EQ(page->GetParameters()->Get(0), "A_1_=x");
    page->SetCompileNeeded(true);
    // The flag set on the page also reaches its project.
    EXPECT_TRUE(project.GetCompileNeeded());
    EXPECT_EQ(page->MakeModuleName(), "Page3");
    // An item owned by another takes the owner's module name as a prefix. The short names are
    // used, although page has the full name "Long name".
    TVeroPage sub(page);
    sub.SetName("Sub");
    EXPECT_EQ(sub.MakeModuleName(), "Page3_Sub");
}
}  // namespace
