// The report projects the planner reads from its data folder, built in code and written with the
// report engine's own project stream writer:
//
// | file           | content                                                                  |
// |----------------|--------------------------------------------------------------------------|
// | "Project1.vro" | the activity preview: "Report1" with "Page1" to "Page6" linked page to   |
// |                | page by GotoPage; "DataView1" reads the current activity of the topic    |
// |                | table through the data connection "VrDataSetConnection1"                 |
// | "Project2.vro" | the short-term plan printout: the same six pages over the Topic List's   |
// |                | current record, through "VrDataSetConnection3"                           |
// | "Kelbo.vro"    | the topic plan on A4: a title, "Text7" (topic), "Text8" (date range) and |
// |                | the region "Region1" holding one band per area, "CD" first: its heading  |
// |                | and its memo "Memo1"-"Memo6", which the planner fills                    |
//
// Activity pages: every page shows the report parameter "Title" (the topic), the activity and its area.
// Page 1 holds the activity's "Area of Provision", "Aspect", "Learning Intention", "Resources" and
// "What To Do"; page n + 1 holds the memo "EL"n. Each page is one printed page (the memos keep to their
// boxes), so the planner's page window and links count pages one to one.
//
// Topic plan: each area's band grows with its memo and splits at the foot of a page, so a long list
// goes on at the top of the next page under its heading again; Text7 and Text8 head every page.
#pragma once

#include "platform/os/SysTypes.h"

class TVeroProjectManager;

// The area codes of the topic plan's memos, in memo order, with the heading printed above each.
struct TAreaHeading {
    const char* Code;
    const char* Heading;
};
extern const TAreaHeading kTopicPlanAreas[6];

// Fills an empty project with the six chained activity pages reading "DataView1" over the data
// connection `connection`, one field per topic table column; `caption` names the printout above the topic.
void BuildActivityProject(TVeroProjectManager& project, const AnsiString& connection, const AnsiString& caption);
// Fills an empty project with the topic plan page.
void BuildTopicPlanProject(TVeroProjectManager& project);

// A report project of the data folder: its file name and what fills an empty project with it.
struct TReportProjectFile {
    const char* Name;
    void (*Build)(TVeroProjectManager& project);
};
// "Project1.vro", "Project2.vro" and "Kelbo.vro".
extern const TReportProjectFile kReportProjects[3];

// Registers the report classes the projects are made of (each once), so that they load before or without the report
// engine's start-up: a project is never taken for damaged for want of a class.
void RegisterReportProjectClasses();

// Writes `project` as `fileName`, whole or not at all: it is written beside it first and renamed into place, so
// a failure leaves neither a part of it nor the file beside; raises when it cannot be written.
void WriteReportProject(const TReportProjectFile& project, const AnsiString& fileName);
// Writes the three projects into `folder` (which must exist).
void WriteReportProjects(const AnsiString& folder);
