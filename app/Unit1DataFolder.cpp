// The data folder's parts at start-up: what is missing, or a report project that cannot be read, is made anew from
// the program's own copy (DataFolderLayout.h) before the data files connect, and told in one message, so an empty
// or partly laid-out folder starts as a laid-out one and a damaged project never reaches a preview or a printout.
#include "app/Unit1.h"
#include "app/sample/DataFolderLayout.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct TPartWords {
    const char* Name;
    const char* Holds;  // what the part holds, as the user knows it
    const char* Needs;  // what cannot work without it
};

const TPartWords kPartWords[] = {
    {"data.OAK", "the topics and their activities, made from the sample topics", "Kelbor"},
    {"data2.OAK", "the Topic List, made empty", "Kelbor"},
    {"Loaded", "the folder of topic files to import", "the import of topic files"},
    {"Project1.vro", "the report project of the activity preview", "the activity preview"},
    {"Project2.vro", "the report project of the short-term plans", "printing the short-term plans"},
    {"Kelbo.vro", "the report project of the topic plan", "printing the topic plan"},
};

const TPartWords& WordsOf(const AnsiString& name) {
    for (const TPartWords& words : kPartWords)
        if (name == words.Name) return words;
    return kPartWords[0];
}

bool IsDataFile(const AnsiString& name) { return ExtractFileExt(name) == ".OAK"; }

AnsiString StepLine(const TLayoutStep& step) {
    const TPartWords& words = WordsOf(step.Name);
    const AnsiString part = Format("\"%s\" (%s)", {step.Name, words.Holds});
    switch (step.Action) {
        case TLayoutAction::Made:
            return part + ": it was missing.\n";
        case TLayoutAction::Replaced:
            return Format("%s: it could not be read (%s). The old file is kept, as it was, as \"%s\".\n",
                          {part, step.Cause, step.Aside});
        case TLayoutAction::Failed:
            break;
    }
    return Format("\"%s\" is missing or cannot be read, and Kelbor could not make it anew (%s).%s Until it can, "
                  "%s will not work: Kelbor tries again at its next start.\n",
                  {step.Name, step.Cause,
                   step.Aside.empty() ? AnsiString() : Format(" The old file is kept, as it was, as \"%s\".", {step.Aside}),
                   words.Needs});
}

}  // namespace

void TForm1::CompleteDataFolder() {
    const AnsiString folder = GetDataFolder();
    const std::vector<TLayoutStep> steps = ::CompleteDataFolder(folder);
    AnsiString made, failed;
    for (const TLayoutStep& step : steps) {
        // The planner cannot start without its data files.
        if (step.Action == TLayoutAction::Failed && IsDataFile(step.Name))
            throw Exception(Format("The data file \"%s\" is missing, and Kelbor could not make a new one in the "
                                   "data folder \"%s\": %s",
                                   {step.Name, folder, step.Cause}));
        (step.Action == TLayoutAction::Failed ? failed : made) += StepLine(step);
    }
    if (steps.empty()) return;
    AnsiString text;
    if (!made.empty())
        text = Format("Kelbor has made anew, from its own copy, what its data folder \"%s\" was missing or could "
                      "not read:\n\n%s",
                      {folder, made});
    if (!failed.empty()) text += (text.empty() ? AnsiString() : AnsiString("\n")) + failed;
    AskOverPlanner(text, failed.empty() ? mtInformation : mtWarning, TMsgDlgButtons{mbOK});
}
