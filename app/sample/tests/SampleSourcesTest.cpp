// Reading the sample sources: how fields become stored texts, and every rule a source can break.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/sample/SampleSources.h"

namespace {

// One activity's source lines; `extra` lines are added after the required ones.
std::string Activity(const std::string& name, const std::string& area, const std::string& extra = "",
                     const std::string& intention = "To look closely.") {
    // With no extra text this is exactly ten lines, counting the closing blank one. "Area" is the
    // second line, "Learning Intention" the fifth, and extra text begins on the tenth. The
    // expected line numbers below depend on this layout, so a line added here shifts them.
    return "Activity: " + name + "\nArea: " + area +
           "\nArea of Provision: Garden\nAspect: Exploring\nLearning Intention: " + intention +
           "\n"
           "Resources:\n  - hand lenses\nWhat To Do:\n  Look.\n" +
           extra + "\n";
}

// A topic source meeting every rule: two activities in each area, named "<area> one" and "<area> two".
std::string ValidTopic(const std::string& name = "Minibeasts") {
    std::string text = "# a comment\nTopic: " + name + "\n\n";
    for (const char* area : AreaCodes)
        text += Activity(std::string(area) + " one", area) + Activity(std::string(area) + " two", area);
    return text;
}

// Parses text straight from memory; "t.txt" is only the label that errors carry. The parser
// appends to the list instead of throwing, so an empty result means the text was accepted.
std::vector<TSourceError> ErrorsOf(const std::string& text) {
    std::vector<TSourceError> errors;
    ParseTopicSource(text, "t.txt", errors);
    return errors;
}

}  // namespace

// Adds one activity to a valid topic to show the folding rules. Continuation lines join with a
// space, each "- " item starts a new line, and a blank line between paragraphs becomes an empty
// line, with CR LF as the line break. Trailing blank lines are dropped.
TEST(SampleSourcesTest, FieldsBecomeStoredTexts) {
    const std::string text =
        ValidTopic() +
        "Activity: Caf\xC3\xA9 role play\n"
        "Area: CD\n"
        "Area of Provision: Home corner\n"
        "Aspect: Imaginative play\n"
        "Learning Intention: To take on a role\n"
        "  and keep it going.\n"
        "Resources:\n"
        "  - menus\n"
        "  - cups and saucers for\n"
        "    four children\n"
        "What To Do:\n"
        "  Set up the caf\xC3\xA9 with the children.\n"
        "  Let them choose roles.\n"
        "\n"
        "  Join in as a customer.\n"
        "\n"
        "EL1: Key questions and words\n"
        "  What would you like? \xE2\x80\x98Please\xE2\x80\x99 and \xE2\x80\x98thank you\xE2\x80\x99.\n"
        "EL2: Links with home\n"
        "\n";
    std::vector<TSourceError> errors;
    const TSampleTopic topic = ParseTopicSource(text, "t.txt", errors);
    ASSERT_TRUE(errors.empty()) << errors[0].Text();
    EXPECT_EQ(topic.Name, "Minibeasts");
    EXPECT_EQ(topic.Place.Line, 2);
    // Twelve activities come from ValidTopic, two in each of six areas, plus the one added here.
    ASSERT_EQ(topic.Activities.size(), 13u);
    const TSampleActivity& cafe = topic.Activities.back();
    // The source is UTF-8 and the stored text Windows-1252, so the two bytes C3 A9 become the
    // single byte E9. The curly quotes further down shrink from three bytes to one in the same
    // way, to 91 and 92.
    EXPECT_EQ(cafe.Fields[tcActivity], "Caf\xE9 role play");
    EXPECT_EQ(cafe.Fields[tcLearningIntention], "To take on a role and keep it going.");
    EXPECT_EQ(cafe.Fields[tcResources], "- menus\r\n- cups and saucers for four children");
    EXPECT_EQ(cafe.Fields[tcWhatToDo],
              "Set up the caf\xE9 with the children. Let them choose roles.\r\n\r\nJoin in as a customer.");
    // Text on the key's own line becomes the first stored line, and the indented text below it
    // starts a new one.
    EXPECT_EQ(cafe.Fields[tcEL1],
              "Key questions and words\r\nWhat would you like? \x91Please\x92 and \x91thank you\x92.");
    EXPECT_EQ(cafe.Fields[tcEL2], "Links with home");
    EXPECT_EQ(cafe.Fields[tcEL3], "");
}

TEST(SampleSourcesTest, EveryBrokenRuleIsRefusedWithItsLine) {
    struct TCase {
        const char* What;
        std::string Text;
        int Line;
        const char* Reason;
    };
    const std::string valid = ValidTopic();
    const int next = 2 + 1 + 12 * 10 + 1;  // the line of an activity added after the valid ones
    // One character over the limit of 60, so the case tests the boundary itself; the 256-character
    // intention does the same for 255.
    const std::string long61(61, 'a');
    // A fault in one field is expected on that field's line, while a missing field is reported on
    // the activity's first line and a thinly filled area on the topic's. Names from "ZZZ" onwards
    // are refused, in any case, because the list file's header record uses that name and must stay
    // last in the index.
    const TCase cases[] = {
        {"unknown area code", valid + Activity("Odd", "ART"), next + 1, "unknown area code \"ART\""},
        {"unknown key", valid + Activity("Odd", "MD", "Colour: red\n"), next + 9, "unknown key \"Colour\""},
        {"text longer than its column", valid + Activity(long61, "MD"), next,
         "\"Activity\" is 61 characters long, longer than its column (60)"},
        {"learning intention over 255", valid + Activity("Odd", "MD", "", std::string(256, 'x')), next + 4,
         "\"Learning Intention\" is 256 characters long, longer than its column (255)"},
        {"same name ignoring case", valid + Activity("md ONE", "MD"), next, "is already in this topic at line"},
        {"name at ZZZ", valid + Activity("ZZZ", "MD"), next, "sorts at or after \"ZZZ\""},
        {"name after ZZZ", valid + Activity("Zzzz", "MD"), next, "sorts at or after \"ZZZ\""},
        {"gap in the pages", valid + Activity("Odd", "MD", "EL1: Key words\nEL3: Links with home\n"), next + 10,
         "\"EL3\" is given but \"EL2\" is empty"},
        {"one activity in an area",
         "Topic: Sparse\n" + Activity("A", "CD") + Activity("B", "CD") + Activity("C", "CLL") + Activity("D", "CLL") +
             Activity("E", "MD") + Activity("F", "MD") + Activity("G", "PSED") + Activity("H", "PSED") +
             Activity("I", "PD") + Activity("J", "PD") + Activity("K", "KUW"),
         1, "has 1 activities in area KUW"},
        {"character outside Windows-1252", valid + Activity("Snow \xE2\x9D\x84", "MD"), next,
         "holds a character that Windows-1252 cannot store"},
        {"missing field", valid + "Activity: Bare\nArea: MD\n", next, "has no \"Area of Provision\""},
        {"key twice", valid + Activity("Odd", "MD", "Area: CD\n"), next + 9, "\"Area\" is given twice"},
        {"no topic line", Activity("Odd", "MD"), 1, "starts with \"Topic: <name>\""},
        {"topic name with a slash", ValidTopic("Bugs/Beetles"), 2, "letters, digits and spaces"},
        {"line without a key", valid + "Just some words\n", next, "expected \"Key: text\""},
    };
    for (const TCase& c : cases) {
        // Only the first error is compared, so a case may cause further ones without failing.
        const std::vector<TSourceError> errors = ErrorsOf(c.Text);
        ASSERT_FALSE(errors.empty()) << c.What;
        EXPECT_EQ(errors[0].Place.File, "t.txt") << c.What;
        EXPECT_EQ(errors[0].Place.Line, c.Line) << c.What << ": " << errors[0].Text();
        EXPECT_NE(errors[0].Reason.find(c.Reason), std::string::npos) << c.What << ": " << errors[0].Text();
    }
    // The unchanged topic must pass, otherwise the cases could be reporting a fault in the shared
    // text.
    EXPECT_TRUE(ErrorsOf(valid).empty());
}
