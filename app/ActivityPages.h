// The chaining of an activity's printed pages: a report of six pages "Report1.Page1" to "Report1.Page6" runs on
// from page n to page n+1 when the activity's field "EL"n (n = 1..5) holds text, and ends after page n otherwise.
#pragma once

#include <cstdint>

class TDataSet;
class TVeroProjectManager;

// Links the pages of the opened project for the current record of `activity` (none when it has no records). A page the project lacks is
// neither linked nor linked to: the page before it ends the report. Answers the number of the last page a link
// reaches, or 0 when no page is linked.
int32_t LinkActivityPages(TVeroProjectManager& project, TDataSet& activity);
