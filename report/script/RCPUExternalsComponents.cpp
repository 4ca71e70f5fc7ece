// The report components: bar codes, data-aware texts and calculations, shapes, regions and bands,
// texts, memos and images (VRCSBARS, VRCSDATA, VRCSDRAW, VRCSRPT, VRCSSTD).
#include "report/script/RCPUExternals.h"

#include "report/model/VrCsBars.h"
#include "report/model/VrCsCalc.h"
#include "report/model/VrCsData.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrCsDraw.h"
#include "report/model/VrCsImage.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrData.h"

namespace {
// The region that owns the band, or nil.
TVeroRegion* BandRegion(const TVeroBand* band) {
    // Only the direct parent is looked at. A band without a parent, or one whose parent is some
    // other component, gives null, even if a region sits further up. The null test has to come
    // before InheritsFrom, and the static_cast is valid only because InheritsFrom has passed; a
    // class derived from TVeroRegion passes too. The function exists for the TVEROBAND.GETREGION
    // row, which has no matching setter.
    TVeroComponent* parent = band->GetParent();
    return parent != nullptr && parent->InheritsFrom(TVeroRegion::StaticClass()) ? static_cast<TVeroRegion*>(parent)
                                                                                 : nullptr;
}

// A calc op's operands (source 1 or 2) as separate properties.
template <int I>
TVeroCalcVariable* GetCalcOpSourceCalcVar(TVeroCalcOp* op) {
    // The source number is a template argument, so each instance is a separate function that takes
    // just the calc op, the shape of a plain property getter. Instance 1 serves GETSRC1CALCVAR and
    // instance 2 serves GETSRC2CALCVAR. The pointer is handed out as stored, null included, and
    // stays the property of whoever owns the variable.
    return op->Source(I).CalcVar;
}
// The setter half of the pair. Calc variable and data view are set through methods of the calc op,
// whereas field name, value and function are written straight into the source; the two kinds
// should not be made alike without checking what those methods do.
template <int I>
void SetCalcOpSourceCalcVar(TVeroCalcOp* op, TVeroCalcVariable* value) {
    // Assigning Source(I).CalcVar here would bypass whatever else SetSourceCalcVar does with the
    // new variable.
    op->SetSourceCalcVar(I, value);
}
// Instances 1 and 2 back GETSRC1DATAFIELD and GETSRC2DATAFIELD.
template <int I>
AnsiString GetCalcOpSourceDataField(TVeroCalcOp* op) {
    // The name is returned by value, so a later change to the calc op does not alter a string
    // already handed out.
    return op->Source(I).DataField;
}
// Stores the field name for one operand; the other operand keeps its own. With I = 2 and the value
// "Price", GETSRC2DATAFIELD gives "Price" afterwards and GETSRC1DATAFIELD gives what it gave
// before.
template <int I>
void SetCalcOpSourceDataField(TVeroCalcOp* op, AnsiString value) {
    // The write reaches the calc op because Source(I) refers to the operand held inside it. The
    // name is not looked up in a data view here, so a script may set the field before or after the
    // view.
    op->Source(I).DataField = value;
}
// The data view that belongs to the field name above: each operand has its own, so the two sides
// of one calculation can read from different views.
template <int I>
TVeroBaseDataView* GetCalcOpSourceDataView(TVeroCalcOp* op) {
    // Returned as it is stored, with no check that a view has been assigned; a null pointer goes
    // back to the caller as null.
    return op->Source(I).DataView;
}
// Takes the same route as the calc variable setter: the change goes through the calc op, which
// gets the operand number and the new view together.
template <int I>
void SetCalcOpSourceDataView(TVeroCalcOp* op, TVeroBaseDataView* value) {
    // Keep the method call here; writing Source(I).DataView directly would leave out the rest of
    // what SetSourceDataView does. The field name of the operand is not touched by this wrapper.
    op->SetSourceDataView(I, value);
}
// Constant operand of the calculation. The return type is long double, so the number is not
// narrowed to double on its way to the script.
template <int I>
long double GetCalcOpSourceValue(TVeroCalcOp* op) {
    // This reads the stored operand and calculates nothing; the result of a calc variable is
    // reached through the TVEROCALCVARIABLE.GETVALUE row instead.
    return op->Source(I).Value;
}
// Takes the value as long double, the same type the getter returns, so a number set by a script
// reads back without a conversion in this pair. Setting 2.5 through instance 1 makes GETSRC1VALUE
// return 2.5.
template <int I>
void SetCalcOpSourceValue(TVeroCalcOp* op, long double value) {
    // Only the number is replaced. A calc variable or data field already set for the same operand
    // is not cleared here, so a script that switches from one kind of operand to another has to
    // reset the old one itself.
    op->Source(I).Value = value;
}
// The function belonging to a single operand. The function for the outcome of the whole operation
// is a separate property, reached through the GETRESULTFUNCTION and SETRESULTFUNCTION rows, which
// bind to methods of TVeroCalcOp directly.
template <int I>
TVeroCalcFunction GetCalcOpSourceFunction(TVeroCalcOp* op) {
    // Reads the operand's current setting each time; nothing is cached between calls.
    return op->Source(I).Function;
}
// Counterpart of the getter above. The operator that joins the two operands is not part of a
// source and has its own GETOPERATOR and SETOPERATOR rows.
template <int I>
void SetCalcOpSourceFunction(TVeroCalcOp* op, TVeroCalcFunction value) {
    // The enumeration value is stored as it was passed, and no recalculation is started from here.
    op->Source(I).Function = value;
}
}  // namespace

// Adds the rows for the report components to the shared table. RCPUExternalTable calls it third,
// after the base and class parts and before the data and system function parts, and table order
// follows those calls. Rows already in the table keep their places, since everything is added at
// the end. The function does not check for rows that are there already, so calling it twice on one
// vector would double them; RCPUExternalTable avoids this by building its table once.
void AddComponentExternals(std::vector<TRCPUExternal>& table) {
    // The quoted function name is the fixed side of a row: modules ask for functions by that name,
    // so it must stay when a C++ method is renamed. The two sides can differ:
    // TVEROBASEBARCODE.GETFONT is bound to GetFontObject, TVEROCUSTOMTEXT.GETFONT to GetOwnFont
    // and TVEROCALCTEXT.GETVALUE to Result. RCPU_EXT rows name a class and one of its methods;
    // RCPU_EXT_FN rows take one of the free functions above, used for the band's region and for
    // the calc op sources, where five properties with getter and setter for two operands make 20
    // rows.
    table.insert(
        table.end(),
        {
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETDATAFIELD", TVeroBaseBarCode, GetDataField),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETDATAFIELD", TVeroBaseBarCode, SetDataField),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETDATAVIEW", TVeroBaseBarCode, GetDataView),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETDATAVIEW", TVeroBaseBarCode, SetDataView),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETAUTOSIZE", TVeroBaseBarCode, GetAutoSize),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETAUTOSIZE", TVeroBaseBarCode, SetAutoSize),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETFONT", TVeroBaseBarCode, GetFontObject),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETFONT", TVeroBaseBarCode, SetFontObject),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETTEXT", TVeroBaseBarCode, GetText),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETTEXT", TVeroBaseBarCode, SetText),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETBARCODEJUSTIFY", TVeroBaseBarCode, SetBarCodeJustify),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETBARCODEJUSTIFY", TVeroBaseBarCode, GetBarCodeJustify),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETBARWIDTH", TVeroBaseBarCode, SetBarWidth),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETBARWIDTH", TVeroBaseBarCode, GetBarWidth),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETBARHEIGHT", TVeroBaseBarCode, SetBarHeight),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETBARHEIGHT", TVeroBaseBarCode, GetBarHeight),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETBARTOP", TVeroBaseBarCode, GetBarTop),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETBARTOP", TVeroBaseBarCode, SetBarTop),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETTEXTJUSTIFY", TVeroBaseBarCode, SetTextJustify),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETTEXTJUSTIFY", TVeroBaseBarCode, GetTextJustify),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETUSECHECKSUM", TVeroBaseBarCode, SetUseChecksum),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETUSECHECKSUM", TVeroBaseBarCode, GetUseChecksum),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETWIDEFACTOR", TVeroBaseBarCode, SetWideFactor),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETWIDEFACTOR", TVeroBaseBarCode, GetWideFactor),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETPRINTREADABLE", TVeroBaseBarCode, SetPrintReadable),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETPRINTREADABLE", TVeroBaseBarCode, GetPrintReadable),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETPRINTCHECKSUM", TVeroBaseBarCode, SetPrintChecksum),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETPRINTCHECKSUM", TVeroBaseBarCode, GetPrintChecksum),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETPRINTTOP", TVeroBaseBarCode, SetPrintTop),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETPRINTTOP", TVeroBaseBarCode, GetPrintTop),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.SETBARCODEROTATION", TVeroBaseBarCode, SetBarCodeRotation),
            RCPU_EXT("VRCSBARS", "TVEROBASEBARCODE.GETBARCODEROTATION", TVeroBaseBarCode, GetBarCodeRotation),
            RCPU_EXT("VRCSBARS", "TVEROCODE39BARCODE.SETEXTENDED", TVeroCode39BarCode, SetExtended),
            RCPU_EXT("VRCSBARS", "TVEROCODE39BARCODE.GETEXTENDED", TVeroCode39BarCode, GetExtended),
            RCPU_EXT("VRCSBARS", "TVEROCODE128BARCODE.SETCODEPAGE", TVeroCode128BarCode, SetCodePage),
            RCPU_EXT("VRCSBARS", "TVEROCODE128BARCODE.GETCODEPAGE", TVeroCode128BarCode, GetCodePage),
            RCPU_EXT("VRCSBARS", "TVEROCODE128BARCODE.SETOPTIMIZE", TVeroCode128BarCode, SetOptimize),
            RCPU_EXT("VRCSBARS", "TVEROCODE128BARCODE.GETOPTIMIZE", TVeroCode128BarCode, GetOptimize),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.GETDATAFIELD", TVeroDataText, GetDataField),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.SETDATAFIELD", TVeroDataText, SetDataField),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.GETDATAVIEW", TVeroDataText, GetDataView),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.SETDATAVIEW", TVeroDataText, SetDataView),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.GETLOOKUPDATAVIEW", TVeroDataText, GetLookupDataView),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.SETLOOKUPDATAVIEW", TVeroDataText, SetLookupDataView),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.GETLOOKUPFIELD", TVeroDataText, GetLookupField),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.SETLOOKUPFIELD", TVeroDataText, SetLookupField),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.GETLOOKUPDISPLAY", TVeroDataText, GetLookupDisplay),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.SETLOOKUPDISPLAY", TVeroDataText, SetLookupDisplay),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.GETLOOKUPINVALID", TVeroDataText, GetLookupInvalid),
            RCPU_EXT("VRCSDATA", "TVERODATATEXT.SETLOOKUPINVALID", TVeroDataText, SetLookupInvalid),
            RCPU_EXT("VRCSDATA", "TVERODATAMEMO.GETDATAFIELD", TVeroDataMemo, GetDataField),
            RCPU_EXT("VRCSDATA", "TVERODATAMEMO.SETDATAFIELD", TVeroDataMemo, SetDataField),
            RCPU_EXT("VRCSDATA", "TVERODATAMEMO.GETDATAVIEW", TVeroDataMemo, GetDataView),
            RCPU_EXT("VRCSDATA", "TVERODATAMEMO.SETDATAVIEW", TVeroDataMemo, SetDataView),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETCALCTYPE", TVeroCalcText, GetCalcType),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETCALCTYPE", TVeroCalcText, SetCalcType),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETCONTROLLER", TVeroCalcText, GetController),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETCONTROLLER", TVeroCalcText, SetController),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETCOUNTBLANKS", TVeroCalcText, GetCountBlanks),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETCOUNTBLANKS", TVeroCalcText, SetCountBlanks),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETDATAVIEW", TVeroCalcText, GetDataView),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETDATAVIEW", TVeroCalcText, SetDataView),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETDATAFIELD", TVeroCalcText, GetDataField),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETDATAFIELD", TVeroCalcText, SetDataField),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETDISPLAYFORMAT", TVeroCalcText, GetDisplayFormat),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETDISPLAYFORMAT", TVeroCalcText, SetDisplayFormat),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETDISPLAYTYPE", TVeroCalcText, GetDisplayType),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETDISPLAYTYPE", TVeroCalcText, SetDisplayType),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETINITIALIZER", TVeroCalcText, GetInitializer),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETINITIALIZER", TVeroCalcText, SetInitializer),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETRUNNINGTOTAL", TVeroCalcText, GetRunningTotal),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.SETRUNNINGTOTAL", TVeroCalcText, SetRunningTotal),
            RCPU_EXT("VRCSDATA", "TVEROCALCTEXT.GETVALUE", TVeroCalcText, Result),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.GETVALUE", TVeroCalcVariable, GetValue),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.GETISNULL", TVeroCalcVariable, GetIsNull),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.GETDESTPARAM", TVeroCalcVariable, GetDestParam),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.SETDESTPARAM", TVeroCalcVariable, SetDestParam),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.GETDESTPIVAR", TVeroCalcVariable, GetDestPIVar),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.SETDESTPIVAR", TVeroCalcVariable, SetDestPIVar),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.GETDISPLAYFORMAT", TVeroCalcVariable, GetDisplayFormat),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.SETDISPLAYFORMAT", TVeroCalcVariable, SetDisplayFormat),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.GETDISPLAYTYPE", TVeroCalcVariable, GetDisplayType),
            RCPU_EXT("VRCSDATA", "TVEROCALCVARIABLE.SETDISPLAYTYPE", TVeroCalcVariable, SetDisplayType),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC1CALCVAR", GetCalcOpSourceCalcVar<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC1CALCVAR", SetCalcOpSourceCalcVar<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC1DATAFIELD", GetCalcOpSourceDataField<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC1DATAFIELD", SetCalcOpSourceDataField<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC1DATAVIEW", GetCalcOpSourceDataView<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC1DATAVIEW", SetCalcOpSourceDataView<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC1VALUE", GetCalcOpSourceValue<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC1VALUE", SetCalcOpSourceValue<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC1FUNCTION", GetCalcOpSourceFunction<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC1FUNCTION", SetCalcOpSourceFunction<1>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC2CALCVAR", GetCalcOpSourceCalcVar<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC2CALCVAR", SetCalcOpSourceCalcVar<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC2DATAFIELD", GetCalcOpSourceDataField<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC2DATAFIELD", SetCalcOpSourceDataField<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC2DATAVIEW", GetCalcOpSourceDataView<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC2DATAVIEW", SetCalcOpSourceDataView<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC2VALUE", GetCalcOpSourceValue<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC2VALUE", SetCalcOpSourceValue<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.GETSRC2FUNCTION", GetCalcOpSourceFunction<2>),
            RCPU_EXT_FN("VRCSDATA", "TVEROCALCOP.SETSRC2FUNCTION", SetCalcOpSourceFunction<2>),
            RCPU_EXT("VRCSDATA", "TVEROCALCOP.GETOPERATOR", TVeroCalcOp, GetOperator),
            RCPU_EXT("VRCSDATA", "TVEROCALCOP.SETOPERATOR", TVeroCalcOp, SetOperator),
            RCPU_EXT("VRCSDATA", "TVEROCALCOP.GETRESULTFUNCTION", TVeroCalcOp, GetResultFunction),
            RCPU_EXT("VRCSDATA", "TVEROCALCOP.SETRESULTFUNCTION", TVeroCalcOp, SetResultFunction),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.GETCALCTYPE", TVeroCalcTotal, GetCalcType),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.SETCALCTYPE", TVeroCalcTotal, SetCalcType),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.GETCALCVAR", TVeroCalcTotal, GetCalcVar),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.SETCALCVAR", TVeroCalcTotal, SetCalcVar),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.GETCONTROLLER", TVeroCalcTotal, GetController),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.SETCONTROLLER", TVeroCalcTotal, SetController),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.GETCOUNTBLANKS", TVeroCalcTotal, GetCountBlanks),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.SETCOUNTBLANKS", TVeroCalcTotal, SetCountBlanks),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.GETDATAVIEW", TVeroCalcTotal, GetDataView),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.SETDATAVIEW", TVeroCalcTotal, SetDataView),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.GETDATAFIELD", TVeroCalcTotal, GetDataField),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.SETDATAFIELD", TVeroCalcTotal, SetDataField),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.GETINITIALIZER", TVeroCalcTotal, GetInitializer),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.SETINITIALIZER", TVeroCalcTotal, SetInitializer),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.GETRUNNINGTOTAL", TVeroCalcTotal, GetRunningTotal),
            RCPU_EXT("VRCSDATA", "TVEROCALCTOTAL.SETRUNNINGTOTAL", TVeroCalcTotal, SetRunningTotal),
            RCPU_EXT("VRCSDATA", "TVEROCALCCONTROLLER.GETINITCALCVAR", TVeroCalcController, GetInitCalcVar),
            RCPU_EXT("VRCSDATA", "TVEROCALCCONTROLLER.SETINITCALCVAR", TVeroCalcController, SetInitCalcVar),
            RCPU_EXT("VRCSDATA", "TVEROCALCCONTROLLER.GETINITDATAFIELD", TVeroCalcController, GetInitDataField),
            RCPU_EXT("VRCSDATA", "TVEROCALCCONTROLLER.SETINITDATAFIELD", TVeroCalcController, SetInitDataField),
            RCPU_EXT("VRCSDATA", "TVEROCALCCONTROLLER.GETINITVALUE", TVeroCalcController, GetInitValue),
            RCPU_EXT("VRCSDATA", "TVEROCALCCONTROLLER.SETINITVALUE", TVeroCalcController, SetInitValue),
            RCPU_EXT("VRCSDATA", "TVERODATAMIRRORSECTION.GETCOMPARECASE", TVeroDataMirrorSection, GetCompareCase),
            RCPU_EXT("VRCSDATA", "TVERODATAMIRRORSECTION.SETCOMPARECASE", TVeroDataMirrorSection, SetCompareCase),
            RCPU_EXT("VRCSDATA", "TVERODATAMIRRORSECTION.GETDATAFIELD", TVeroDataMirrorSection, GetDataField),
            RCPU_EXT("VRCSDATA", "TVERODATAMIRRORSECTION.SETDATAFIELD", TVeroDataMirrorSection, SetDataField),
            RCPU_EXT("VRCSDATA", "TVERODATAMIRRORSECTION.GETDATAVIEW", TVeroDataMirrorSection, GetDataView),
            RCPU_EXT("VRCSDATA", "TVERODATAMIRRORSECTION.SETDATAVIEW", TVeroDataMirrorSection, SetDataView),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.GETCOLOR", TVeroLine, GetColor),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.SETCOLOR", TVeroLine, SetColor),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.GETLINESTYLE", TVeroLine, GetLineStyle),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.SETLINESTYLE", TVeroLine, SetLineStyle),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.GETLINEWIDTH", TVeroLine, GetLineWidth),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.SETLINEWIDTH", TVeroLine, SetLineWidth),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.GETLINEWIDTHTYPE", TVeroLine, GetLineWidthType),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.SETLINEWIDTHTYPE", TVeroLine, SetLineWidthType),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.GETNESW", TVeroLine, GetNESW),
            RCPU_EXT("VRCSDRAW", "TVEROLINE.SETNESW", TVeroLine, SetNESW),
            RCPU_EXT("VRCSDRAW", "TVEROSURFACE.SETFORECOLOR", TVeroSurface, SetForeColor),
            RCPU_EXT("VRCSDRAW", "TVEROSURFACE.GETFORECOLOR", TVeroSurface, GetForeColor),
            RCPU_EXT("VRCSDRAW", "TVEROSURFACE.SETLINEWIDTH", TVeroSurface, SetLineWidth),
            RCPU_EXT("VRCSDRAW", "TVEROSURFACE.GETLINEWIDTH", TVeroSurface, GetLineWidth),
            RCPU_EXT("VRCSDRAW", "TVEROSURFACE.SETLINESTYLE", TVeroSurface, SetLineStyle),
            RCPU_EXT("VRCSDRAW", "TVEROSURFACE.GETLINESTYLE", TVeroSurface, GetLineStyle),
            RCPU_EXT("VRCSDRAW", "TVEROSURFACE.SETBACKCOLOR", TVeroSurface, SetBackColor),
            RCPU_EXT("VRCSDRAW", "TVEROSURFACE.GETBACKCOLOR", TVeroSurface, GetBackColor),
            RCPU_EXT("VRCSDRAW", "TVERORECTANGLE.GETHRADIUS", TVeroRectangle, GetHRadius),
            RCPU_EXT("VRCSDRAW", "TVERORECTANGLE.SETHRADIUS", TVeroRectangle, SetHRadius),
            RCPU_EXT("VRCSDRAW", "TVERORECTANGLE.GETVRADIUS", TVeroRectangle, GetVRadius),
            RCPU_EXT("VRCSDRAW", "TVERORECTANGLE.SETVRADIUS", TVeroRectangle, SetVRadius),
            RCPU_EXT("VRCSRPT", "TVEROREGION.GETCOLUMNS", TVeroRegion, GetColumns),
            RCPU_EXT("VRCSRPT", "TVEROREGION.SETCOLUMNS", TVeroRegion, SetColumns),
            RCPU_EXT("VRCSRPT", "TVEROREGION.GETCOLUMNSPACING", TVeroRegion, GetColumnSpacing),
            RCPU_EXT("VRCSRPT", "TVEROREGION.SETCOLUMNSPACING", TVeroRegion, SetColumnSpacing),
            RCPU_EXT_FN("VRCSRPT", "TVEROBAND.GETREGION", BandRegion),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETALLOWSPLIT", TVeroBand, GetAllowSplit),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETALLOWSPLIT", TVeroBand, SetAllowSplit),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETDESIGNERHIDE", TVeroBand, GetDesignerHide),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETDESIGNERHIDE", TVeroBand, SetDesignerHide),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETFINISHNEWPAGE", TVeroBand, GetFinishNewPage),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETFINISHNEWPAGE", TVeroBand, SetFinishNewPage),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETGROUPDATAVIEW", TVeroBand, GetGroupDataView),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETGROUPDATAVIEW", TVeroBand, SetGroupDataView),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETGROUPKEY", TVeroBand, GetGroupKey),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETGROUPKEY", TVeroBand, SetGroupKey),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETMINHEIGHTLEFT", TVeroBand, GetMinHeightLeft),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETMINHEIGHTLEFT", TVeroBand, SetMinHeightLeft),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETPOSITIONMODE", TVeroBand, GetPositionMode),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETPOSITIONMODE", TVeroBand, SetPositionMode),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETPOSITIONVALUE", TVeroBand, GetPositionValue),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETPOSITIONVALUE", TVeroBand, SetPositionValue),
            RCPU_EXT("VRCSRPT", "TVEROBAND.GETSTARTNEWPAGE", TVeroBand, GetStartNewPage),
            RCPU_EXT("VRCSRPT", "TVEROBAND.SETSTARTNEWPAGE", TVeroBand, SetStartNewPage),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.GETCOLUMNS", TVeroIterateBand, GetColumns),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.SETCOLUMNS", TVeroIterateBand, SetColumns),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.GETCOLUMNSPACING", TVeroIterateBand, GetColumnSpacing),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.SETCOLUMNSPACING", TVeroIterateBand, SetColumnSpacing),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.GETKEEPBODYTOGETHER", TVeroIterateBand, GetKeepBodyTogether),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.SETKEEPBODYTOGETHER", TVeroIterateBand, SetKeepBodyTogether),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.GETKEEPROWTOGETHER", TVeroIterateBand, GetKeepRowTogether),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.SETKEEPROWTOGETHER", TVeroIterateBand, SetKeepRowTogether),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.GETMAXROWS", TVeroIterateBand, GetMaxRows),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.SETMAXROWS", TVeroIterateBand, SetMaxRows),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.GETINITTOFIRST", TVeroIterateBand, GetInitToFirst),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.SETINITTOFIRST", TVeroIterateBand, SetInitToFirst),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.GETORPHANROWS", TVeroIterateBand, GetOrphanRows),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.SETORPHANROWS", TVeroIterateBand, SetOrphanRows),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.GETWIDOWROWS", TVeroIterateBand, GetWidowRows),
            RCPU_EXT("VRCSRPT", "TVEROITERATEBAND.SETWIDOWROWS", TVeroIterateBand, SetWidowRows),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.GETDATAVIEW", TVeroDataBand, GetDataView),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.SETDATAVIEW", TVeroDataBand, SetDataView),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.GETDETAILKEY", TVeroDataBand, GetDetailKey),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.SETDETAILKEY", TVeroDataBand, SetDetailKey),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.GETMASTERDATAVIEW", TVeroDataBand, GetMasterDataView),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.SETMASTERDATAVIEW", TVeroDataBand, SetMasterDataView),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.GETMASTERKEY", TVeroDataBand, GetMasterKey),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.SETMASTERKEY", TVeroDataBand, SetMasterKey),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.GETSORTKEY", TVeroDataBand, GetSortKey),
            RCPU_EXT("VRCSRPT", "TVERODATABAND.SETSORTKEY", TVeroDataBand, SetSortKey),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.GETDATAVIEW", TVeroDataCycle, GetDataView),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.SETDATAVIEW", TVeroDataCycle, SetDataView),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.GETDETAILKEY", TVeroDataCycle, GetDetailKey),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.SETDETAILKEY", TVeroDataCycle, SetDetailKey),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.GETINITTOFIRST", TVeroDataCycle, GetInitToFirst),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.SETINITTOFIRST", TVeroDataCycle, SetInitToFirst),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.GETMASTERDATAVIEW", TVeroDataCycle, GetMasterDataView),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.SETMASTERDATAVIEW", TVeroDataCycle, SetMasterDataView),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.GETMASTERKEY", TVeroDataCycle, GetMasterKey),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.SETMASTERKEY", TVeroDataCycle, SetMasterKey),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.GETMAXROWS", TVeroDataCycle, GetMaxRows),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.SETMAXROWS", TVeroDataCycle, SetMaxRows),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.GETSORTKEY", TVeroDataCycle, GetSortKey),
            RCPU_EXT("VRCSRPT", "TVERODATACYCLE.SETSORTKEY", TVeroDataCycle, SetSortKey),
            RCPU_EXT("VRCSSTD", "TVEROFONTMASTER.GETFONT", TVeroFontMaster, GetFont),
            RCPU_EXT("VRCSSTD", "TVEROFONTMASTER.SETFONT", TVeroFontMaster, SetFont),
            RCPU_EXT("VRCSSTD", "TVEROPAGENUMINIT.GETINITVALUE", TVeroPageNumInit, GetInitValue),
            RCPU_EXT("VRCSSTD", "TVEROPAGENUMINIT.SETINITVALUE", TVeroPageNumInit, SetInitValue),
            RCPU_EXT("VRCSSTD", "TVEROPAGENUMINIT.GETINITDATAVIEW", TVeroPageNumInit, GetInitDataView),
            RCPU_EXT("VRCSSTD", "TVEROPAGENUMINIT.SETINITDATAVIEW", TVeroPageNumInit, SetInitDataView),
            RCPU_EXT("VRCSSTD", "TVEROPAGENUMINIT.GETINITDATAFIELD", TVeroPageNumInit, GetInitDataField),
            RCPU_EXT("VRCSSTD", "TVEROPAGENUMINIT.SETINITDATAFIELD", TVeroPageNumInit, SetInitDataField),
            RCPU_EXT("VRCSSTD", "TVEROCUSTOMTEXT.GETFONTMIRROR", TVeroCustomText, GetFontMirror),
            RCPU_EXT("VRCSSTD", "TVEROCUSTOMTEXT.SETFONTMIRROR", TVeroCustomText, SetFontMirror),
            RCPU_EXT("VRCSSTD", "TVEROCUSTOMTEXT.GETCOLOR", TVeroCustomText, GetColor),
            RCPU_EXT("VRCSSTD", "TVEROCUSTOMTEXT.SETCOLOR", TVeroCustomText, SetColor),
            RCPU_EXT("VRCSSTD", "TVEROCUSTOMTEXT.GETFONT", TVeroCustomText, GetOwnFont),
            RCPU_EXT("VRCSSTD", "TVEROCUSTOMTEXT.SETFONT", TVeroCustomText, SetOwnFont),
            RCPU_EXT("VRCSSTD", "TVEROTEXT.GETROTATION", TVeroText, GetRotation),
            RCPU_EXT("VRCSSTD", "TVEROTEXT.SETROTATION", TVeroText, SetRotation),
            RCPU_EXT("VRCSSTD", "TVEROTEXT.GETTRUNCATE", TVeroText, GetTruncate),
            RCPU_EXT("VRCSSTD", "TVEROTEXT.SETTRUNCATE", TVeroText, SetTruncate),
            RCPU_EXT("VRCSSTD", "TVEROSECTION.GETWASTEFIT", TVeroSection, GetWasteFit),
            RCPU_EXT("VRCSSTD", "TVEROSECTION.SETWASTEFIT", TVeroSection, SetWasteFit),
            RCPU_EXT("VRCSSTD", "TVEROBASEIMAGE.GETMATCHSIDE", TVeroBaseImage, GetMatchSide),
            RCPU_EXT("VRCSSTD", "TVEROBASEIMAGE.SETMATCHSIDE", TVeroBaseImage, SetMatchSide),
            RCPU_EXT("VRCSSTD", "TVEROBASEIMAGE.GETFILELINK", TVeroBaseImage, GetFileLink),
            RCPU_EXT("VRCSSTD", "TVEROBASEIMAGE.SETFILELINK", TVeroBaseImage, SetFileLink),
            RCPU_EXT("VRCSSTD", "TVEROBASEIMAGE.GETDATAFIELD", TVeroBaseImage, GetDataField),
            RCPU_EXT("VRCSSTD", "TVEROBASEIMAGE.SETDATAFIELD", TVeroBaseImage, SetDataField),
            RCPU_EXT("VRCSSTD", "TVEROBASEIMAGE.GETDATAVIEW", TVeroBaseImage, GetDataView),
            RCPU_EXT("VRCSSTD", "TVEROBASEIMAGE.SETDATAVIEW", TVeroBaseImage, SetDataView),
            RCPU_EXT("VRCSSTD", "TVEROGRAPHICIMAGE.IMAGENAME", TVeroGraphicImage, ImageName),
            RCPU_EXT("VRCSSTD", "TVEROGRAPHICIMAGE.IMAGEFILTER", TVeroGraphicImage, ImageFilter),
            RCPU_EXT("VRCSSTD", "TVEROMAILMERGEITEM.GETCASEMATTERS", TVeroMailMergeItem, GetCaseMatters),
            RCPU_EXT("VRCSSTD", "TVEROMAILMERGEITEM.SETCASEMATTERS", TVeroMailMergeItem, SetCaseMatters),
            RCPU_EXT("VRCSSTD", "TVEROMAILMERGEITEM.GETREPLACESTRING", TVeroMailMergeItem, GetReplaceString),
            RCPU_EXT("VRCSSTD", "TVEROMAILMERGEITEM.SETREPLACESTRING", TVeroMailMergeItem, SetReplaceString),
            RCPU_EXT("VRCSSTD", "TVEROMAILMERGEITEM.GETSEARCHTOKEN", TVeroMailMergeItem, GetSearchToken),
            RCPU_EXT("VRCSSTD", "TVEROMAILMERGEITEM.SETSEARCHTOKEN", TVeroMailMergeItem, SetSearchToken),
            RCPU_EXT("VRCSSTD", "TVEROMEMO.GETCONTAINSRTF", TVeroMemo, GetContainsRTF),
            RCPU_EXT("VRCSSTD", "TVEROMEMO.SETCONTAINSRTF", TVeroMemo, SetContainsRTF),
            RCPU_EXT("VRCSSTD", "TVEROMEMO.GETEXPANDPARENT", TVeroMemo, GetExpandParent),
            RCPU_EXT("VRCSSTD", "TVEROMEMO.SETEXPANDPARENT", TVeroMemo, SetExpandParent),
            RCPU_EXT("VRCSSTD", "TVEROMEMO.GETMEMOTEXT", TVeroMemo, GetMemoText),
            RCPU_EXT("VRCSSTD", "TVEROMEMO.SETMEMOTEXT", TVeroMemo, SetMemoText),
            RCPU_EXT("VRCSSTD", "TVEROMEMO.GETTRUNCATE", TVeroMemo, GetTruncate),
            RCPU_EXT("VRCSSTD", "TVEROMEMO.SETTRUNCATE", TVeroMemo, SetTruncate),
        });
}
