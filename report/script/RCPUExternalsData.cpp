// Data fields, data views and the project (VRDATA, VRPROJ).
#include "report/script/RCPUExternals.h"

#include "report/model/VrData.h"
#include "report/model/VrDatabase.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrDriverDataView.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/model/VrSecurity.h"

namespace {
// A field's value bytes as a script string, since a script cannot hold an address into the row.
AnsiString DataFieldBlob(const TVeroDataField* field) {
    // Null is tested before any value is read, so a null field of whatever type gives an empty
    // string. A field with no bytes gives the same result further down, which means a script
    // cannot tell the two apart from ASBLOB alone; the ISNULL entry in the table below reports the
    // difference.
    if (field->IsNull()) return AnsiString();
    // The mask keeps the low seven bits of the type code, so a flag in bit 7 does not affect the
    // comparison: a code equal to dtString + 0x80 is still handled as a string, while comparing
    // the unmasked code would send it down the raw byte path. String fields take their text from
    // AsString and return here, so neither AsBlob nor DataSize is consulted for them.
    if ((field->DataType() & 0x7F) == dtString) return field->AsString();
    // From here on the field is neither null nor a string, and its value is taken as stored bytes,
    // whatever its type. The pointer is only borrowed for the length of this call: nothing here
    // frees it, and it is not handed to the script.
    const uint8_t* bytes = field->AsBlob();
    // The size is kept signed so that a zero or negative length can be caught before it is
    // converted to an unsigned type. It must come from the same field as the pointer, with no row
    // movement between the two reads, because together they describe one buffer.
    const int32_t size = field->DataSize();
    // Both halves of the buffer have to be usable before a string is built. A missing pointer with
    // a size of 16, or a valid pointer with a size of 0, gives an empty string. The size test also
    // guards the cast below: a length of -1 turned into size_t would become the largest value that
    // type can hold.
    if (bytes == nullptr || size <= 0) return AnsiString();
    // The length is passed explicitly, so the bytes need no terminating zero and a zero byte does
    // not mark the end. For the four bytes 2A 00 00 00 the constructor is given a length of 4,
    // where a scan for a terminator would stop after 1. The cast only changes the pointer type;
    // number and date bytes are not formatted as text, which is what ASSTRING, ASINTEGER and the
    // other conversion entries are for.
    return AnsiString(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
}
}  // namespace

// Appends the script bindings for data fields, data views, database settings, security, reports
// and the project manager to the caller's table. Entries already present stay in front in their
// old order. There is no check for duplicates, so a second call on the same table adds the whole
// set again. Growing the vector may move its storage, so pointers, references and iterators into
// the table must not be kept across this call.
void AddDataExternals(std::vector<TRCPUExternal>& table) {
    // Each row pairs a module name and an uppercase CLASS.METHOD name with the C++ member that
    // does the work. The script name is spelled out separately, so renaming a C++ method means
    // editing the member argument while the string stays as scripts know it. ASBLOB is the one row
    // that uses RCPU_EXT_FN: it binds the free function DataFieldBlob, which takes the field as
    // its argument, in place of TVeroDataField::AsBlob, whose result is a raw pointer. Most
    // properties have a GET and a SET row, but GETAUTHDESIGN and GETAUTHRUN have no SET
    // counterpart, so scripts cannot replace those through this table.
    table.insert(
        table.end(),
        {
            RCPU_EXT("VRDATA", "TVERODATAFIELD.GETDESCRIPTION", TVeroDataField, GetDescription),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.SETDESCRIPTION", TVeroDataField, SetDescription),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.GETFIELDNAME", TVeroDataField, GetFieldName),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.SETFIELDNAME", TVeroDataField, SetFieldName),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.GETFULLNAME", TVeroDataField, GetFullName),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.SETFULLNAME", TVeroDataField, SetFullName),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.GETNULLTEXT", TVeroDataField, GetNullText),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.SETNULLTEXT", TVeroDataField, SetNullText),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.GETSIZE", TVeroDataField, GetSize),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.SETSIZE", TVeroDataField, SetSize),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.DATATYPE", TVeroDataField, DataType),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ASSTRING", TVeroDataField, AsString),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ASBOOLEAN", TVeroDataField, AsBoolean),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ASINTEGER", TVeroDataField, AsInteger),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ASFLOAT", TVeroDataField, AsFloat),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ASCURRENCY", TVeroDataField, AsCurrency),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ASDATETIME", TVeroDataField, AsDateTime),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ASDATE", TVeroDataField, AsDate),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ASTIME", TVeroDataField, AsTime),
            RCPU_EXT_FN("VRDATA", "TVERODATAFIELD.ASBLOB", DataFieldBlob),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.DATASIZE", TVeroDataField, DataSize),
            RCPU_EXT("VRDATA", "TVERODATAFIELD.ISNULL", TVeroDataField, IsNull),
            RCPU_EXT("VRDATA", "TVEROFORMATTEDFIELD.GETDISPLAYFORMAT", TVeroFormattedField, GetDisplayFormat),
            RCPU_EXT("VRDATA", "TVEROFORMATTEDFIELD.SETDISPLAYFORMAT", TVeroFormattedField, SetDisplayFormat),
            RCPU_EXT("VRDATA", "TVEROBOOLEANFIELD.GETTEXTTRUE", TVeroBooleanField, GetTextTrue),
            RCPU_EXT("VRDATA", "TVEROBOOLEANFIELD.SETTEXTTRUE", TVeroBooleanField, SetTextTrue),
            RCPU_EXT("VRDATA", "TVEROBOOLEANFIELD.GETTEXTFALSE", TVeroBooleanField, GetTextFalse),
            RCPU_EXT("VRDATA", "TVEROBOOLEANFIELD.SETTEXTFALSE", TVeroBooleanField, SetTextFalse),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.FIRST", TVeroBaseDataView, First),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.NEXT", TVeroBaseDataView, Next),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.GETCURRENTROW", TVeroBaseDataView, GetCurrentRow),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.EOF", TVeroBaseDataView, Eof),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.CHECKROWSLEFT", TVeroBaseDataView, CheckRowsLeft),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.FIELDBYNAME", TVeroBaseDataView, FieldByName),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.PEEK", TVeroBaseDataView, Peek),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.UNPEEK", TVeroBaseDataView, Unpeek),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.EMPTY", TVeroBaseDataView, Empty),
            RCPU_EXT("VRDATA", "TVEROBASEDATAVIEW.SAVING", TVeroBaseDataView, Saving),
            RCPU_EXT("VRDATA", "TVERODATAVIEW.GETACTIVE", TVeroDataView, GetActive),
            RCPU_EXT("VRDATA", "TVERODATAVIEW.SETACTIVE", TVeroDataView, SetActive),
            RCPU_EXT("VRDATA", "TVERODATAVIEW.GETCONNECTIONNAME", TVeroDataView, GetConnectionName),
            RCPU_EXT("VRDATA", "TVERODATAVIEW.SETCONNECTIONNAME", TVeroDataView, SetConnectionName),
            RCPU_EXT("VRDATA", "TVERODBAUTH.GETDATASOURCE", TVeroDBAuth, GetDatasource),
            RCPU_EXT("VRDATA", "TVERODBAUTH.SETDATASOURCE", TVeroDBAuth, SetDatasource),
            RCPU_EXT("VRDATA", "TVERODBAUTH.GETOPTIONS", TVeroDBAuth, GetOptions),
            RCPU_EXT("VRDATA", "TVERODBAUTH.SETOPTIONS", TVeroDBAuth, SetOptions),
            RCPU_EXT("VRDATA", "TVERODBAUTH.GETPASSWORD", TVeroDBAuth, GetPassword),
            RCPU_EXT("VRDATA", "TVERODBAUTH.SETPASSWORD", TVeroDBAuth, SetPassword),
            RCPU_EXT("VRDATA", "TVERODBAUTH.GETUSERNAME", TVeroDBAuth, GetUsername),
            RCPU_EXT("VRDATA", "TVERODBAUTH.SETUSERNAME", TVeroDBAuth, SetUsername),
            RCPU_EXT("VRDATA", "TVERODATABASE.GETAUTHDESIGN", TVeroDatabase, GetAuthDesign),
            RCPU_EXT("VRDATA", "TVERODATABASE.GETAUTHRUN", TVeroDatabase, GetAuthRun),
            RCPU_EXT("VRDATA", "TVERODATABASE.GETLINKPOOLSIZE", TVeroDatabase, GetLinkPoolSize),
            RCPU_EXT("VRDATA", "TVERODATABASE.SETLINKPOOLSIZE", TVeroDatabase, SetLinkPoolSize),
            RCPU_EXT("VRDATA", "TVERODATABASE.GETLINKTYPE", TVeroDatabase, GetLinkType),
            RCPU_EXT("VRDATA", "TVERODATABASE.SETLINKTYPE", TVeroDatabase, SetLinkType),
            RCPU_EXT("VRDATA", "TVERODRIVERDATAVIEW.GETDATABASE", TVeroDriverDataView, GetDatabase),
            RCPU_EXT("VRDATA", "TVERODRIVERDATAVIEW.SETDATABASE", TVeroDriverDataView, SetDatabase),
            RCPU_EXT("VRDATA", "TVERODRIVERDATAVIEW.GETQUERY", TVeroDriverDataView, GetQuery),
            RCPU_EXT("VRDATA", "TVERODRIVERDATAVIEW.SETQUERY", TVeroDriverDataView, SetQuery),
            RCPU_EXT("VRDATA", "TVEROBASESECURITY.ISVALIDUSER", TVeroBaseSecurity, IsValidUser),
            RCPU_EXT("VRDATA", "TVEROSIMPLESECURITY.SETCASEMATTERS", TVeroSimpleSecurity, SetCaseMatters),
            RCPU_EXT("VRDATA", "TVEROSIMPLESECURITY.GETCASEMATTERS", TVeroSimpleSecurity, GetCaseMatters),
            RCPU_EXT("VRDATA", "TVEROLOOKUPSECURITY.SETDATAVIEW", TVeroLookupSecurity, SetDataView),
            RCPU_EXT("VRDATA", "TVEROLOOKUPSECURITY.GETDATAVIEW", TVeroLookupSecurity, GetDataView),
            RCPU_EXT("VRDATA", "TVEROLOOKUPSECURITY.SETUSERFIELD", TVeroLookupSecurity, SetUserField),
            RCPU_EXT("VRDATA", "TVEROLOOKUPSECURITY.GETUSERFIELD", TVeroLookupSecurity, GetUserField),
            RCPU_EXT("VRDATA", "TVEROLOOKUPSECURITY.SETPASSWORDFIELD", TVeroLookupSecurity, SetPasswordField),
            RCPU_EXT("VRDATA", "TVEROLOOKUPSECURITY.GETPASSWORDFIELD", TVeroLookupSecurity, GetPasswordField),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETALWAYSGENERATE", TVeroReport, GetAlwaysGenerate),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETALWAYSGENERATE", TVeroReport, SetAlwaysGenerate),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETCATEGORY", TVeroReport, GetCategory),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETCATEGORY", TVeroReport, SetCategory),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETCOPIES", TVeroReport, GetCopies),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETCOPIES", TVeroReport, SetCopies),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETFIRSTPAGE", TVeroReport, GetFirstPage),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETFIRSTPAGE", TVeroReport, SetFirstPage),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETCOLLATE", TVeroReport, GetCollate),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETCOLLATE", TVeroReport, SetCollate),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETDUPLEX", TVeroReport, GetDuplex),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETDUPLEX", TVeroReport, SetDuplex),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETMAXPAGES", TVeroReport, GetMaxPages),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETMAXPAGES", TVeroReport, SetMaxPages),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETPRINTER", TVeroReport, GetPrinter),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETPRINTER", TVeroReport, SetPrinter),
            RCPU_EXT("VRPROJ", "TVEROREPORT.GETRESOLUTION", TVeroReport, GetResolution),
            RCPU_EXT("VRPROJ", "TVEROREPORT.SETRESOLUTION", TVeroReport, SetResolution),
            RCPU_EXT("VRPROJ", "TVEROPROJECTMANAGER.GETUNITS", TVeroProjectManager, GetUnits),
            RCPU_EXT("VRPROJ", "TVEROPROJECTMANAGER.SETUNITS", TVeroProjectManager, SetUnits),
            RCPU_EXT("VRPROJ", "TVEROPROJECTMANAGER.GETUNITSFACTOR", TVeroProjectManager, GetUnitsFactor),
            RCPU_EXT("VRPROJ", "TVEROPROJECTMANAGER.SETUNITSFACTOR", TVeroProjectManager, SetUnitsFactor),
            RCPU_EXT("VRPROJ", "TVEROPROJECTMANAGER.FINDVEROCOMPONENT", TVeroProjectManager, FindVeroComponent),
            RCPU_EXT("VRPROJ", "TVEROPROJECTMANAGER.SETPARAM", TVeroProjectManager, SetParam),
            RCPU_EXT("VRPROJ", "TVEROPROJECTMANAGER.GETPARAM", TVeroProjectManager, GetParam),
        });
}
