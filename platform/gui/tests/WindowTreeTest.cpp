// The window manager's own calls, without controls.
#include <map>

#include "testing/gui/GuiFixture.h"

namespace {

// Windows that log their messages and paint themselves in one colour.
class WindowTreeTest : public GuiTest {
protected:
    // The windows go before the log their procedures write to.
    ~WindowTreeTest() override { ResetWindowSystem(); }
    // Creates a window whose procedure logs to Seen and fills the client area with the given
    // colour. A non-zero parent adds WS_CHILD to the style. The result is 0 when creation is
    // refused. A caller that passes its own style has to include WS_VISIBLE if the window is to
    // show.
    HWND Make(HWND parent, TRect bounds, TColor color, uint32_t style = WS_VISIBLE) {
        TWindowCreate c;
        c.Parent = parent;
        c.Style = style | (parent ? WS_CHILD : 0);
        c.Bounds = bounds;
        c.Proc = [this, color](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            // Logging comes before any handling, so messages that are refused or painted below are
            // recorded too.
            Seen[wnd].push_back(msg);
            // Answering -1 to WM_CREATE makes CreateWindowEx give up and return 0.
            if (msg == WM_CREATE && RefuseCreate) return -1;
            if (msg == WM_PAINT) {
                // Here WM_PAINT carries the canvas to draw on in its WPARAM.
                auto* dc = reinterpret_cast<TCanvas*>(wp);
                TRect r;
                GetClientRect(wnd, r);
                dc->FillSolid(r, color);
                return 0;
            }
            return DefWindowProc(wnd, msg, wp, lp);
        };
        return CreateWindowEx(c);
    }
    // Reads from the image of a top-level window and swaps red and blue, so the result compares
    // directly with ColorToRGB: a stored 0xFF0000 comes back as 0x0000FF, which is clRed. The
    // window must already have an image, because the pointer is used unchecked.
    TColorRef Pixel(HWND top, int32_t x, int32_t y) {
        uint32_t p = GetWindowImage(top)->PixelAt(x, y);
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }
    // A window that logged nothing gets an empty entry from the map and counts 0.
    int Count(HWND wnd, UINT msg) { return static_cast<int>(std::count(Seen[wnd].begin(), Seen[wnd].end(), msg)); }
    std::map<HWND, std::vector<UINT>> Seen;
    // While set, every window created through Make refuses its WM_CREATE.
    bool RefuseCreate = false;
};

TEST_F(WindowTreeTest, SiblingsClipEachOtherByZOrderAndRaisingRepaints) {
    HWND top = Make(0, Bounds(0, 0, 200, 100), clWhite);
    HWND a = Make(top, Bounds(10, 10, 60, 60), clRed);
    HWND b = Make(top, Bounds(40, 20, 60, 60), clBlue);  // created later: on top
    UpdateAllWindows();
    // The two children overlap from 40,20 to 70,70, so 50,30 belongs to whichever is on top. 15,15
    // lies in a alone and 150,90 in neither.
    EXPECT_EQ(Pixel(top, 50, 30), ColorToRGB(clBlue));
    EXPECT_EQ(Pixel(top, 15, 15), ColorToRGB(clRed));
    EXPECT_EQ(Pixel(top, 150, 90), ColorToRGB(clWhite));
    // Children are listed from the topmost down.
    EXPECT_EQ(GetChildren(top), (std::vector<HWND>{b, a}));

    BringWindowToTop(a);
    UpdateAllWindows();
    EXPECT_EQ(Pixel(top, 50, 30), ColorToRGB(clRed));
    EXPECT_EQ(Pixel(top, 90, 70), ColorToRGB(clBlue));
    EXPECT_EQ(WindowFromPoint(TPoint{50, 30}), a);

    // Moving a child paints the uncovered parent area.
    MoveWindow(a, 120, 10, 60, 60);
    UpdateAllWindows();
    // The first window has left 10..70 for 120..180, so 15,15 shows the parent, 50,30 shows b
    // again and 130,20 shows the moved window.
    EXPECT_EQ(Pixel(top, 15, 15), ColorToRGB(clWhite));
    EXPECT_EQ(Pixel(top, 50, 30), ColorToRGB(clBlue));
    EXPECT_EQ(Pixel(top, 130, 20), ColorToRGB(clRed));
}

TEST_F(WindowTreeTest, ATransparentWindowShowsItsParentBeneath) {
    HWND top = Make(0, Bounds(0, 0, 200, 100), clYellow);
    TWindowCreate c;
    c.Parent = top;
    c.Style = WS_CHILD | WS_VISIBLE;
    c.ExStyle = WS_EX_TRANSPARENT;
    c.Bounds = Bounds(10, 10, 50, 50);
    c.Proc = [](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        // Paints just a 10 by 10 corner, which is 10..20 in the parent. The other pixels are left
        // alone, so the parent's yellow must show at 40,40.
        if (msg == WM_PAINT) reinterpret_cast<TCanvas*>(wp)->FillSolid(Rect(0, 0, 10, 10), clRed);
        return DefWindowProc(wnd, msg, wp, lp);
    };
    HWND glass = CreateWindowEx(c);
    UpdateAllWindows();
    EXPECT_EQ(Pixel(top, 15, 15), ColorToRGB(clRed));
    EXPECT_EQ(Pixel(top, 40, 40), ColorToRGB(clYellow));
    // Forgets the first painting, so the count below covers the invalidation alone. Redrawing the
    // transparent window needs fresh parent pixels beneath it, hence one WM_PAINT for the parent.
    Seen[top].clear();
    InvalidateRect(glass, nullptr, true);
    UpdateAllWindows();
    EXPECT_EQ(Count(top, WM_PAINT), 1);
}

TEST_F(WindowTreeTest, ChildrenAreClippedToTheirParent) {
    HWND top = Make(0, Bounds(0, 0, 200, 100), clWhite);
    HWND parent = Make(top, Bounds(10, 10, 50, 50), clRed);
    Make(parent, Bounds(30, 30, 100, 100), clBlue);  // reaches beyond its parent
    UpdateAllWindows();
    // The blue child starts at 40,40 in the top window and would run to 140, but its parent ends
    // at 60. Painting and hit testing must both stop there: 55,55 is blue, 65,65 belongs to the
    // top window.
    EXPECT_EQ(Pixel(top, 55, 55), ColorToRGB(clBlue));
    EXPECT_EQ(Pixel(top, 65, 65), ColorToRGB(clWhite));
    EXPECT_EQ(WindowFromPoint(TPoint{65, 65}), top);
}

TEST_F(WindowTreeTest, CreationDestructionAndVisibilityMessages) {
    HWND top = Make(0, Bounds(0, 0, 100, 100), clWhite);
    HWND child = Make(top, Bounds(0, 0, 10, 10), clRed);
    // The comparison is exact, in order and in number, so any extra message sent during creation
    // fails it.
    EXPECT_EQ(Seen[child], (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW}));
    RefuseCreate = true;
    EXPECT_EQ(Make(top, Bounds(0, 0, 10, 10), clRed), 0u);
    RefuseCreate = false;

    ShowWindow(child, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child));
    ShowWindow(top, SW_HIDE);
    ShowWindow(child, SW_SHOW);
    EXPECT_FALSE(IsWindowVisible(child));  // an ancestor is hidden
    // The child kept the visible state it was given while its parent was hidden, so showing the
    // parent is enough.
    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(child));

    BroadcastToChildren(top, WM_USER + 3);
    EXPECT_EQ(Count(child, WM_USER + 3), 1);
    // A broadcast reaches the children but not the window it is addressed to.
    EXPECT_EQ(Count(top, WM_USER + 3), 0);

    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(child));
    // The log is keyed by handle and outlives the window, so it can still be read after
    // destruction.
    EXPECT_EQ(Count(child, WM_DESTROY), 1);
    EXPECT_EQ(Count(child, WM_NCDESTROY), 1);
    EXPECT_TRUE(GetTopLevelWindows().empty());
}

TEST_F(WindowTreeTest, CoordinatesMapThroughParentsAndClientEdges) {
    HWND top = Make(0, Bounds(100, 50, 300, 200), clWhite);
    HWND framed = Make(top, Bounds(20, 10, 100, 80), clRed, WS_VISIBLE | WS_BORDER);
    HWND inner = Make(framed, Bounds(5, 5, 20, 20), clBlue);
    TPoint p{0, 0};
    ClientToScreen(inner, p);
    // Adds up the top window's position, the framed window's position, its border of 1 and the
    // inner position, giving 126,66. Taking off the top window's 100,50 gives the 26,16 below.
    EXPECT_EQ(p, (TPoint{100 + 20 + 1 + 5, 50 + 10 + 1 + 5}));
    ScreenToClient(top, p);
    EXPECT_EQ(p, (TPoint{26, 16}));
    TPoint q{3, 4};
    MapWindowPoints(inner, framed, &q, 1);
    // Both sides are client coordinates, so the border plays no part: 3 + 5 and 4 + 5.
    EXPECT_EQ(q, (TPoint{8, 9}));
    TRect r;
    GetClientRect(framed, r);
    EXPECT_EQ(r, Rect(0, 0, 98, 78));
    // The point is in screen coordinates: 120,60 is the framed window's outer corner and so on its
    // border, 130,70 is inside it.
    EXPECT_EQ(SendMessage(framed, WM_NCHITTEST, 0, PointToLParam(TPoint{120, 60})), HTBORDER);
    EXPECT_EQ(SendMessage(framed, WM_NCHITTEST, 0, PointToLParam(TPoint{130, 70})), HTCLIENT);
}

TEST_F(WindowTreeTest, SetParentMovesAWindowBetweenParentsAndTheDesktop) {
    HWND top = Make(0, Bounds(0, 0, 200, 100), clWhite);
    HWND other = Make(top, Bounds(100, 0, 100, 100), clGreen);
    HWND child = Make(top, Bounds(10, 10, 20, 20), clRed);
    // The return value is the previous parent.
    EXPECT_EQ(SetParent(child, other), top);
    EXPECT_TRUE(IsChild(other, child));
    // By now child sits under other, which sits under top, so the move would close a loop; it is
    // refused with 0.
    EXPECT_EQ(SetParent(top, child), 0u);  // no cycles
    SetParent(child, 0);
    EXPECT_EQ(GetTopLevel(child), child);
    TRect r;
    GetWindowRect(child, r);
    // The child was at 10,10 in a parent that starts at 100,0, which makes 110,10 on the screen.
    EXPECT_EQ(r, Bounds(110, 10, 20, 20));  // stays where it was on the screen
    UpdateAllWindows();
    // Now top-level, the child needs an image of its own, and the pixel below is read in its own
    // coordinates.
    ASSERT_NE(GetWindowImage(child), nullptr);
    EXPECT_EQ(Pixel(child, 5, 5), ColorToRGB(clRed));
}

}  // namespace
