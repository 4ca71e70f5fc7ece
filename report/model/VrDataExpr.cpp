/*
 * Turns a data-text expression into its text. VeroEvaluateExpression trims the input and starts
 * Evaluate, which goes left to right, taking one item and the operator behind it per pass and
 * appending the item's text. Unquoted items go to ItemText, which calls Evaluate again for the
 * bracketed default of a PARAM item. These functions share one read position by reference, so each
 * must leave it just behind what it used. VeroLookup runs the same evaluation over a view that is
 * filtered for the duration of the call.
 */
#include "report/model/VrDataExpr.h"

#include "platform/os/Collation.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrData.h"
#include "report/model/VrProj.h"
#include "report/output/VpBase.h"

namespace {
const char* const kInvalid = "(invalid)";
// Parameter defaults nest at most this deep; each level is a call deeper on the stack.
constexpr int kMaxDefaultDepth = 32;

// View and Project may both be null; the functions that use them check first and fall back to
// empty text or "(invalid)".
struct TEvalContext {
    TVeroBaseDataView* View;
    TVeroProjectManager* Project;
    int Depth = 0;  // the parameter defaults being read around this text
    TBaseReport* Engine() const { return Project != nullptr ? Project->GetCurrentBaseReport() : nullptr; }
};

// The report values and the output macro each one reads (-1: a page number of the engine).
struct TReportValue {
    const char* Name;
    int Macro;
};
const TReportValue kReportValues[] = {
    {"DateShort", 0},     {"DateLong", 1},     {"DateUS", 2},      {"DateInter", 3},
    {"TimeShort", 4},     {"TimeLong", 5},     {"TimeAMPM", 6},    {"Time24", 7},
    {"FirstPage", 8},     {"LastPage", 9},     {"TotalPages", 10}, {"CurrentPage", -1},
    {"RelativePage", -2}, {"PrinterName", 13}, {"DriverName", 14}, {"PortName", 15},
};

AnsiString ReportValue(const TEvalContext& context, const AnsiString& name) {
    for (const TReportValue& value : kReportValues) {
        if (!AnsiSameText(name, value.Name)) continue;
        TBaseReport* engine = context.Engine();
        // The name is matched before the engine is looked for, so a known name without a running
        // report gives empty text, while an unknown name gives "(invalid)" either way.
        if (engine == nullptr) return AnsiString();
        if (value.Macro == -1) return IntToStr(engine->GetCurrentPage());
        if (value.Macro == -2) return IntToStr(engine->GetRelativePage());
        return engine->Macro(value.Macro);
    }
    return kInvalid;
}

TVeroBaseDataView* ProjectView(const TEvalContext& context, const AnsiString& name) {
    if (context.Project == nullptr) return nullptr;
    TVeroComponent* found = context.Project->FindVeroComponent(name);
    // A component of another class may bear this name; the class check keeps the cast valid and
    // makes such a name count as no view.
    return found != nullptr && found->InheritsFrom(TVeroBaseDataView::StaticClass())
               ? static_cast<TVeroBaseDataView*>(found)
               : nullptr;
}

bool IsOperator(char c) { return c == '+' || c == '&' || c == '(' || c == ')'; }

// The cast to unsigned matters where char is signed: bytes from 0x80 up would otherwise be
// negative and be skipped as blanks.
void SkipBlanks(const AnsiString& text, size_t& pos) {
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= ' ') ++pos;
}

// Reads an operator at `pos` (after blanks); '\0' when none is there.
char TakeOperator(const AnsiString& text, size_t& pos) {
    SkipBlanks(text, pos);
    if (pos < text.size() && IsOperator(text[pos])) return text[pos++];
    return '\0';
}

AnsiString Evaluate(const AnsiString& text, size_t& pos, const TEvalContext& context, char terminator);

// The text of one unquoted item; a PARAM item followed by "(" reads its default from `text`.
AnsiString ItemText(const AnsiString& item, char& op, const AnsiString& text, size_t& pos,
                    const TEvalContext& context) {
    if (item.empty()) return AnsiString();
    const size_t dot = item.find('.');
    // A dot behind "<" belongs to a bracketed field name, not to a prefix: "<A.B>" is looked up
    // whole in the expression's own view, while "A.B" is field B of view A.
    const size_t bracket = item.find('<');
    if (dot == AnsiString::npos || (bracket != AnsiString::npos && bracket < dot))
        return VeroFieldText(context.View, item);
    const AnsiString prefix = Trim(item.substr(0, dot));
    const AnsiString name = Trim(item.substr(dot + 1));
    if (AnsiSameText(prefix, "REPORT")) return ReportValue(context, name);
    if (AnsiSameText(prefix, "PIVAR")) {
        TBaseReport* engine = context.Engine();
        return engine != nullptr ? engine->PIVar(name) : AnsiString();
    }
    if (AnsiSameText(prefix, "PARAM")) {
        AnsiString value = context.Project != nullptr ? context.Project->GetParam(name) : AnsiString();
        if (op == '(') {
            if (context.Depth >= kMaxDefaultDepth) {
                // Nested too deep to be a real default: the rest of the text reads as one invalid item.
                pos = text.size();
                // With the position at the end and no operator left, the enclosing Evaluate calls
                // all finish without reading further.
                op = '\0';
                return value.empty() ? AnsiString(kInvalid) : value;
            }
            TEvalContext inner = context;
            ++inner.Depth;
            // The default is evaluated even when the parameter has a value, because this is what
            // moves the position past the closing bracket.
            const AnsiString fallback = Evaluate(text, pos, inner, ')');
            if (value.empty()) value = fallback;
            // The caller's operator was "(", now used up; it is replaced by the one behind ")". In
            // PARAM.A('x') & 'y' the caller so gets "&" and adds the blank.
            op = TakeOperator(text, pos);
        }
        return value;
    }
    TVeroBaseDataView* view = ProjectView(context, prefix);
    return view != nullptr ? VeroFieldText(view, name) : AnsiString(kInvalid);
}

// Evaluates from `pos` up to the end or the terminator, leaving `pos` after what it used.
AnsiString Evaluate(const AnsiString& text, size_t& pos, const TEvalContext& context, char terminator) {
    AnsiString result;
    while (pos < text.size()) {
        SkipBlanks(text, pos);
        if (pos >= text.size()) break;
        AnsiString value;
        char op = '\0';
        const char quote = text[pos];
        if (quote == '\'' || quote == '"') {
            ++pos;
            for (;;) {
                if (pos >= text.size()) break;  // an unclosed literal runs to the end
                if (text[pos] == quote) {
                    // Two quotes in a row add one quote and the literal goes on: 'it''s' reads as
                    // it's.
                    if (pos + 1 < text.size() && text[pos + 1] == quote) {
                        value += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
            // A literal without an operator behind it leaves '\0', and the next item is joined
            // directly, as with "+".
            op = TakeOperator(text, pos);
        } else {
            size_t end = pos;
            while (end < text.size() && !IsOperator(text[end])) ++end;
            const AnsiString item = Trim(text.substr(pos, end - pos));
            pos = end;
            // The operator is read before the item is resolved, since ItemText needs to see a "("
            // and may change it. Taking it also moves the position on when the item is empty, so
            // the loop ends.
            if (pos < text.size()) op = text[pos++];
            value = ItemText(item, op, text, pos, context);
        }
        result += value;
        // With First "Ann", Mid empty and Last "Lee", First & Mid & Last gives "Ann Lee": the
        // blank comes after "Ann", and the empty Mid adds none.
        if (op == '&' && !value.empty()) result += ' ';
        // The test for '\0' is needed at the top level, where a literal without an operator would
        // otherwise match the terminator and end the evaluation early.
        if (terminator != '\0' && op == terminator) break;
    }
    return result;
}

TEvalContext ContextOf(TVeroBaseDataView* view, const TVeroComponent* context) {
    TVeroProjectManager* project = context != nullptr ? context->GetProject() : nullptr;
    if (project == nullptr && view != nullptr) project = view->GetProject();
    return TEvalContext{view, project};
}
}  // namespace

AnsiString VeroFieldText(TVeroBaseDataView* view, const AnsiString& name) {
    TVeroDataField* field = view != nullptr ? view->FieldByName(name) : nullptr;
    return field != nullptr ? field->AsString() : AnsiString(kInvalid);
}

AnsiString VeroEvaluateExpression(const AnsiString& expression, TVeroBaseDataView* view,
                                  const TVeroComponent* context) {
    AnsiString text = Trim(expression);
    if (!text.empty() && text.back() == ';') text.pop_back();
    size_t pos = 0;
    return Evaluate(text, pos, ContextOf(view, context), '\0');
}

AnsiString VeroLookup(TVeroBaseDataView* lookupView, const AnsiString& key, TVeroDataField* keyField,
                      const AnsiString& display, const AnsiString& lookupField, const AnsiString& invalid,
                      const TVeroComponent* context) {
    if (lookupView == nullptr) return invalid;
    // The list holds name, operator and value as consecutive entries, with the key field attached
    // to the value; the empty name ends it.
    TStringList filter;
    filter.Add(VeroWithoutBrackets(lookupField));
    filter.Add("=");
    filter.AddObject(key, keyField);
    filter.Add("");
    // A list that starts with the ending empty name holds no filter item, so setting it clears the
    // filter.
    TStringList none;
    none.Add("");
    lookupView->SetFilter(filter);
    AnsiString result;
    try {
        lookupView->First();
        // The display text must be evaluated while the filter still holds, since it reads the row
        // that First moved to.
        result = lookupView->Eof() ? invalid : VeroEvaluateExpression(display, lookupView, context);
    } catch (...) {
        try {
            lookupView->SetFilter(none);
        } catch (...) {
            // The look-up's own error is the one to report.
        }
        throw;
    }
    lookupView->SetFilter(none);
    return result;
}
