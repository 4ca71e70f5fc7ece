// The data-text expression language of data texts, data memos, mirror sections, mail merge, page
// number resets and the data band set-up:
//
//   expression := item { operator item }        (trimmed; one trailing ";" dropped)
//   operator   := "+" (join) | "&" (join with one blank, none after an empty item)
//   item       := 'literal' | "literal"         (a doubled quote stands for one; an unclosed literal
//                                                runs to the end)
//               | Field                         the field of the expression's own view
//               | View.Field                    a field of a data view of the project
//               | REPORT.Name                   a report value (any case): DateShort, DateLong, DateUS,
//                                               DateInter, TimeShort, TimeLong, TimeAMPM, Time24,
//                                               FirstPage, LastPage, TotalPages, CurrentPage,
//                                               RelativePage, PrinterName, DriverName, PortName
//               | PIVAR.Name                    a print variable of the running output
//               | PARAM.Name [ "(" expression ")" ]   a project parameter; the bracketed expression
//                                               replaces it when it is empty (defaults nest at most 32
//                                               deep: a deeper one and the rest of the text read as
//                                               one "(invalid)" item unless the parameter is set)
//
// Anything that names no field, view, report value or prefix reads "(invalid)"; nothing raises.
#pragma once

#include "platform/os/SysTypes.h"

class TVeroBaseDataView;
class TVeroComponent;
class TVeroDataField;

// `context` is the component that asks (its project supplies views, parameters and the running
// output); without one the view's project serves.
AnsiString VeroEvaluateExpression(const AnsiString& expression, TVeroBaseDataView* view, const TVeroComponent* context);

// The view's field of that name as text, or "(invalid)" without a view or such a field.
AnsiString VeroFieldText(TVeroBaseDataView* view, const AnsiString& name);

// Looks `key` up in `lookupView` through a filter on `lookupField` (the key field travels with the
// key): `display` evaluated over the row found, else `invalid`. The filter is removed afterwards.
AnsiString VeroLookup(TVeroBaseDataView* lookupView, const AnsiString& key, TVeroDataField* keyField,
                      const AnsiString& display, const AnsiString& lookupField, const AnsiString& invalid,
                      const TVeroComponent* context);
