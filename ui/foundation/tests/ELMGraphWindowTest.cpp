// Dialog placement and the dialog show effect on the headless window system.
#include <gtest/gtest.h>

#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/foundation/ELMGraph.h"

using ELMGraphWindow = ELMTest;

TEST_F(ELMGraphWindow, NinePlacesInTheReferenceRectangle) {
    auto* form = new TForm(Application);
    form->SetBounds(5, 5, 200, 100);
    // The screen is 1024 x 768, its work area 1024 x 740.
    struct Case {
        TELMDlgPosition position;
        TELMDlgPosRel relative;
        TPoint at;
    } cases[] = {
        {bpTopLeft, brScreen, {0, 0}},
        {bpTopCenter, brScreen, {412, 0}},
        {bpTopRight, brScreen, {824, 0}},
        {bpCenterLeft, brScreen, {0, 334}},
        {bpCenter, brScreen, {412, 334}},
        {bpCenterRight, brScreen, {824, 334}},
        {bpBottomLeft, brScreen, {0, 668}},
        {bpBottomCenter, brScreen, {412, 668}},
        {bpBottomRight, brScreen, {824, 668}},
        {bpBottomRight, brScreenWorkArea, {824, 640}},
        {bpCenter, brScreenWorkArea, {412, 320}},
    };
    for (const Case& c : cases) {
        ELMPositionWindow(form, c.position, c.relative);
        EXPECT_EQ(form->GetBoundsRect(), Bounds(c.at.X, c.at.Y, 200, 100)) << int(c.position) << " " << int(c.relative);
    }
    // bpCustom leaves the window where it is.
    form->SetBounds(7, 9, 200, 100);
    ELMPositionWindow(form, bpCustom, brScreen);
    EXPECT_EQ(form->GetBoundsRect(), Bounds(7, 9, 200, 100));

    // Relative to the main form, kept inside the desktop.
    auto* main = new TForm(Application);
    Application->SetMainForm(main);
    main->SetBounds(900, 700, 100, 50);
    ELMPositionWindow(form, bpBottomRight, brMainForm);
    EXPECT_EQ(form->GetBoundsRect(), Bounds(800, 650, 200, 100));
    ELMPositionWindow(form, bpCenter, brMainForm);
    EXPECT_EQ(form->GetBoundsRect(), Bounds(824, 668, 200, 100));
    EXPECT_EQ(ELMGetDialogPosRect(brActiveWindow), GetScreenRect());  // no active form yet

    EXPECT_EQ(ELMCenterRectOnScreen(TRect{0, 0, 24, 8}), (TRect{500, 380, 524, 388}));
}

TEST_F(ELMGraphWindow, ExplodeKeepsItsStepAndDelayRules) {
    auto* form = new TForm(Application);
    form->SetBounds(100, 100, 200, 100);
    const uint64_t sleeps = FClock.SleepCount(), slept = FClock.SleptMilliseconds();
    EXPECT_EQ(ELMExplodeRectExt(form, 10, 10, 0, 2), 40);
    // Two passes of 40 steps, each waiting the delay raised to 1.
    EXPECT_EQ(FClock.SleepCount() - sleeps, 80u);
    EXPECT_EQ(FClock.SleptMilliseconds() - slept, 80u);
    EXPECT_EQ(ELMExplodeRectExt(form, 10, 10, 5, 6), 6);
    EXPECT_EQ(FClock.SleptMilliseconds() - slept, 80u + 12 * 5);
    // The default delay is the application object's effect speed.
    const uint64_t before = FClock.SleptMilliseconds();
    EXPECT_EQ(ELMExplodeRect(form), 40);
    EXPECT_EQ(FClock.SleptMilliseconds() - before, 80u * ELMApplication->GetEffectSpeed());
    EXPECT_EQ(ELMExplodeRect(nullptr), 0);
}
