/*
 * Brings a data folder to a complete state and reports what it had to do as a list of steps. Data
 * files and the "Loaded" folder are made only when nothing has their name, while report projects
 * are also loaded as a trial and replaced when that fails. A failure in one part becomes a step
 * with its cause, so the parts after it are still attempted. Files that are replaced are renamed
 * aside before anything new is written under their name.
 */
#include "app/sample/DataFolderLayout.h"

#include <exception>
#include <functional>

#include "app/sample/ReportProjects.h"
#include "app/sample/SampleDataWriter.h"
#include "app/sample/SampleTopics.h"
#include "db/storage/OAKRollbackJournal.h"
#include "platform/os/FileUtils.h"
#include "platform/os/OSError.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrProj.h"

namespace {

// A file or a folder of the name both count as present, so a folder called "data.OAK" is left
// alone and gives no step.
bool Absent(const AnsiString& path) { return !FileExists(path) && !DirectoryExists(path); }

// Writes a data file beside `file` and renames it into place, so a start cut short leaves no part of it in place.
void MakeDataFile(const AnsiString& file, const std::function<void(const AnsiString&)>& write) {
    const AnsiString fresh = file + ".new";
    const auto drop = [&fresh] {
        DeleteFile(fresh);
        RemoveJournalFile(OAKJournalFileName(fresh));
    };
    // Clears what an earlier interrupted start may have left, so that neither an old ".new" file
    // nor its journal mixes with the fresh one.
    drop();
    try {
        write(fresh);
        if (!RenameFile(fresh, file)) throw Exception(OSErrorMessage(GetLastError()));
    } catch (...) {
        // The half-written file goes before the error travels on to MakeIfAbsent, which turns it
        // into a Failed step.
        drop();
        throw;
    }
}

// A missing data file or folder made: a step when it was missing, none when it is there.
void MakeIfAbsent(const AnsiString& folder, const char* name, const std::function<void(const AnsiString&)>& make,
                  std::vector<TLayoutStep>& steps) {
    // Plain joining, so `folder` must already end with a path delimiter; CompleteDataFolder sees
    // to that.
    const AnsiString path = folder + name;
    if (!Absent(path)) return;
    try {
        make(path);
        steps.push_back({name, TLayoutAction::Made, {}, {}});
    } catch (const std::exception& e) {
        steps.push_back({name, TLayoutAction::Failed, {}, e.what()});
    }
}

// A project that reads gives no step. Otherwise the step starts as Made, becomes Replaced once the
// old file is aside, and turns to Failed if the writing fails.
void CompleteReportProject(const AnsiString& folder, const TReportProjectFile& project,
                           std::vector<TLayoutStep>& steps) {
    const AnsiString path = folder + project.Name;
    TLayoutStep step{project.Name, TLayoutAction::Made, {}, {}};
    if (DirectoryExists(path)) {
        steps.push_back({project.Name, TLayoutAction::Failed, {}, "a folder of that name is in its place"});
        return;
    }
    if (FileExists(path)) {
        AnsiString unread;
        if (ReportProjectReads(path, unread)) return;
        const AnsiString aside = DamagedFileName(path);
        // If the old file cannot be moved, nothing is written, so it stays in place unchanged.
        if (!RenameFile(path, aside)) {
            steps.push_back({project.Name, TLayoutAction::Failed, {},
                             unread + "; it could not be moved aside: " + OSErrorMessage(GetLastError())});
            return;
        }
        step = {project.Name, TLayoutAction::Replaced, ExtractFileName(aside), unread};
    }
    try {
        WriteReportProject(project, path);
    } catch (const std::exception& e) {
        // Kept aside all the same: the step names where.
        step.Action = TLayoutAction::Failed;
        // Replaces the reason the old file could not be read with the reason the new one could not
        // be written.
        step.Cause = e.what();
    }
    steps.push_back(step);
}

}  // namespace

std::vector<TLayoutStep> CompleteDataFolder(const AnsiString& folder) {
    const AnsiString base = IncludeTrailingPathDelimiter(folder);
    std::vector<TLayoutStep> steps;
    MakeIfAbsent(
        base, "data.OAK", [](const AnsiString& file) { MakeDataFile(file, WriteSampleTopicsFile); }, steps);
    MakeIfAbsent(
        base, "data2.OAK",
        [](const AnsiString& file) {
            MakeDataFile(file, [](const AnsiString& fresh) { WriteTopicsFile(fresh, {TSampleTopic{"temp", {}, {}}}); });
        },
        steps);
    MakeIfAbsent(
        base, "Loaded",
        [](const AnsiString& path) {
            if (!CreateDir(path)) throw Exception(OSErrorMessage(GetLastError()));
        },
        steps);
    for (const TReportProjectFile& project : kReportProjects) CompleteReportProject(base, project, steps);
    return steps;
}

// `cause` is set only when the answer is false. The trial project is local and is discarded, so
// loading it affects no project in use.
bool ReportProjectReads(const AnsiString& fileName, AnsiString& cause) {
    // The reader makes a new project of an empty file; here one is a project cut to nothing.
    int64_t size = 0;
    if (!FileGetSize(fileName, size)) {
        cause = OSErrorMessage(GetLastError());
        return false;
    }
    if (size == 0) {
        cause = "the file is empty";
        return false;
    }
    try {
        RegisterReportProjectClasses();
        TVeroProjectManager project(nullptr);
        project.SetFileName(fileName);
        project.LoadFromFile();
        return true;
    } catch (const std::exception& e) {
        cause = e.what();
        return false;
    }
}

AnsiString DamagedFileName(const AnsiString& file) {
    const AnsiString stem = ChangeFileExt(file, "");
    AnsiString aside = stem + " (damaged)" + ExtractFileExt(file);
    // With "Project1 (damaged).vro" already there, n = 2 gives "Project1 (damaged 2).vro", and the
    // count goes on until neither the name nor its journal exists.
    for (int n = 2; FileExists(aside) || FileExists(OAKJournalFileName(aside)); ++n)
        aside = Format("%s (damaged %d)%s", {stem, n, ExtractFileExt(file)});
    return aside;
}
