// Memo buffers: a multi-line, possibly formatted text printed into a horizontal range of the page
// through a TBaseReport, wrapping words, keeping paragraph formatting and continuing across
// columns and pages. Format blocks (VpRTF.h) are kept apart from the plain text as format items.
#pragma once

#include <cstdint>
#include <vector>

#include "report/output/VpDefine.h"
#include "report/output/VpRTF.h"

class TBaseReport;
class TStream;

class TBaseMemoBuf : public TObject {
public:
    TBaseReport* GetBaseReport() const { return FBaseReport; }
    void SetBaseReport(TBaseReport* report) { FBaseReport = report; }
    TPrintJustify GetJustify() const { return FJustify; }
    void SetJustify(TPrintJustify value) { FJustify = value; }
    // The print range in the report's user units.
    double GetPrintStart() const { return FPrintStart; }
    void SetPrintStart(double value) { FPrintStart = value; }
    double GetPrintEnd() const { return FPrintEnd; }
    void SetPrintEnd(double value) { FPrintEnd = value; }

    virtual AnsiString GetLine(bool& endOfParagraph) = 0;
    virtual int MemoLinesLeft() = 0;
    // Returns the height used in user units.
    virtual double PrintLines(int lines, bool drawTabs) = 0;

protected:
    TBaseReport* FBaseReport = nullptr;
    TPrintJustify FJustify = pjLeft;
    double FPrintStart = 0;
    double FPrintEnd = 0;
};

// One format block and the plain-text offset before which it applies.
struct TVPTFItem {
    AnsiString FormatText;
    int32_t Position = 0;
};

class TMemoBuf : public TBaseMemoBuf {
public:
    TMemoBuf();

    void SetText(const AnsiString& text);
    void SetRTFText(const AnsiString& text);
    void SetData(const char* data, size_t length);
    // Reads from the stream's position to its end, or `count` bytes when count > 0.
    void LoadFromStream(TStream& stream, int64_t count = 0);
    // The plain text, without format blocks.
    const AnsiString& GetText() const { return FBuffer; }
    const std::vector<TVPTFItem>& GetItems() const { return FItems; }
    bool GetFormatAware() const { return FFormatAware; }
    void SetFormatAware(bool value) { FFormatAware = value; }

    bool Empty() const { return FBuffer.empty() || FPos >= FBuffer.size(); }
    void Reset();
    void SaveState();
    void RestoreState();
    size_t GetPos() const { return FPos; }
    void SetPos(size_t n) { FPos = n > FBuffer.size() ? FBuffer.size() : n; }
    bool SearchFirst(const AnsiString& text, bool caseMatters);
    bool SearchNext();
    void ReplaceAll(const AnsiString& searchText, const AnsiString& replaceText, bool caseMatters);

    AnsiString GetLine(bool& endOfParagraph) override;
    int MemoLinesLeft() override;
    double PrintLines(int lines, bool drawTabs) override;
    double PrintHeight(double height, bool drawTabs);
    double MemoHeightLeft();

private:
    struct TReadState {
        size_t Pos = 0;
        bool ParaStart = true;
        bool FirstWord = true;
    };
    void CheckReport() const;
    // The next token: blanks before it and the word; paragraph end sets `paraEnd`.
    bool ReadWord(AnsiString& blanks, AnsiString& word, bool& paraEnd);
    // The format blocks of items in [from, to) positions, placed at their offsets into text taken from `from`.
    AnsiString WithBlocks(size_t from, size_t to) const;
    TFormatState FormatAt(size_t pos) const;
    int32_t LineWidthPixels(const AnsiString& text);
    AnsiString GetLineWidth(bool& endOfParagraph, int32_t available);
    void PrintOneLine(const AnsiString& line, bool endOfParagraph);
    bool HasFormat() const { return !FItems.empty(); }

    AnsiString FBuffer;
    size_t FPos = 0;
    bool FParaStart = true;
    bool FFirstWord = true;
    TReadState FSaved;
    AnsiString FSearchText;
    bool FCaseMatters = false;
    bool FRTF = false;
    bool FFormatAware = true;
    std::vector<TVPTFItem> FItems;
    TFormatState FFormat;
    double FLineLeftIndent = 0;
    double FLineRightIndent = 0;
    double FHeightBudget = 0;
};
