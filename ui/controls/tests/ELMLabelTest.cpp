// Labels: single and multi-line captions, blinking on the fake clock, jump targets and a failing
// opener, the accelerator, glyph layout sizes, the bound label's owner message and the legacy
// "UseAsJump" property.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMBoundLabel.h"
#include "ui/controls/ELMGlyphLabel.h"
#include "ui/controls/ELMSimpleLabel.h"
#include "ui/foundation/ELMGlyph.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// A focusable windowed control that counts the bound-label messages it gets.
class TOwnerProbe : public TCustomControl {
public:
    explicit TOwnerProbe(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
    int LabelMessages = 0;
    // Counts the message and then passes it on, so the control still behaves as an ordinary one
    // and can take the focus.
    void WndProc(TMessage& Message) override {
        if (Message.Msg == ELM_BOUNDLABELCHANGED) ++LabelMessages;
        TCustomControl::WndProc(Message);
    }
};

}  // namespace

// Tests labels by what they draw. MakeLabel puts black text without smoothing on a white label and
// form, and InkRows turns the label's area of the window image into a string with one character
// per pixel row. A test can then ask whether there is ink at all, or cut the string to look below
// the first line.
class ELMLabel : public ELMTest {
protected:
    ELMLabel() {
        Form = new TForm(Application);
        Form->SetBounds(50, 50, 400, 300);
        Form->SetColor(clWhite);
        Form->Show();
        Application->ProcessMessages();
    }
    TELMSimpleLabel* MakeLabel(const char* caption) {
        auto* l = new TELMSimpleLabel(Form);
        l->SetParent(Form);
        l->GetFont()->SetColor(clBlack);
        l->GetFont()->SetQuality(fqNonAntialiased);  // ink pixels are exactly the font colour
        l->SetColor(clWhite);
        l->SetLeft(10);
        l->SetTop(10);
        l->SetCaption(caption);
        return l;
    }
    // The rows of the label that hold ink of Colour.
    std::string InkRows(TControl* c, TColor colour = clBlack) {
        // Painted and pumped before the capture, so that the image shows the settings just made
        // and not an earlier state.
        Form->Repaint();
        Application->ProcessMessages();
        TBitmap shot;
        EXPECT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
        // The image covers the whole window with its border and caption, while the label's
        // position counts from the client area. Going through screen coordinates and taking off
        // the window's corner gives the offset between the two.
        const TPoint origin = Form->ClientToScreen(TPoint{c->GetLeft(), c->GetTop()});
        const TRect window = Form->GetBoundsRect();
        std::string rows;
        for (int y = 0; y < c->GetHeight(); ++y) {
            bool ink = false;
            for (int x = 0; x < c->GetWidth(); ++x)
                ink |= shot.GetCanvas()->GetPixel(origin.X - window.Left + x, origin.Y - window.Top + y) == colour;
            // A row counts as ink when at least one pixel matches the colour exactly. A label five
            // rows high with text in its third and fourth gives "..XX.".
            rows += ink ? 'X' : '.';
        }
        return rows;
    }
    static bool HasInk(const std::string& rows) { return rows.find('X') != std::string::npos; }

    TForm* Form;
};

TEST_F(ELMLabel, AutoSizeAndSingleLineNeverWraps) {
    auto* l = MakeLabel("Short");
    // The height of one line is the measure for the rest of the test, both for the box and for
    // cutting the row string.
    const int32_t oneLine = l->GetHeight();
    EXPECT_GT(l->GetWidth(), 10);
    l->SetCaption("A much longer caption than before");
    EXPECT_GT(l->GetWidth(), 100);
    EXPECT_EQ(l->GetHeight(), oneLine);

    l->SetAutoSize(false);
    // Too narrow for the caption but four lines high, so wrapped text would have room to show. The
    // missing ink below the first line therefore comes from the single-line mode, not from a lack
    // of space.
    l->SetBounds(10, 10, 60, oneLine * 4);
    const std::string single = InkRows(l);
    EXPECT_TRUE(HasInk(single));
    EXPECT_FALSE(HasInk(single.substr(oneLine)));  // nothing below the first line
    l->SetMultiLine(true);
    EXPECT_TRUE(HasInk(InkRows(l).substr(oneLine)));
}

TEST_F(ELMLabel, BlinksOnTheClockAndHidesWithoutTwinkleColor) {
    auto* l = MakeLabel("Blink");
    // Shown for 300 and hidden for 100, and each Run below goes just past or stays short of a
    // change: 310 ends the shown phase, 110 the hidden one. Then 200 is still within 300, and 110
    // more makes 310.
    l->SetTwinkleVisible(300);
    l->SetTwinkleInVisible(100);
    l->SetTwinkle(true);
    EXPECT_TRUE(HasInk(InkRows(l)));
    Run(310);
    EXPECT_FALSE(l->GetTwinkleShown());
    EXPECT_FALSE(HasInk(InkRows(l)));  // default TwinkleColor: nothing drawn
    // The clock has not moved, so this is still the hidden phase: with a colour set, it draws the
    // text in that colour instead of leaving it out.
    l->SetTwinkleColor(clRed);
    EXPECT_TRUE(HasInk(InkRows(l, clRed)));
    Run(110);  // the hidden phase lasts TwinkleInVisible
    EXPECT_TRUE(l->GetTwinkleShown());
    Run(200);
    EXPECT_TRUE(l->GetTwinkleShown());  // the shown phase lasts TwinkleVisible
    Run(110);
    EXPECT_FALSE(l->GetTwinkleShown());
    // Stopped in the middle of a hidden phase, the label must come back at once, or it would stay
    // out of sight with no timer to show it again.
    l->SetTwinkle(false);
    EXPECT_TRUE(l->GetTwinkleShown());
    EXPECT_TRUE(HasInk(InkRows(l)));
}

TEST_F(ELMLabel, JumpTargets) {
    struct Case {
        TELMJumpModes mode;
        const char* jump;
        const char* caption;
        const char* target;
    };
    // A filled jump text wins over the caption and loses its outer blanks. With an empty one the
    // caption is used, and in internet mode a mail address gets "mailto:" in front. Application
    // mode adds nothing, and the last two modes give no target.
    const Case cases[] = {
        {jmInternet, "", "me@example.org", "mailto:me@example.org"},
        {jmInternet, "", "www.example.org", "www.example.org"},
        {jmInternet, "  https://example.org  ", "me@example.org", "https://example.org"},
        {jmApplication, "", "me@example.org", "me@example.org"},
        {jmNone, "x", "y", ""},
        {jmCustom, "x", "y", ""},
    };
    auto* l = MakeLabel("");
    for (const Case& c : cases) {
        // One label serves all the cases, so mode, jump text and caption are each set anew in
        // every round.
        l->SetJumpMode(c.mode);
        l->SetJump(c.jump);
        l->SetCaption(c.caption);
        EXPECT_EQ(l->JumpTarget(), c.target) << c.caption;
    }
}

TEST_F(ELMLabel, JumpLabelColoursCursorAndAFailingOpener) {
    auto* l = MakeLabel("Help");
    l->SetJumpMode(jmInternet);
    EXPECT_EQ(l->GetCursor(), crHandPoint);
    EXPECT_TRUE(l->GetFont()->GetStyle().Contains(fsUnderline));
    EXPECT_EQ(l->GetFont()->GetColor(), clBlue);
    const TPoint p = l->ClientToScreen(TPoint{2, 2});
    InjectMouseButton(p, ibLeft, true);
    Application->ProcessMessages();
    // Pressing alone changes the colour and counts the click; the jump waits for the release,
    // which is why the opener can be set between the two.
    EXPECT_EQ(l->GetFont()->GetColor(), clPurple);
    EXPECT_EQ(l->GetClickCount(), 1);

    SetShellOpenProgram("/nonexistent/opener");
    InjectMouseButton(p, ibLeft, false);
    // Pumped before the opener is changed again, so that the release is handled while the failing
    // program is still set.
    Application->ProcessMessages();
    SetShellOpenProgram("");
    // The opener could not start: the label stops being a jump label.
    EXPECT_EQ(l->GetJumpMode(), jmNone);
    EXPECT_EQ(l->GetCursor(), crDefault);
    EXPECT_FALSE(l->GetFont()->GetStyle().Contains(fsUnderline));
    // Leaving jump mode brings back the colour that MakeLabel gave the font, not the blue or
    // purple of the jump states.
    EXPECT_EQ(l->GetFont()->GetColor(), clBlack);
}

TEST_F(ELMLabel, AcceleratorFocusesTheFocusControl) {
    auto* target = new TOwnerProbe(Form);
    target->SetParent(Form);
    target->SetBounds(10, 100, 80, 20);
    auto* l = MakeLabel("&Name");
    l->SetFocusControl(target);
    // The result tells whether the label took the character: 0 leaves it for other controls, 1
    // means it matched the letter after the ampersand and moved the focus. The match ignores case,
    // as 'n' fits "&Name".
    EXPECT_EQ(l->Perform(CM_DIALOGCHAR, 'x'), 0);
    EXPECT_FALSE(target->Focused());
    EXPECT_EQ(l->Perform(CM_DIALOGCHAR, 'n'), 1);
    EXPECT_TRUE(target->Focused());
    l->SetShowAccelChar(false);
    EXPECT_EQ(l->Perform(CM_DIALOGCHAR, 'n'), 0);
    // The label holds a plain pointer to the control, so it has to forget it when the control is
    // freed.
    delete target;
    EXPECT_EQ(l->GetFocusControl(), nullptr);
}

TEST_F(ELMLabel, GlyphLayoutAddsTheImageAndSpacing) {
    auto list = std::make_unique<TELMImageList>(nullptr);
    TBitmap image;
    image.SetSize(16, 16);
    list->AddList(16, 16, false)->Add(&image);
    // The same caption without an image is the measure, so the cases hold differences and do not
    // depend on the font's size.
    auto* plain = new TELMGlyphLabel(Form);
    plain->SetParent(Form);
    plain->SetCaption("Glyph");
    struct Case {
        TELMTextArrange arrange;
        int32_t extraWidth, extraHeight;
    };
    // The image side of 16 and the spacing of 2 add up to 18. Text above or below the image adds
    // that to the height, text beside it to the width.
    for (const Case& c : {Case{taTop, 0, 18}, Case{taBottomLeft, 0, 18}, Case{taLeft, 18, 0}}) {
        auto* l = new TELMGlyphLabel(Form);
        l->SetParent(Form);
        l->GetLayout()->SetAlignText2Glyph(c.arrange);
        l->GetLayout()->SetSpacing(2);
        l->SetImageList(list.get());
        l->SetCaption("Glyph");
        EXPECT_EQ(l->GetHeight() - plain->GetHeight(), c.extraHeight) << int(c.arrange);
        EXPECT_EQ(l->GetWidth() - plain->GetWidth(), c.extraWidth) << int(c.arrange);
        delete l;
    }
    EXPECT_TRUE(plain->GetTransparent());
}

TEST_F(ELMLabel, BoundLabelTellsItsOwner) {
    auto* owner = new TOwnerProbe(Form);
    // The name has to be set before the bound label is made, since the label takes its first
    // caption from it.
    owner->SetName("Edit1");
    owner->SetParent(Form);
    owner->HandleNeeded();
    auto* l = new TELMBoundLabel(owner);
    EXPECT_EQ(l->GetName(), "SubLabel");
    EXPECT_EQ(l->GetCaption(), "Edit1");
    EXPECT_EQ(l->GetAlignment(), agCenterLeft);
    EXPECT_TRUE(l->GetComponentStyle().Contains(csSubComponent));
    l->SetParent(Form);
    // Setting up may already have sent messages, so the count starts again here.
    owner->LabelMessages = 0;
    l->SetCaption("A longer caption");  // grown by AutoSize: the owner places it again
    EXPECT_EQ(owner->LabelMessages, 1);
    l->SetAutoSize(false);
    // With AutoSize off this is a plain resize, and it is reported just as the growth by caption
    // was.
    l->SetWidth(l->GetWidth() + 20);
    EXPECT_EQ(owner->LabelMessages, 2);
    l->SetLeft(l->GetLeft() + 5);  // a move alone is not news
    EXPECT_EQ(owner->LabelMessages, 2);
}

TEST_F(ELMLabel, LegacyUseAsJumpBecomesInternetMode) {
    TMemoryStream stream;
    {
        TWriter writer(stream);
        writer.WritePropName("UseAsJump");
        writer.WriteBoolean(true);
        // The end mark stops ReadProperties after the single property. The writer then goes out of
        // scope before the stream is rewound, so anything it still buffers is written first.
        writer.WriteListEnd();
    }
    stream.SetPosition(0);
    auto* l = MakeLabel("www.example.org");
    // Read under the loading state and finished with Loaded, as a stored form's components are, so
    // the old property takes the same path as in a real form.
    l->SetLoading(true);
    TReader reader(stream);
    reader.ReadProperties(l);
    l->SetLoading(false);
    l->Loaded();
    EXPECT_EQ(l->GetJumpMode(), jmInternet);
}
