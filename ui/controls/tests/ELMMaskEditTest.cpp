// Mask edit: radix integers, floats, currency, dates, times and templates, typed and pasted, read
// as values and checked on exit.
#include <gtest/gtest.h>

#include "platform/gui/Clipboard.h"
#include "platform/rtl/DateUtils.h"
#include "ui/controls/ELMMaskEdit.h"
#include "ui/controls/tests/ELMEditFixture.h"
#include "ui/foundation/ELMDateFormat.h"

namespace {

// Drives one mask edit through injected typing, key presses and pastes, then reads back its text,
// caret, selection and typed values. The fixture focuses E at the start and keeps a second, plain
// text field to move the focus to, because range, date and template checks run when E loses the
// focus. In the expected strings a bar marks the caret and brackets mark the selection, with
// positions counted from 1. A test usually sets the input type first, since it decides which
// characters are accepted and which value getter may be called.
class ELMMaskEdit : public ELMEditTest {
protected:
    ELMMaskEdit() {
        E = Add<TELMCustomMaskEdit>(10, 10);
        Other = Add<TELMCustomMaskEdit>(10, 60);
        // A text field puts no number or date demands on its content, so it can take the focus
        // without a check of its own getting in the way.
        Other->SetInputType(itText);
        E->SetOnValidationError([this](TObject*) { ++Errors; });
        Focus(E);
    }
    // Moves the focus away and then handles the waiting messages, so callers look at the state
    // after the exit check, including a focus that was sent back to E.
    void Leave() {
        Focus(Other);
        Application->ProcessMessages();
    }
    TELMCustomMaskEdit* E;
    TELMCustomMaskEdit* Other;
    int Errors = 0;
};

}  // namespace

TEST_F(ELMMaskEdit, RadixDigitsAndTheMinusSign) {
    E->SetInputType(itSignedInt);
    E->SetRadix(16);
    Type("g1fG-");  // g and G are no hexadecimal digits, "-" comes too late
    EXPECT_EQ(Show(E), "1f|");
    // Position 1 is before the first character, the one place a sign may go. The second "-" lands
    // behind the first and the third would precede an existing sign, so both are dropped.
    E->SetCaretPos(1);
    Type("-");
    Type("-");
    E->SetCaretPos(1);
    Type("-");
    EXPECT_EQ(E->GetText(), "-1f");
    EXPECT_EQ(E->GetIntValue(), -31);

    // Replacing a selection that starts the text may bring a new sign.
    E->Select(1, 2);
    // The selection covers "-1", so the old sign goes away with it and the new one is legal: "-1f"
    // becomes "-f".
    Type("-");
    EXPECT_EQ(E->GetText(), "-f");

    E->SetInputType(itUnsignedInt);
    E->SetText("");
    // The radix of 16 outlives the change of input type, so "a" is still a digit while the sign is
    // refused.
    Type("-a");
    EXPECT_EQ(E->GetText(), "a");
}

TEST_F(ELMMaskEdit, RefusedPasteKeepsTextAndSelection) {
    struct Case {
        TELMInputType type;
        const char* text;
        int32_t start, length;
        const char* paste;
        const char* after;
    } cases[] = {
        {itSignedInt, "123", 2, 1, "x", "1[2]3"},  {itSignedInt, "-12", 2, 1, "-5", "-[1]2"},
        {itSignedInt, "123", 2, 1, "-5", "1[2]3"}, {itSignedInt, "123", 1, 1, "-5", "-5|23"},
        {itUnsignedInt, "12", 1, 1, "-", "[1]2"},  {itFloat, "1.5", 1, 1, "2.", "[1].5"},
        {itFloat, "1.5", 1, 1, "2", "2|.5"},       {itTemplate, "12_", 3, 1, "a", "12[_]"},
    };
    // A paste is judged by the text it would produce and is taken whole or not at all. Pasting
    // "-5" over the 1 of "-12" would give "--52" and is refused; over the 1 of "123" it gives
    // "-523".
    for (const Case& c : cases) {
        E->SetInputType(c.type);
        E->SetTemplate("000");
        E->SetText(c.text);
        E->Select(c.start, c.length);
        Clipboard()->SetAsText(c.paste);
        E->Perform(WM_PASTE);
        EXPECT_EQ(Show(E), c.after) << c.text << " + " << c.paste;
    }
}

TEST_F(ELMMaskEdit, RadixConversions) {
    EXPECT_EQ(TELMCustomMaskEdit::RadixToInt("-1F", 16), -31);
    EXPECT_EQ(TELMCustomMaskEdit::RadixToInt("7FFFFFFFFFFFFFFF", 16), INT64_MAX);
    EXPECT_EQ(TELMCustomMaskEdit::RadixToInt("-8000000000000000", 16), INT64_MIN);
    // Leading zeros must not count towards the 64-bit limit: the significant digits are just 101,
    // which is 5.
    EXPECT_EQ(
        TELMCustomMaskEdit::RadixToInt("0000000000000000000000000000000000000000000000000000000000000000000101", 2), 5);
    EXPECT_EQ(TELMCustomMaskEdit::RadixToInt("zz", 36), 35 * 36 + 35);
    // Past 64 bits every radix refuses instead of wrapping.
    for (auto [text, radix] :
         {std::pair{"8000000000000000", 16}, std::pair{"10000000000000000", 16}, std::pair{"-8000000000000001", 16},
          std::pair{"99999999999999999999", 10}, std::pair{"1y2p0ij32e8e8", 36}}) {
        // The values sit just past the limits: 1y2p0ij32e8e8 is 2^63 in base 36, one more than
        // INT64_MAX, and hexadecimal 1 with sixteen zeros is 2^64, which would wrap to 0.
        EXPECT_THROW(TELMCustomMaskEdit::RadixToInt(text, static_cast<uint8_t>(radix)), EConvertError) << text;
    }
    EXPECT_EQ(TELMCustomMaskEdit::IntToRadix(-31, 16), "-1F");
    // The sign plus 64 binary digits, a one and 63 zeros.
    EXPECT_EQ(TELMCustomMaskEdit::IntToRadix(INT64_MIN, 2).size(), 65u);

    // Fraction digits weigh by powers of the radix: hexadecimal 1.8 is 1 + 8/16, binary 10.01 is 2
    // + 1/4. "-.5" and "-0.25" have a zero integer part, so the sign must be kept apart from it.
    struct FloatCase {
        const char* text;
        uint8_t radix;
        double value;
    } floats[] = {{"1.8", 16, 1.5}, {"-.5", 10, -0.5}, {"-0.25", 10, -0.25}, {"-1.5", 10, -1.5},
                  {"", 10, 0},      {"-", 10, 0},      {"10.01", 2, 2.25}};
    for (const FloatCase& c : floats)
        EXPECT_DOUBLE_EQ(TELMCustomMaskEdit::RadixToFloat(c.text, c.radix, '.'), c.value) << c.text;
    EXPECT_EQ(TELMCustomMaskEdit::FloatToRadix(-2.25, 2, 2, '.'), "-10.01");
}

TEST_F(ELMMaskEdit, ReadingTheWrongTypeRaises) {
    E->SetInputType(itFloat);
    E->SetText("1.5");
    EXPECT_DOUBLE_EQ(E->GetFloatValue(), 1.5);
    struct Case {
        TELMInputType type;
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {itFloat, [&] { E->GetIntValue(); }, "No integer entered"},
        {itSignedInt, [&] { E->GetFloatValue(); }, "No float entered"},
        {itTime, [&] { E->GetDateValue(); }, "No date entered"},
        {itDate, [&] { E->GetTimeValue(); }, "No time entered"},
    };
    // Changing the type leaves the text alone, so the getter must raise because of the type, even
    // though "1.5" would read well as a float.
    for (const Case& c : cases) {
        E->SetInputType(c.type);
        try {
            c.read();
            ADD_FAILURE() << c.message;
        } catch (const EELMWrongDataType& e) {
            EXPECT_EQ(e.GetMessage(), c.message);
        }
    }
    EXPECT_EQ(E->GetText(), "1.5");
}

TEST_F(ELMMaskEdit, TemplateRefocusesOnAMissingRequiredPosition) {
    E->SetInputType(itTemplate);
    E->SetTemplate("000!0");
    E->SetText(E->EmptyTemplateText());
    // The "!" takes up no position, so five template characters give four blanks.
    EXPECT_EQ(E->GetText(), "____");
    E->SetCaretPos(1);
    Type("12x3");
    EXPECT_EQ(Show(E), "123|_");
    Leave();
    EXPECT_TRUE(E->Focused());
    EXPECT_EQ(Show(E), "123[_]");

    // The digit replaces the selected blank, which completes the text and lets the next exit
    // succeed.
    Type("4");
    Type("5");  // the text is full
    EXPECT_EQ(E->GetText(), "1234");
    Leave();
    EXPECT_TRUE(Other->Focused());
}

TEST_F(ELMMaskEdit, TemplateLiteralsAndDeletion) {
    E->SetInputType(itTemplate);
    // The template is 00\-00: the backslash makes the hyphen a literal, which typing steps over
    // and deletion leaves standing.
    E->SetTemplate("00\\-00");
    E->SetText(E->EmptyTemplateText());
    E->SetCaretPos(1);
    Type("1234");
    EXPECT_EQ(Show(E), "12-34|");
    Press(VK_BACK);
    EXPECT_EQ(Show(E), "12-3|_");
    E->SetCaretPos(1);
    Press(VK_DELETE);
    EXPECT_EQ(Show(E), "|_2-3_");
    // The selection spans "2-3". Both digits turn back into blanks, the hyphen stays and the text
    // keeps its length.
    E->Select(2, 3);
    Press(VK_BACK);
    EXPECT_EQ(Show(E), "_|_-__");
}

TEST_F(ELMMaskEdit, DatesOnExitAndStepping) {
    E->SetInputType(itDate);
    E->SetText("32/01/2026");
    Leave();
    EXPECT_EQ(Errors, 1);
    EXPECT_TRUE(E->Focused());

    struct Case {
        const char* text;
        int32_t caret;
        uint16_t key;
        const char* after;
        int errors;
    } cases[] = {
        {"31/01/2026", 5, VK_UP, "31/[01]/2026", 1},     // no 31 February: unchanged
        {"15/12/2026", 5, VK_UP, "15/[01]/2026", 0},     // the month wraps, the year stays
        {"01/01/2026", 5, VK_DOWN, "01/[12]/2026", 0},   //
        {"31/12/2026", 1, VK_UP, "[01]/01/2027", 0},     // a day crosses month and year
        {"29/02/2024", 8, VK_UP, "29/02/[2024]", 1},     // 2025 has no 29 February
        {"07/03/2026", 1, VK_RIGHT, "07/[03]/2026", 0},  //
        {"07/03/2026", 9, VK_LEFT, "07/[03]/2026", 0},   //
        {"07/03/2026", 2, VK_BACK, "0|7/03/2026", 0},    // deleting does nothing in a date
    };
    // The caret picks the part to step: 5 lies in the month, 8 in the year. A step to an
    // impossible date counts one error and leaves the text as it was.
    for (const Case& c : cases) {
        Errors = 0;
        E->SetText(c.text);
        E->SetCaretPos(c.caret);
        Press(c.key);
        EXPECT_EQ(Show(E), c.after) << c.text;
        EXPECT_EQ(Errors, c.errors) << c.text;
    }
    // A valid short date is accepted on exit and rewritten with two-digit day and month and a
    // four-digit year.
    E->SetText("7/3/26");
    Leave();
    EXPECT_EQ(E->GetText(), "07/03/2026");
}

TEST_F(ELMMaskEdit, FormattedNumbersFollowTyping) {
    E->SetInputType(itThousands);
    Type("1234");
    EXPECT_EQ(Show(E), "1,234|.0");
    // The typed point moves over the one already shown, 5 replaces the 0, and 6 is dropped, not
    // rounded in, as there is one decimal.
    Type(".56");
    EXPECT_EQ(E->GetText(), "1,234.5");
    EXPECT_DOUBLE_EQ(E->GetFloatValue(), 1234.5);

    E->SetInputType(itCurrency);
    E->SetText("");
    Type("12");
    // The literal is split because a hex escape takes in all hex digits that follow; unsplit, the
    // 12 would become part of the escape.
    EXPECT_EQ(E->GetText(),
              "\xA3"
              "12.00");
    TELMCurrencySettings* c = E->GetCurrencySettings();
    // Currency values are integers in ten-thousandths: -12345678 is -1234.5678, shown rounded to
    // two decimals. Parentheses around an amount read as a minus sign.
    EXPECT_EQ(c->ValueToText(-12345678),
              "-\xA3"
              "1,234.57");
    EXPECT_EQ(c->TextToValue("(\xA3"
                             "1,234.50)"),
              -12345000);
}

TEST_F(ELMMaskEdit, RangeCheckClampsOnExit) {
    E->SetInputType(itSignedInt);
    E->SetRangeCheck(true);
    E->SetMinValue(-5);
    E->SetMaxValue(50);
    double seen = 0;
    // The handler gets the entered 77 by reference, before clamping. It leaves the value
    // unchanged, so the maximum of 50 is what ends up in the text.
    E->SetOnRange([&](TObject*, double& v, double, double) { seen = v; });
    Type("77");
    Leave();
    EXPECT_EQ(E->GetText(), "50");
    EXPECT_EQ(seen, 77);
}
