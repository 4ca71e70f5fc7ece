/*
 * Parses the text sources of the sample library into topics and a header, and checks them.
 * SplitFields cuts a text into keyed fields; TTopicReader and ParseHeaderSource turn the fields
 * into values, and CheckLibrary compares the topics with each other and with the header. Mistakes
 * in the sources go into one shared error list and parsing carries on, so that ReadSampleSources
 * can raise them together. Only a missing folder or an unreadable file stops the run at once.
 * Source text is UTF-8, while activity fields are stored as Windows-1252.
 */
#include "app/sample/SampleSources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "platform/os/CodePage.h"
#include "platform/os/Collation.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Indexed by the tc... constants, so the order must match them. The names serve both as database
// columns and as the keys accepted in a topic source; size 0 means a memo without a length limit.
const TTopicColumnInfo Columns[tcColumnCount] = {
    {"Activity", 60},
    {"Area", 20},
    {"Area of Provision", 60},
    {"Aspect", 60},
    {"Learning Intention", 255},
    {"Resources", 0},
    {"What To Do", 0},
    {"EL1", 0},
    {"EL2", 0},
    {"EL3", 0},
    {"EL4", 0},
    {"EL5", 0},
};

// The activity keys every activity must give; "EL1"-"EL5" are optional.
constexpr int RequiredColumns = tcWhatToDo + 1;

// The name every topic name and activity name must sort before: the Topic List header's "Activity".
constexpr const char* HeaderActivity = "ZZZ";

// One field of a source: a key line and the lines that continue it.
struct TRawField {
    // Compared exactly, including case: "activity" is an unknown key.
    std::string Key;
    TSourcePlace Place;
    std::string FirstLine;               // the text after "Key:" on the key line
    std::vector<std::string> Following;  // continuation lines without their indent; "" for a blank line
};

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Strips spaces and tabs only; a text of nothing else becomes empty.
std::string Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// Splits a source into its fields. Comment lines start with '#'; a line starting with a space or tab continues
// the field above; any other non-blank line is "Key: text".
std::vector<TRawField> SplitFields(std::string_view text, const std::string& file, std::vector<TSourceError>& errors) {
    // Lines that fit nowhere are reported and skipped, so the fields returned are usable even when
    // errors were added.
    std::vector<TRawField> fields;
    int lineNo = 0;
    size_t pos = 0;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline; `pos` then passes the end of the text and the loop
        // stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only a '#' in the first column makes a comment; an indented one is text. A comment
        // inside a field leaves no blank line behind, so it does not break a paragraph.
        if (!line.empty() && line[0] == '#') continue;
        if (IsBlank(line)) {
            // Blank lines are kept for JoinMemo, where they separate paragraphs; before the first
            // field they mean nothing and are dropped.
            if (!fields.empty()) fields.back().Following.emplace_back();
            continue;
        }
        if (line[0] == ' ' || line[0] == '\t') {
            if (fields.empty())
                errors.push_back({{file, lineNo}, "an indented line continues no field"});
            else
                fields.back().Following.push_back(Trim(line));
            continue;
        }
        // Only the first colon splits, so "Resources: Paint: red" gives the key "Resources" and
        // the text "Paint: red".
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            errors.push_back({{file, lineNo}, "expected \"Key: text\", found \"" + std::string(line) + "\""});
            continue;
        }
        fields.push_back({Trim(line.substr(0, colon)), {file, lineNo}, Trim(line.substr(colon + 1)), {}});
    }
    // Blank lines that merely separate one field from the next were added to the earlier one. They
    // must go, or JoinLine would refuse every one-line field followed by a blank line.
    for (TRawField& field : fields)
        while (!field.Following.empty() && field.Following.back().empty()) field.Following.pop_back();
    return fields;
}

// A one-line value: every line of the field joined by single spaces; a blank line inside is refused.
std::string JoinLine(const TRawField& field, std::vector<TSourceError>& errors) {
    // A blank line is reported at the field's key line, yet joining goes on, so the caller still
    // gets a value to check.
    std::string value = field.FirstLine;
    for (const std::string& line : field.Following) {
        if (line.empty()) {
            errors.push_back({field.Place, "\"" + field.Key + "\" is one paragraph: it may not hold a blank line"});
            continue;
        }
        // No space is added while the value is empty, which covers a key line with no text of its
        // own.
        value += (value.empty() ? "" : " ") + line;
    }
    return value;
}

// A memo value: the key line's text is a line of its own; following lines join into paragraphs, a blank line
// separates paragraphs and a line starting with "- " starts a new line. Lines end with CR LF.
std::string JoinMemo(const TRawField& field) {
    // Example: the key line text "Intro" followed by "a", "b", a blank line, "- c", "- d" and "e"
    // gives the lines "Intro", "a b", "", "- c" and "- d e".
    std::vector<std::string> lines;
    if (!field.FirstLine.empty()) lines.push_back(field.FirstLine);
    // Tells whether the next line may join the last one. It starts false so that the key line's
    // text stays alone.
    bool open = false;
    bool gap = false;
    for (const std::string& line : field.Following) {
        if (line.empty()) {
            // Blank lines ahead of any text add nothing, and several in a row set the same flag,
            // so they yield a single empty line.
            gap = !lines.empty();
            open = false;
            continue;
        }
        if (gap) lines.emplace_back();
        gap = false;
        if (open && line.rfind("- ", 0) != 0) {
            lines.back() += " " + line;
        } else {
            lines.push_back(line);
            open = true;
        }
    }
    std::string value;
    // CR LF goes between lines only; the value does not end with one.
    for (size_t i = 0; i < lines.size(); ++i) value += (i == 0 ? "" : "\r\n") + lines[i];
    return value;
}

// The Windows-1252 form of a UTF-8 text, or nothing when a character has none.
std::optional<AnsiString> ToCp1252(const std::string& utf8) {
    // Converts there and back: a character that Windows-1252 lacks does not survive the round
    // trip, so the texts differ.
    AnsiString text = Utf8ToCp1252(utf8);
    if (Cp1252ToUtf8(text) != utf8) return std::nullopt;
    return text;
}

// Any result other than "less than" counts as not before the header, so a failed comparison is
// reported too. The -1 has the header text measured up to its terminating null.
bool SortsBeforeHeader(const AnsiString& name) {
    return CompareStringA(LOCALE_USER_DEFAULT, SORT_STRINGSORT, name.c_str(), static_cast<int>(name.size()),
                          HeaderActivity, -1) == CSTR_LESS_THAN;
}

bool SameIgnoringCase(const AnsiString& a, const AnsiString& b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

int ColumnOfKey(const std::string& key) {
    for (int i = 0; i < tcColumnCount; ++i)
        if (key == Columns[i].Name) return i;
    return -1;
}

// Error texts are UTF-8, so a stored Windows-1252 value is converted back before it is quoted.
std::string Quoted(const AnsiString& cp1252) { return '"' + Cp1252ToUtf8(cp1252) + '"'; }

// With ASCII letters, digits and spaces only, the length in bytes equals the length in characters,
// and the name needs no conversion to Windows-1252.
bool ValidTopicName(const std::string& name) {
    if (name.empty() || name.size() > 60) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')) return false;
    return true;
}

// Reads one topic source in a single pass, keeping the state of the current activity in FGiven and
// FPlaces. An instance serves for one Read only, because the topic is moved out at the end.
class TTopicReader {
public:
    TTopicReader(const std::string& file, std::vector<TSourceError>& errors) : FFile(file), FErrors(errors) {}

    TSampleTopic Read(std::string_view text) {
        const std::vector<TRawField> fields = SplitFields(text, FFile, FErrors);
        size_t i = 0;
        // When the first field is not "Topic", `i` stays 0 and that field goes through the loop
        // like the others, so its own mistakes are found as well.
        if (fields.empty() || fields[0].Key != "Topic") {
            Error(fields.empty() ? TSourcePlace{FFile, 1} : fields[0].Place,
                  "a topic source starts with \"Topic: <name>\"");
        } else {
            ReadTopicName(fields[0]);
            i = 1;
        }
        for (; i < fields.size(); ++i) {
            const TRawField& field = fields[i];
            if (field.Key == "Activity") {
                // Must run before the new activity is appended: it checks the last activity in the
                // list against FGiven and FPlaces, which are cleared just below.
                FinishActivity();
                FTopic.Activities.emplace_back();
                FTopic.Activities.back().Place = field.Place;
                FGiven.fill(false);
                FPlaces.fill({});
            } else if (ColumnOfKey(field.Key) < 0) {
                // A second "Topic" also ends here, since it is not a column name.
                Error(field.Place, "unknown key \"" + field.Key + "\"");
                continue;
            } else if (FTopic.Activities.empty()) {
                Error(field.Place, "\"" + field.Key + "\" comes before the first \"Activity\"");
                continue;
            }
            // An "Activity" field comes through here as well: its text is the value of the first
            // column.
            ReadField(field);
        }
        // No further "Activity" key follows the last activity, so it is checked here.
        FinishActivity();
        CheckAreas();
        return std::move(FTopic);
    }

private:
    void Error(const TSourcePlace& place, std::string reason) { FErrors.push_back({place, std::move(reason)}); }

    void ReadTopicName(const TRawField& field) {
        const std::string name = JoinLine(field, FErrors);
        FTopic.Place = field.Place;
        if (!ValidTopicName(name))
            Error(field.Place, "a topic name is 1 to 60 letters, digits and spaces: \"" + name + "\"");
        FTopic.Name = name;
    }

    void ReadField(const TRawField& field) {
        // Read has already turned away unknown keys and fields before the first activity, so the
        // column is valid and back() exists.
        const int column = ColumnOfKey(field.Key);
        TSampleActivity& activity = FTopic.Activities.back();
        // The first value stays; the repeat is only reported.
        if (FGiven[column]) {
            Error(field.Place, "\"" + field.Key + "\" is given twice for this activity");
            return;
        }
        FGiven[column] = true;
        const TTopicColumnInfo& info = Columns[column];
        // Sized columns take one line of text, memos keep their line structure.
        const std::string utf8 = info.Size > 0 ? JoinLine(field, FErrors) : JoinMemo(field);
        const std::optional<AnsiString> value = ToCp1252(utf8);
        // A lossy conversion is stored all the same, so the later checks and messages have a value
        // to work with. The length is measured after conversion, one byte per character: "é"
        // counts as 1, not as its 2 bytes in UTF-8.
        activity.Fields[column] = value ? *value : Utf8ToCp1252(utf8);
        if (!value)
            Error(field.Place, "\"" + field.Key + "\" holds a character that Windows-1252 cannot store");
        else if (info.Size > 0 && value->size() > static_cast<size_t>(info.Size))
            Error(field.Place, "\"" + field.Key + "\" is " + std::to_string(value->size()) +
                                   " characters long, longer than its column (" + std::to_string(info.Size) + ")");
        // Lets FinishActivity report a bad area or page at its own line rather than at the
        // activity's.
        FPlaces[column] = field.Place;
    }

    // Checks the finished activity on its own and against the activities before it.
    void FinishActivity() {
        // Read calls this at every "Activity" key, the first included, when there is nothing to
        // check yet.
        if (FTopic.Activities.empty()) return;
        TSampleActivity& activity = FTopic.Activities.back();
        const AnsiString& name = activity.Fields[tcActivity];
        // The `else if` belongs to the inner `if`: a column is reported either as missing or as
        // empty, not as both.
        for (int column = 0; column < RequiredColumns; ++column)
            if (!FGiven[column])
                Error(activity.Place, "activity " + Quoted(name) + " has no \"" + Columns[column].Name + "\"");
            else if (activity.Fields[column].empty())
                Error(activity.Place, "activity " + Quoted(name) + " has an empty \"" + Columns[column].Name + "\"");
        const AnsiString& area = activity.Fields[tcArea];
        // An empty area was already reported by the loop above.
        if (!area.empty() && std::find(AreaCodes.begin(), AreaCodes.end(), area) == AreaCodes.end())
            Error(FPlaces[tcArea], "unknown area code " + Quoted(area) + " (one of CD, CLL, MD, PSED, PD, KUW)");
        if (!name.empty() && !SortsBeforeHeader(name))
            Error(activity.Place, "activity name " + Quoted(name) + " sorts at or after \"ZZZ\"");
        // Stops before the last entry, which is the activity being checked, so a repeated name is
        // reported at the later activity and points back to the earlier one.
        for (size_t i = 0; i + 1 < FTopic.Activities.size(); ++i)
            if (!name.empty() && SameIgnoringCase(FTopic.Activities[i].Fields[tcActivity], name))
                Error(activity.Place, "activity " + Quoted(name) + " is already in this topic at line " +
                                          std::to_string(FTopic.Activities[i].Place.Line));
        // Compares each page with the one before it. With "EL1" and "EL3" given and "EL2" empty,
        // el = 2 finds the gap and reports "EL3". Giving none at all is allowed.
        for (int el = 1; el < 5; ++el)
            if (!activity.Fields[tcEL1 + el].empty() && activity.Fields[tcEL1 + el - 1].empty())
                Error(FPlaces[tcEL1 + el], "\"EL" + std::to_string(el + 1) + "\" is given but \"EL" +
                                               std::to_string(el) + "\" is empty: the pages run on without a gap");
    }

    void CheckAreas() {
        // Line numbers start at 1, so 0 means ReadTopicName did not run. That fault was already
        // reported, and there is no place to report these at.
        if (FTopic.Place.Line == 0) return;
        for (const char* code : AreaCodes) {
            // Two activities for each of six areas mean that a topic needs at least twelve.
            const auto count = std::count_if(FTopic.Activities.begin(), FTopic.Activities.end(),
                                             [code](const TSampleActivity& a) { return a.Fields[tcArea] == code; });
            if (count < 2)
                Error(FTopic.Place, "topic \"" + FTopic.Name + "\" has " + std::to_string(count) +
                                        " activities in area " + code + "; every area needs at least two");
        }
    }

    // Both references belong to the caller and must outlive the reader.
    const std::string& FFile;
    std::vector<TSourceError>& FErrors;
    TSampleTopic FTopic;
    std::array<bool, tcColumnCount> FGiven{};
    std::array<TSourcePlace, tcColumnCount> FPlaces{};
};

// Opened in binary, so the bytes arrive unchanged and SplitFields deals with CR LF itself. A file
// that cannot be opened raises at once instead of joining the error list.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The topic sources of a folder in name order; none when the folder is absent.
std::vector<TSampleTopic> ReadTopicFolder(const std::filesystem::path& folder, std::vector<TSourceError>& errors) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
    // A directory is listed in no set order; sorting keeps the order of topics and messages the
    // same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<TSampleTopic> topics;
    for (const auto& file : files) topics.push_back(ParseTopicSource(ReadFile(file), file.string(), errors));
    return topics;
}

}  // namespace

// kTopicPlanAreas in ReportProjects.cpp lists the same codes in the same order, and the message in
// FinishActivity spells them out; a change here concerns all three.
const std::array<const char*, 6> AreaCodes = {"CD", "CLL", "MD", "PSED", "PD", "KUW"};

// The index is not checked: it must lie between 0 and tcColumnCount - 1.
const TTopicColumnInfo& TopicColumn(int column) { return Columns[column]; }

std::string TSourceError::Text() const { return Place.File + ":" + std::to_string(Place.Line) + ": " + Reason; }

namespace {
std::string JoinErrors(const std::vector<TSourceError>& errors) {
    std::string text;
    for (const TSourceError& e : errors) {
        if (!text.empty()) text += '\n';
        text += e.Text();
    }
    return text;
}
}  // namespace

// The base class is initialised first, so the message is built from `errors` before the list is
// moved into FErrors.
ESampleSources::ESampleSources(std::vector<TSourceError> errors)
    : std::runtime_error(JoinErrors(errors)), FErrors(std::move(errors)) {}

TSampleTopic ParseTopicSource(std::string_view text, const std::string& file, std::vector<TSourceError>& errors) {
    return TTopicReader(file, errors).Read(text);
}

TSampleHeader ParseHeaderSource(std::string_view text, const std::string& file, std::vector<TSourceError>& errors) {
    TSampleHeader header;
    // Remembers where each key first stood. A key is entered before its value is checked, so a bad
    // date is not also reported as missing.
    std::map<std::string, TSourcePlace> seen;
    for (const TRawField& field : SplitFields(text, file, errors)) {
        if (field.Key != "Topic" && field.Key != "Start" && field.Key != "End") {
            errors.push_back(
                {field.Place, "unknown key \"" + field.Key + "\" (the Topic List takes Topic, Start, End)"});
            continue;
        }
        if (!seen.emplace(field.Key, field.Place).second) {
            errors.push_back({field.Place, "\"" + field.Key + "\" is given twice"});
            continue;
        }
        const std::string value = JoinLine(field, errors);
        if (field.Key == "Topic") {
            header.Topic = value;
            continue;
        }
        // The date is parsed and written back with DateToStr, so the header holds the short-date
        // form however it was typed. A bad date leaves its field empty, which also skips the order
        // check below.
        TDateTime date = 0;
        if (!TryStrToDate(value, date)) {
            errors.push_back(
                {field.Place, "\"" + field.Key + "\" is not a date in the form dd/mm/yyyy: \"" + value + "\""});
            continue;
        }
        (field.Key == "Start" ? header.StartDate : header.EndDate) = DateToStr(date);
    }
    for (const char* key : {"Topic", "Start", "End"})
        if (!seen.count(key))
            errors.push_back({TSourcePlace{file, 1}, std::string("the Topic List header has no \"") + key + "\""});
    // Equal dates pass. A filled EndDate implies that "End" is in `seen`, so the lookup finds its
    // line.
    if (!header.StartDate.empty() && !header.EndDate.empty() && StrToDate(header.EndDate) < StrToDate(header.StartDate))
        errors.push_back(
            {seen["End"], "the end date " + header.EndDate + " is before the start date " + header.StartDate});
    return header;
}

void CheckLibrary(const TSampleLibrary& library, const TSourcePlace& headerPlace, std::vector<TSourceError>& errors) {
    // Holds pointers into `library`, which therefore must not change during the check.
    std::vector<const TSampleTopic*> earlier;
    const auto check = [&](const TSampleTopic& topic, const char* where) {
        for (const TSampleTopic* other : earlier)
            if (!topic.Name.empty() && SameIgnoringCase(other->Name, topic.Name))
                errors.push_back(
                    {topic.Place, "topic \"" + topic.Name + "\" is already given in " + other->Place.File + where});
        // Added only after the comparison, so a topic is not compared with itself.
        earlier.push_back(&topic);
    };
    // The topics of "data.OAK" go first, so a clash between the two groups is reported at the
    // topic to import.
    for (const TSampleTopic& topic : library.Topics) check(topic, "");
    for (const TSampleTopic& topic : library.Loaded) check(topic, "; a topic to import must be new to \"data.OAK\"");
    if (library.Topics.empty()) errors.push_back({headerPlace, "there is no topic for \"data.OAK\""});
    // This match is exact, unlike the duplicate check, which ignores case. An empty header topic
    // is passed over, as when the header source is missing.
    if (!library.Header.Topic.empty() &&
        std::none_of(library.Topics.begin(), library.Topics.end(),
                     [&](const TSampleTopic& t) { return t.Name == library.Header.Topic; }))
        errors.push_back(
            {headerPlace, "the header topic \"" + library.Header.Topic + "\" is not a topic of \"data.OAK\""});
}

TSampleLibrary ReadSampleSources(const std::string& folder) {
    const std::filesystem::path root(folder);
    if (!std::filesystem::is_directory(root))
        throw std::runtime_error("the sample sources folder " + folder + " does not exist");
    std::vector<TSourceError> errors;
    TSampleLibrary library;
    library.Topics = ReadTopicFolder(root / "topics", errors);
    library.Loaded = ReadTopicFolder(root / "loaded", errors);
    const std::filesystem::path headerFile = root / "topic-list.txt";
    TSourcePlace headerPlace{headerFile.string(), 1};
    if (!std::filesystem::exists(headerFile))
        errors.push_back({headerPlace, "the Topic List header source is missing"});
    else
        library.Header = ParseHeaderSource(ReadFile(headerFile), headerPlace.File, errors);
    // Runs even after parse errors, so one run shows the mistakes inside the sources along with
    // those between them.
    CheckLibrary(library, headerPlace, errors);
    // A library is returned only when the list is empty; otherwise the errors travel in the
    // exception and nothing read is handed on.
    if (!errors.empty()) throw ESampleSources(std::move(errors));
    return library;
}
