// Settings objects, controllers and change links; 3D and effect captions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMBaseController.h"

namespace {

// The handler keeps a pointer to its counter, so a counter must stay in place for as long as the
// object it is attached to can still report.
struct TCounter {
    int count = 0;
    TNotifyEvent Event() {
        return [this](TObject*) { ++count; };
    }
};

}  // namespace

TEST(ELMObject, UpdateFlagDecidesWhatIsReported) {
    struct TCase {
        const char* name;
        int begins;
        int changes;
        bool notify;
        int expected;
    };
    // Without BeginUpdate each setter reports at once. After it, changes are only remembered, and
    // EndUpdate's argument decides whether one report is fired for them or none.
    const TCase cases[] = {
        {"no update: each change reports", 0, 3, false, 3},
        {"EndUpdate(false) fires nothing and forgets the changes", 1, 3, false, 0},
        {"EndUpdate(true) fires once for several changes", 1, 3, true, 1},
        {"a second BeginUpdate does not nest", 2, 2, true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TELMFxCaption caption;
        TCounter counter;
        caption.SetOnChange(counter.Event());
        for (int i = 0; i < c.begins; ++i) caption.BeginUpdate();
        // The values 1, 2, 3 differ from one another, so each call is a real change; repeating one
        // value would not report, and the counts would no longer add up.
        for (int i = 0; i < c.changes; ++i) caption.SetTracing(i + 1);
        // EndUpdate runs once even after two BeginUpdate calls. With a nesting counter the last
        // row would still be updating here, so its count would be 0 and GetUpdating would be true.
        if (c.begins) caption.EndUpdate(c.notify);
        EXPECT_EQ(counter.count, c.expected);
        EXPECT_FALSE(caption.GetUpdating());
    }
}

TEST(ELMObject, SetterReportsOnlyARealChange) {
    TELM3DCaption caption;
    TCounter counter;
    caption.SetOnChange(counter.Event());
    // These two values are what a new caption already holds, so neither call may report.
    caption.SetStyle(tdNone);
    caption.SetLightDepth(1);
    EXPECT_EQ(counter.count, 0);
    caption.SetStyle(tdRaised);
    caption.SetShadowColor(clRed);
    EXPECT_EQ(counter.count, 2);
}

TEST(ELMBaseController, LinksAreCalledInOrderAfterTheControllersOwnOnChange) {
    TELMChangeLink a, b, c;  // links outlive the controller, as their controls do
    TELMBaseController controller(nullptr);
    std::vector<std::string> calls;
    std::vector<TObject*> senders;
    // The handler checks the sender too: a call with any other object would put "?" in the list
    // and fail the comparison.
    controller.SetOnChange([&](TObject* s) { calls.push_back(s == &controller ? "own" : "?"); });
    a.SetOnChange([&](TObject* s) {
        calls.push_back("a");
        senders.push_back(s);
    });
    b.SetOnChange([&](TObject*) { calls.push_back("b"); });
    c.SetOnChange([&](TObject*) { calls.push_back("c"); });
    controller.RegisterChangeLink(&a);
    controller.RegisterChangeLink(&b);
    // The list keeps duplicates, so a link registered twice is called twice, at both of its
    // positions. The null link below adds no entry.
    controller.RegisterChangeLink(&a);
    controller.RegisterChangeLink(&c);
    controller.RegisterChangeLink(nullptr);
    controller.Change();
    EXPECT_EQ(calls, (std::vector<std::string>{"own", "a", "b", "a", "c"}));
    EXPECT_EQ(senders, (std::vector<TObject*>{&controller, &controller}));  // the controller, not the link

    calls.clear();
    // Only the first entry of the link goes. From a, b, a, c the list becomes b, a, c, and the
    // link is still called at its later position.
    controller.UnRegisterChangeLink(&a);
    controller.Change();
    EXPECT_EQ(calls, (std::vector<std::string>{"own", "b", "a", "c"}));
    EXPECT_EQ(a.GetSender(), nullptr);  // the first entry's unregistering clears it

    TELMChangeLink stranger;
    // Unregistering a link that was not registered changes nothing: four entries less the one
    // removed above leave 3.
    controller.UnRegisterChangeLink(&stranger);
    EXPECT_EQ(controller.GetLinkCount(), 3);
}

TEST(ELMBaseController, NothingIsReportedWhileUpdatingOrLoading) {
    TELMChangeLink l;
    TELMBaseController controller(nullptr);
    TCounter own, link;
    controller.SetOnChange(own.Event());
    l.SetOnChange(link.Event());
    controller.RegisterChangeLink(&l);
    // EndUpdate(false) drops the change made during the update, so nothing arrives late when the
    // update ends.
    controller.BeginUpdate();
    controller.Change();
    controller.EndUpdate(false);
    controller.SetLoading(true);
    controller.Change();
    // Loaded ends the loading state without making up for the change suppressed before it. The
    // Change after the check reports again, which shows that neither state stuck.
    controller.Loaded();
    EXPECT_EQ(own.count + link.count, 0);
    controller.Change();
    EXPECT_EQ(own.count, 1);
    EXPECT_EQ(link.count, 1);
}

TEST(ELMBaseController, DestroyingTheControllerClearsEveryLinksSender) {
    TELMChangeLink a, b;
    auto controller = std::make_unique<TELMBaseController>(nullptr);
    controller->RegisterChangeLink(&a);
    controller->RegisterChangeLink(&b);
    // The double entry makes the controller's destructor meet the same link twice, and the links
    // must end with a null sender rather than a dangling pointer.
    controller->RegisterChangeLink(&a);
    EXPECT_EQ(a.GetSender(), controller.get());
    EXPECT_FALSE(controller->GetComponentStyle().Contains(csInheritable));
    controller.reset();
    EXPECT_EQ(a.GetSender(), nullptr);
    EXPECT_EQ(b.GetSender(), nullptr);
}

TEST(ELMFxCaption, AngleSetPosAndAssign) {
    TELMFxCaption fx;
    TCounter counter;
    fx.SetOnChange(counter.Event());
    // The angle is reduced to one full turn before it is compared with the current one.
    fx.SetAngle(360);
    EXPECT_EQ(fx.GetAngle(), 0);
    EXPECT_EQ(counter.count, 0);  // 360 is 0, which it already was
    fx.SetAngle(45);
    EXPECT_EQ(counter.count, 1);

    // SetPos stores both coordinates without reporting, so the count stays at the 1 left by the
    // angle.
    fx.SetPos(7, 9);
    EXPECT_EQ(fx.GetPosX(), 7);
    EXPECT_EQ(fx.GetPosY(), 9);
    EXPECT_EQ(counter.count, 1);

    TELM3DCaption plain;
    plain.SetStyle(tdSunkenShadow);
    plain.SetLightDepth(3);
    plain.SetShadowColor(clBlue);
    plain.SetTracing(2);
    // Assigning from the plain caption type copies the four settings both types share and leaves
    // the angle and position as they were.
    fx.Assign(&plain);
    EXPECT_EQ(fx.GetStyle(), tdSunkenShadow);
    EXPECT_EQ(fx.GetLightDepth(), 3);
    EXPECT_EQ(fx.GetShadowColor(), clBlue);
    EXPECT_EQ(fx.GetTracing(), 2);
    EXPECT_EQ(fx.GetAngle(), 45);
    EXPECT_EQ(fx.GetPosX(), 7);
    EXPECT_EQ(fx.GetPosY(), 9);

    TELMFxCaption other;
    // Between two effect captions, the angle and position are copied as well.
    other.Assign(&fx);
    EXPECT_EQ(other.GetAngle(), 45);
    EXPECT_EQ(other.GetPosY(), 9);
    EXPECT_EQ(other.GetStyle(), tdSunkenShadow);
}

TEST(ELMFxCaption, SummaryTexts) {
    TELMFxCaption fx;
    EXPECT_EQ(fx.DisplayText(), "{Disabled}");
    fx.SetAngle(90);
    // With style tdNone the style part is empty but the space before "rot" stays. A named style is
    // followed by a comma.
    EXPECT_EQ(fx.DisplayText(), "{ rot: 90}");
    fx.SetStyle(tdRaised);
    EXPECT_EQ(fx.DisplayText(), "{raised, rot: 90}");
    TELM3DCaption caption;
    caption.SetStyle(tdExtrudeEnh);
    EXPECT_EQ(caption.DisplayText(), "{extrude enh}");
}
