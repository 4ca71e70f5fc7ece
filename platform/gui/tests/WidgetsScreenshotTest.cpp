/*
 * Builds one form with a menu bar, a tool bar, a status bar and a page control whose first page is
 * filled with controls, then shows it and captures it as a bitmap. The shot is saved as a PNG for
 * a person to look at, and the code then checks it by region. BoundsIn finds where a control
 * stands in the form's client area, and DarkPixelsIn counts dark pixels in that rectangle of the
 * shot. Everything has to be placed and filled before ShowForm, because the capture that follows
 * is the sole source of the pixel checks.
 */
#include <cstdio>

#include "platform/gui/Bars.h"
#include "platform/gui/ButtonControls.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/ComboBox.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/FileListBox.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Menus.h"
#include "platform/gui/PageControl.h"
#include "platform/gui/PictureControls.h"
#include "platform/gui/ScrollBars.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/tests/WidgetsFixture.h"
#include "platform/rtl/DateUtils.h"

namespace {

using ScreenshotTest = WidgetsTest;

// The form goes to the constructor as owner, while the parent may be a container inside it, so
// bounds are relative to that container. An empty caption is skipped, which leaves the control
// with whatever caption it gave itself.
template <class T>
T* Place(TForm* form, TWinControl* parent, TRect bounds, const AnsiString& caption = AnsiString()) {
    auto* c = new T(form);
    c->SetParent(parent);
    c->SetBoundsRect(bounds);
    if (!caption.empty()) c->SetCaption(caption);
    return c;
}

// A pixel is dark when its three channels add up to less than 200: navy (128) counts, pure red
// (255) does not. The sum makes the channel order irrelevant. Right and Bottom are exclusive, so
// an empty rectangle gives 0.
int DarkPixelsIn(const TBitmap& image, TRect r) {
    int dark = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x) {
            uint32_t p = image.PixelAt(x, y);
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 200) ++dark;
        }
    return dark;
}

// Going through screen coordinates makes this work at any nesting depth, such as a control on a
// tab page. The position is that of the client origin, the size is the full width and height.
TRect BoundsIn(TControl* c, TForm* form) {
    TPoint p = form->ScreenToClient(c->ClientToScreen(TPoint{0, 0}));
    return Bounds(p.X, p.Y, c->GetWidth(), c->GetHeight());
}

TEST_F(ScreenshotTest, AFormHoldingEveryWidgetDrawsEachOfThem) {
    Form->SetBounds(20, 20, 640, 480);
    Form->SetCaption("Widgets");
    auto* menu = new TMainMenu(Form);
    for (const char* caption : {"&File", "&Page", "&Zoom"}) {
        auto* item = new TMenuItem(Form);
        item->SetCaption(caption);
        menu->GetItems()->Add(item);
    }
    menu->AttachTo(Form);

    auto* images = new TImageList(Form);
    // Three 16 pixel cells side by side: a navy square, a green cross made of two bars, and a
    // maroon bar. Fuchsia fills the rest and is the mask colour given to AddMasked, so the buttons
    // below can use image indexes 0 to 2.
    TBitmap strip(48, 16);
    TCanvas* sc = strip.GetCanvas();
    sc->FillSolid(TRect{0, 0, 48, 16}, clFuchsia);
    sc->FillSolid(TRect{2, 2, 14, 14}, clNavy);
    sc->FillSolid(TRect{18, 6, 30, 10}, clGreen);
    sc->FillSolid(TRect{22, 2, 26, 14}, clGreen);
    sc->FillSolid(TRect{34, 6, 46, 10}, clMaroon);
    images->AddMasked(&strip, clFuchsia);
    auto* tools = new TToolBar(Form);
    tools->SetParent(Form);
    tools->SetImages(images);
    for (int i = 0; i < 3; ++i) {
        // The tool bar's children are all given position 0,0, which leaves it to the tool bar to
        // line them up.
        auto* b = Place<TToolButton>(Form, tools, Bounds(0, 0, 23, 22));
        b->SetImageIndex(i);
        // One disabled button brings that way of drawing into the picture as well.
        if (i == 2) b->SetEnabled(false);
    }
    Place<TToolButton>(Form, tools, Bounds(0, 0, 8, 22))->SetStyle(tbsDivider);
    Place<TLabel>(Form, tools, Bounds(0, 0, 32, 16), "Page");
    Place<TEdit>(Form, tools, Bounds(0, 0, 40, 21))->SetText("1");

    auto* status = new TStatusBar(Form);
    status->SetParent(Form);
    status->AddPanel()->SetWidth(150);
    status->GetPanel(0)->SetText("Page 1 of 3");
    status->AddPanel()->SetText("Zoom 100%");

    auto* pages = new TPageControl(Form);
    pages->SetParent(Form);
    // Takes the area that the bars leave free.
    pages->SetAlign(alClient);
    auto* first = new TTabSheet(Form);
    first->SetPageControl(pages);
    first->SetCaption("Controls");
    auto* second = new TTabSheet(Form);
    second->SetPageControl(pages);
    second->SetCaption("Topic List");
    auto* hidden = new TTabSheet(Form);
    hidden->SetPageControl(pages);
    hidden->SetCaption("Hidden");
    // The page stays in the page control and loses just its tab; the last check of the test relies
    // on this.
    hidden->SetTabVisible(false);

    Place<TLabel>(Form, first, Bounds(8, 8, 80, 16), "&Topic:");
    auto* combo = Place<TComboBox>(Form, first, Bounds(90, 4, 150, 21));
    for (const char* s : {"Autumn", "Minibeasts", "Space"}) combo->GetItems()->Add(s);
    // Index 1 is "Minibeasts", so the combo has text to draw in its edit part.
    combo->SetItemIndex(1);
    auto* listCombo = Place<TComboBox>(Form, first, Bounds(250, 4, 130, 21));
    listCombo->SetStyle(csDropDownList);
    listCombo->GetItems()->Add("PDF");
    listCombo->SetItemIndex(0);
    auto* list = Place<TListBox>(Form, first, Bounds(8, 34, 150, 90));
    for (const char* s : {"Communication", "Creative Development", "Mathematical Development", "Physical Development",
                          "Knowledge and Understanding", "Personal, Social and Emotional"})
        list->GetItems()->Add(s);
    list->SetItemIndex(2);
    auto* group = Place<TGroupBox>(Form, first, Bounds(170, 32, 150, 92), "Print Range");
    // The bounds of the group's children count from the group, not from the page.
    Place<TRadioButton>(Form, group, Bounds(10, 20, 120, 17), "&All")->SetChecked(true);
    Place<TRadioButton>(Form, group, Bounds(10, 42, 120, 17), "&Pages");
    Place<TCheckBox>(Form, group, Bounds(10, 64, 120, 17), "C&ollate")->SetChecked(true);
    auto* picker = Place<TDateTimePicker>(Form, first, Bounds(330, 34, 180, 21));
    picker->SetDateFormat(dfLong);
    picker->SetDate(EncodeDate(2026, 9, 14));
    auto* calendar = Place<TMonthCalendar>(Form, first, Bounds(330, 62, 200, 150));
    calendar->SetDate(EncodeDate(2026, 9, 14));
    // The 200 by 150 given above is provisional: the control reports the size it needs, and the
    // top left corner stays at 330,62.
    calendar->SetBounds(330, 62, calendar->PreferredSize().cx, calendar->PreferredSize().cy);
    auto* progress = Place<TProgressBar>(Form, first, Bounds(8, 132, 150, 16));
    // Any clearly non-zero position fills the left end of the bar, where a pixel is compared with
    // the highlight colour later.
    progress->SetPosition(60);
    Place<TScrollBar>(Form, first, Bounds(170, 132, 150, kScrollBarSize))->SetPosition(30);
    Place<TBevel>(Form, first, Bounds(8, 156, 312, 2))->SetShape(bsTopLine);
    auto* image = Place<TImage>(Form, first, Bounds(8, 166, 64, 64));
    image->GetImageCanvas()->FillSolid(TRect{0, 0, 64, 64}, clYellow);
    image->GetImageCanvas()->FillSolid(TRect{16, 16, 48, 48}, clRed);
    // The squares were drawn straight onto the image's canvas, so the control is told afterwards
    // that its picture is different.
    image->PictureChanged();
    auto* box = Place<TScrollBox>(Form, first, Bounds(80, 166, 160, 80));
    // The panel is 200 high in a box of 80, so there is something to scroll.
    Place<TPanel>(Form, box, Bounds(0, 0, 140, 200), "Scrolled panel")->SetColor(clSkyBlue);
    auto* files = Place<TFileListBox>(Form, first, Bounds(250, 230, 120, 60));
    // What the root directory lists depends on the machine; the list box is in the picture but has
    // no entry in the checks table.
    files->SetDirectory("/");
    auto* ok = Place<TButton>(Form, first, Bounds(420, 300, 75, 25), "OK");
    ok->SetDefault(true);
    ShowForm();

    TBitmap shot;
    // An assertion, not an expectation, since nothing below means anything without a captured
    // image.
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
    AnsiString file = ::testing::TempDir() + "kelbor_gui_widgets.png";
    shot.SaveToPNGFile(file);
    std::printf("widgets screenshot: %s\n", file.c_str());

    // Each widget drew something of its own where it stands.
    struct Check {
        TControl* control;
        // A floor rather than an exact count, so small differences in text drawing do not matter.
        // It goes with the amount of text and lines: 100 for a calendar full of digits, 5 for a
        // button that says "OK".
        int minDark;
    } checks[] = {{menu->GetBar(), 20}, {tools, 30},  {status, 30},    {combo, 20}, {listCombo, 10}, {list, 60},
                  {group, 40},          {picker, 40}, {calendar, 100}, {box, 10},   {ok, 5}};
    for (const Check& c : checks)
        EXPECT_GE(DarkPixelsIn(shot, BoundsIn(c.control, Form)), c.minDark) << c.control->ClassName();
    TRect img = BoundsIn(image, Form);
    // The red square covers 16 to 48 of the 64 pixel image, so 32,32 lies well inside it.
    TColorRef center = shot.PixelAt(img.Left + 32, img.Top + 32);
    EXPECT_EQ(center & 0xFFFFFF, 0xFF0000u);  // red, as 0x00RRGGBB
    TRect bar = BoundsIn(progress, Form);
    // The bitmap holds red in the high byte and ColorToRGB gives it in the low byte, so red and
    // blue are swapped here and green stays: 0x123456 becomes 0x563412.
    EXPECT_EQ(shot.PixelAt(bar.Left + 4, bar.Top + 8) & 0xFFFFFF, ((ColorToRGB(clHighlight) & 0xFF) << 16) |
                                                                      (ColorToRGB(clHighlight) & 0xFF00) |
                                                                      ((ColorToRGB(clHighlight) >> 16) & 0xFF));
    // The hidden page has no tab.
    EXPECT_EQ(pages->TabRect(hidden).Width(), 0);
}

}  // namespace
