// The application object, the timer pool and TELMTimer on the fake clock.
#include <memory>
#include <vector>

#include "platform/os/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMIniCtrl.h"
#include "testing/ui/ELMTestSupport.h"

using ELMTimerPoolTest = ELMTest;
using ELMApplicationTest = ELMTest;

TEST_F(ELMTimerPoolTest, PooledTimersFireOnMultiplesOfFiftyMilliseconds) {
    std::vector<uint64_t> at120, at100;
    // A pooled TELMTimer rounds its interval up to a multiple of the pool's 50 ms: 120 becomes
    // 150, while 100 stays as it is.
    TELMTimer t120(120, true, true, [&](TObject*) { at120.push_back(FClock.TickCount()); });
    TELMTimer t100(100, true, true, [&](TObject*) { at100.push_back(FClock.TickCount()); });
    EXPECT_EQ(t120.GetInterval(), 150);
    EXPECT_EQ(t100.GetInterval(), 100);
    Run(600);
    EXPECT_EQ(at120, (std::vector<uint64_t>{150, 300, 450, 600}));
    EXPECT_EQ(at100, (std::vector<uint64_t>{100, 200, 300, 400, 500, 600}));

    t100.SetEnabled(false);
    // The clock goes from 600 to 800. The 150 ms timer fires once more, at 750, and the disabled
    // one adds nothing to its six.
    Run(200);
    EXPECT_EQ(at100.size(), 6u);
    EXPECT_EQ(at120.size(), 5u);
}

TEST_F(ELMTimerPoolTest, IntervalsThatAreNoMultipleOfMinIntervalAreRefused) {
    TELMTimerPool* pool = ELMApplication->GetTimerPool();
    EXPECT_EQ(pool->GetMinInterval(), 50);
    // The pool itself does not round as TELMTimer does. 75 is no multiple of 50 and 25 lies below
    // it, so Add refuses both.
    for (TELMTimerInterval bad : {TELMTimerInterval(75), TELMTimerInterval(25)}) {
        try {
            pool->Add(7, bad, nullptr);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.GetMessage(), "Interval not compatible with MinInterval property!");
        }
    }
    pool->Add(7, 100, nullptr);
    // An id may stand in the pool once; a second Add with the same id raises and leaves the first
    // item in place.
    EXPECT_THROW(pool->Add(7, 100, nullptr), EListError);
    pool->SetMinInterval(10);  // ignored at run time
    EXPECT_EQ(pool->GetMinInterval(), 50);
    pool->Remove(7);
    EXPECT_EQ(pool->GetCount(), 0);
    EXPECT_FALSE(pool->GetActive());
}

TEST_F(ELMTimerPoolTest, PoolEventCountsAndRepeatLimit) {
    TELMTimerPool* pool = ELMApplication->GetTimerPool();
    std::vector<std::pair<uint16_t, int32_t>> fired;
    pool->SetOnTimer([&](TObject*, uint16_t id, int32_t count) { fired.push_back({id, count}); });
    // The item has no handler of its own, so its firings are seen through the pool's event, which
    // passes the id and a running count from 1.
    pool->Add(9, 50, nullptr);
    pool->FindItem(9)->SetRepeatCount(2);
    // 300 ms would be six firings. The limit of 2 stops the item after the second and disables it,
    // but it stays in the pool until it is removed.
    Run(300);
    EXPECT_EQ(fired, (std::vector<std::pair<uint16_t, int32_t>>{{9, 1}, {9, 2}}));
    EXPECT_FALSE(pool->FindItem(9)->GetEnabled());
    pool->FindItem(9)->SetRepeatCount(0);
    pool->FindItem(9)->SetEnabled(true);  // refused with a repeat limit of 0
    EXPECT_FALSE(pool->FindItem(9)->GetEnabled());
    pool->Remove(9);
}

TEST_F(ELMTimerPoolTest, TheTwoHundredFiftyFirstPooledTimerGetsNoSlot) {
    std::vector<std::unique_ptr<TELMTimer>> timers;
    // The 250 slots have the ids 0xFD01 to 0xFDFA, given out in rising order.
    for (int i = 0; i < ELMTimerSlots; ++i) timers.push_back(std::make_unique<TELMTimer>(50, true, true, nullptr));
    EXPECT_EQ(timers.front()->GetPoolID(), 0xFD01);
    EXPECT_EQ(timers.back()->GetPoolID(), 0xFD00 + 250);
    // AddTimer answers 0 when no slot is free, so 0 can never be a valid id. The TELMTimer
    // constructor turns the same state into an exception.
    EXPECT_EQ(ELMApplication->AddTimer(50, nullptr), 0);
    try {
        TELMTimer extra(50, true, true, nullptr);
        ADD_FAILURE();
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.GetMessage(), ELMNoTimersMessage);
    }
    // A freed slot is taken again, the lowest first.
    timers[4].reset();
    // Index 4 held the fifth slot, 0xFD05, which is now the only free one.
    EXPECT_EQ(ELMApplication->AddTimer(50, nullptr), 0xFD05);
    // Timers still in the pool when the application object goes give their slots back.
    ELMClassFinalize();
    // These timers are destroyed while no application object exists, so their destructors must not
    // depend on it.
    timers.clear();
    ELMClassInitialize(UniqueName("slots"));
    EXPECT_EQ(ELMApplication->AddTimer(50, nullptr), 0xFD01);
}

TEST_F(ELMTimerPoolTest, ATimerFreedInItsOwnHandlerStopsCleanly) {
    int fired = 0;
    std::unique_ptr<TELMTimer> timer;
    // The handler destroys the timer that is calling it, so nothing may touch the timer or the
    // captures once it returns from reset. The variable is declared beforehand so that the lambda
    // can refer to it.
    timer = std::make_unique<TELMTimer>(50, true, true, [&](TObject*) {
        ++fired;
        timer.reset();
    });
    Run(200);
    EXPECT_EQ(fired, 1);
}

TEST_F(ELMTimerPoolTest, UnpooledTimerUsesItsOwnWindowTimer) {
    int fired = 0;
    TELMTimer timer(120, false, true, [&](TObject*) { ++fired; });
    EXPECT_EQ(timer.GetPoolID(), 0);
    // Without the pool the interval stays at 120, which fits three times into 360 ms. Rounded to
    // 150 it would fire twice, at 150 and 300.
    Run(360);
    EXPECT_EQ(fired, 3);
}

TEST_F(ELMApplicationTest, DefaultsRegistryPathLogFileAndPatternBitmap) {
    EXPECT_FALSE(ELMApplication->GetPrevInstance());
    EXPECT_EQ(ELMApplication->GetOptions(), 0x36);
    EXPECT_TRUE(ELMApplication->GetKeyState());
    EXPECT_FALSE(ELMApplication->UsesThemes());
    EXPECT_EQ(ELMApplication->GetRegistryPath(), "Software\\Kelbor\\");
    // The prefix is given without a closing backslash and the suffix with one. The path must end
    // up with exactly one after each part.
    ELMApplication->SetRegistryPathPrefix("Murvale");
    ELMApplication->SetRegistryPathSuffix("Settings\\");
    EXPECT_EQ(ELMApplication->GetRegistryPath(), "Software\\Murvale\\Kelbor\\Settings\\");

    // An empty name falls back to the program's own path with the extension .LOG.
    ELMApplication->SetLogFile("");
    EXPECT_EQ(ELMApplication->GetLogFile(), ChangeFileExt(GetProgramPath(), ".LOG"));
    ELMApplication->SetLogFilePrefix(ppFixed);
    // With ppFixed the given path is used as it stands, and only the missing extension is added.
    ELMApplication->SetLogFile("/var/tmp/trace");
    EXPECT_EQ(ELMApplication->GetLogFile(), "/var/tmp/trace.LOG");

    TBitmap* pattern = ELMApplication->GetPatternBitmap(clRed);
    EXPECT_EQ(pattern->GetWidth(), 8);
    // Neighbours along a row differ and diagonal ones match, which is a checkerboard. A second
    // request for the same colour returns the same bitmap, so callers must not free it.
    EXPECT_EQ(pattern->PixelAt(1, 0), pattern->PixelAt(0, 1));
    EXPECT_NE(pattern->PixelAt(0, 0), pattern->PixelAt(1, 0));
    EXPECT_EQ(ELMApplication->GetPatternBitmap(clRed), pattern);
    EXPECT_NE(ELMApplication->GetIniCtrl(), nullptr);
}

TEST_F(ELMApplicationTest, ASecondCopyOfTheSameFileNameSeesThePreviousInstance) {
    const AnsiString name = UniqueName("copy");
    // The first object must still be alive when the second is made. The two paths differ in folder
    // and letter case, so only the file name counts, and its case does not.
    TELMApplication first(nullptr, "/opt/a/" + name);
    EXPECT_FALSE(first.GetPrevInstance());
    TELMApplication second(nullptr, "/home/b/" + UpperCase(name));
    EXPECT_TRUE(second.GetPrevInstance());
}

TEST(ELMOwnerCheck, OwnerMustBeAFormWithOneComponentOfTheClass) {
    EXPECT_TRUE(ELMCheckOwnerForm(nullptr, nullptr, false));
    TComponent plain(nullptr);
    EXPECT_TRUE(ELMCheckOwnerForm(&plain, nullptr, true));
    // The second argument selects the message: 1 for a second control in the project, 0 for a
    // wrong owner or a second one on a form.
    ELMEOneInstError second("TELMOneInstance", 1);
    EXPECT_STREQ(second.what(), "TELMOneInstance:\rAlready one TELMOneInstance control in this project!");
    ELMEOneInstError owner("Guard", 0);
    EXPECT_STREQ(owner.what(), "Guard:\rInvalid owner (<>TForm) or second instance on a form");
    EXPECT_EQ(ELMLoadStr(65535), "Don't show again");
    // An id can give an empty text instead of an exception, so a caller has to allow for that.
    EXPECT_EQ(ELMLoadStr(65519), "");
}
