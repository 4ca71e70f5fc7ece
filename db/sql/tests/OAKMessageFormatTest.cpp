// Every formatted engine message is raised once with arguments of the kinds its text asks for, and the number of
// arguments each raise site passes is checked against the places in its text. The raise sites are read from the
// engine's sources: a call with a message text and a braced argument list, or a call of one of the helpers that
// fill a text with the current token's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/storage/OAKException.h"

namespace {

const std::filesystem::path kSource = std::filesystem::path(KELBOR_SOURCE_DIR) / "db";

// The helpers that format a text given to them: which argument is the text, how many values they fill in.
const std::map<std::string, std::pair<size_t, size_t>> kHelpers = {
    {"RaiseAtToken", {1, 3}}, {"RaiseAt", {1, 3}},         {"Found", {1, 3}},
    {"At", {1, 2}},           {"FoundInFunction", {1, 4}}, {"GetNextSpecifiedToken", {2, 3}},
};

struct Site {
    std::string Where;
    std::string Code;
    std::string Format;
    size_t Arguments = 0;
};

// The text without comments; string and character literals are kept whole.
std::string WithoutComments(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            out += text.substr(start, i - start + 1);
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The top-level arguments of the call whose "(" is at open; npos-free: stops at the end of the text.
std::vector<std::string> CallArguments(const std::string& text, size_t open) {
    std::vector<std::string> arguments(1);
    int depth = 0;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            arguments.back() += text.substr(start, i - start + 1);
            continue;
        }
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') {
            if (depth == 0) break;
            --depth;
        }
        if (c == ',' && depth == 0) {
            arguments.emplace_back();
            continue;
        }
        arguments.back() += c;
    }
    for (std::string& argument : arguments) {
        const size_t first = argument.find_first_not_of(" \t\r\n");
        const size_t last = argument.find_last_not_of(" \t\r\n");
        argument = first == std::string::npos ? std::string() : argument.substr(first, last - first + 1);
    }
    return arguments;
}

// The value of adjacent string literals; false when the text is not only literals.
bool LiteralValue(const std::string& text, std::string& value) {
    value.clear();
    size_t i = 0;
    bool any = false;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        if (text[i] != '"') return false;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            value += text[i];
        }
        ++i;
        any = true;
    }
    return any;
}

bool IsIdentifier(const std::string& text) {
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// The places of a format text: one letter each ("%%" is none).
std::string Places(const std::string& format) {
    std::string places;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && !std::isalpha(static_cast<unsigned char>(format[j]))) ++j;
        if (j < format.size()) places += static_cast<char>(std::tolower(static_cast<unsigned char>(format[j])));
        i = j;
    }
    return places;
}

size_t BracedCount(const std::string& argument) {
    if (argument.size() < 2 || argument.front() != '{' || argument.back() != '}') return std::string::npos;
    const std::vector<std::string> items = CallArguments("(" + argument.substr(1, argument.size() - 2) + ")", 0);
    return items.size() == 1 && items[0].empty() ? 0 : items.size();
}

struct Sources {
    std::vector<std::pair<std::string, std::string>> Files;  // name, text without comments
    std::map<std::string, std::string> Constants;            // named message texts
};

Sources ReadSources() {
    Sources sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource)) {
        const std::filesystem::path& path = entry.path();
        if (path.string().find("/tests/") != std::string::npos) continue;
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        sources.Files.emplace_back(std::filesystem::relative(path, kSource).string(), WithoutComments(text.str()));
    }
    // "NAME = "text"" declarations of a message text.
    for (const auto& [name, text] : sources.Files) {
        for (size_t at = text.find("char* "); at != std::string::npos; at = text.find("char* ", at + 1)) {
            const size_t nameStart = at + 6;
            const size_t equals = text.find('=', nameStart);
            const size_t end = text.find(';', nameStart);
            if (equals == std::string::npos || end == std::string::npos || equals > end) continue;
            std::string constant = text.substr(nameStart, equals - nameStart);
            constant.erase(constant.find_last_not_of(' ') + 1);
            std::string value;
            if (IsIdentifier(constant) && LiteralValue(text.substr(equals + 1, end - equals - 1), value))
                sources.Constants[constant] = value;
        }
    }
    return sources;
}

std::vector<Site> RaiseSites(const Sources& sources) {
    std::vector<Site> sites;
    for (const auto& [file, text] : sources.Files) {
        for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
            size_t nameStart = open;
            while (nameStart > 0 &&
                   (std::isalnum(static_cast<unsigned char>(text[nameStart - 1])) || text[nameStart - 1] == '_'))
                --nameStart;
            const std::string callee = text.substr(nameStart, open - nameStart);
            if (callee.empty()) continue;
            const std::vector<std::string> arguments = CallArguments(text, open);
            auto formatOf = [&](const std::string& argument, std::string& format) {
                if (LiteralValue(argument, format)) return true;
                const auto constant = sources.Constants.find(argument);
                if (constant == sources.Constants.end()) return false;
                format = constant->second;
                return true;
            };
            const std::string where =
                file + ":" + std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(open), '\n') + 1);
            const auto helper = kHelpers.find(callee);
            std::string format;
            if (helper != kHelpers.end()) {
                const size_t index = helper->second.first;
                if (arguments.size() <= index || !formatOf(arguments[index], format)) continue;
                sites.push_back({where, arguments[index == 1 ? 0 : 1], format, helper->second.second});
                continue;
            }
            // A message text followed by its braced values, or the engine exception given a text alone.
            for (size_t i = 1; i < arguments.size(); ++i) {
                if (!formatOf(arguments[i], format)) continue;
                const size_t count = i + 1 < arguments.size() ? BracedCount(arguments[i + 1]) : 0;
                if (count != std::string::npos && (count > 0 || callee == "EOAKException"))
                    sites.push_back({where, arguments[0], format, count});
                break;
            }
        }
    }
    return sites;
}

// A value of the kind the place asks for.
TVarRec ValueFor(char place, std::vector<AnsiString>& texts) {
    if (place == 's') {
        texts.emplace_back("text");
        return TVarRec(texts.back());
    }
    if (place == 'f' || place == 'g' || place == 'e') return TVarRec(1.5);
    return TVarRec(7);
}

// The engine's exception made as a raise site makes it, with up to eight values.
EOAKException Raised(int32_t code, const std::string& format, const std::vector<TVarRec>& v) {
    switch (v.size()) {
        case 1: return EOAKException(code, format, {v[0]});
        case 2: return EOAKException(code, format, {v[0], v[1]});
        case 3: return EOAKException(code, format, {v[0], v[1], v[2]});
        case 4: return EOAKException(code, format, {v[0], v[1], v[2], v[3]});
        case 5: return EOAKException(code, format, {v[0], v[1], v[2], v[3], v[4]});
        case 6: return EOAKException(code, format, {v[0], v[1], v[2], v[3], v[4], v[5]});
        case 7: return EOAKException(code, format, {v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
        case 8: return EOAKException(code, format, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
        default: ADD_FAILURE() << v.size() << " values for \"" << format << "\""; return EOAKException(code, format);
    }
}

}  // namespace

TEST(OAKMessageFormat, EveryRaisedTextHasItsValues) {
    const Sources sources = ReadSources();
    const std::vector<Site> sites = RaiseSites(sources);
    // The scan finds the sites it must: formatted raises of the storage engine, the components and the SQL engine.
    ASSERT_GT(sites.size(), 200u);
    for (const Site& site : sites) {
        const std::string places = Places(site.Format);
        EXPECT_EQ(places.size(), site.Arguments) << site.Where << " (code " << site.Code << ") passes "
                                                 << site.Arguments << " values to \"" << site.Format << "\"";
        if (places.size() != site.Arguments || places.empty()) continue;
        std::vector<AnsiString> texts;
        texts.reserve(places.size());
        std::vector<TVarRec> values;
        for (char place : places) values.push_back(ValueFor(place, texts));
        const int32_t code = std::isdigit(static_cast<unsigned char>(site.Code[0])) ? std::stoi(site.Code) : 1;
        const std::string message = Raised(code, site.Format, values).GetMessage();
        EXPECT_EQ(message.find("Arguments are invalid"), std::string::npos) << site.Where << ": " << message;
    }
}
