// The report projects the planner reads from its data folder, built in code and written with the
// report engine's own project stream writer:
//
// | file           | content                                                                  |
// |----------------|--------------------------------------------------------------------------|
// | "Project1.vro" | the activity preview: "Report1" with "Page1" to "Page6", each page a     |
// |                | heading and a line of guidance, linked page to page by GotoPage          |
// | "Project2.vro" | the short-term plan printout: the same six pages under its own title     |
// | "Kelbo.vro"    | the topic plan on A4: a title, "Text7" (topic), "Text8" (date range) and |
// |                | six headed memos "Memo1"-"Memo6", one per area, "CD" first               |
#pragma once

#include "platform/os/SysTypes.h"

class TVeroProjectManager;

// The area codes of the topic plan's memos, in memo order, with the heading printed above each.
struct TAreaHeading {
    const char* Code;
    const char* Heading;
};
extern const TAreaHeading kTopicPlanAreas[6];

// Fills an empty project with the six chained activity pages under `title`.
void BuildActivityProject(TVeroProjectManager& project, const AnsiString& title);
// Fills an empty project with the topic plan page.
void BuildTopicPlanProject(TVeroProjectManager& project);
// Writes the three projects into `folder` (which must exist).
void WriteReportProjects(const AnsiString& folder);
