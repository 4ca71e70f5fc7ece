// Painting of the data-aware grid: fixed cells in the classic raised look, record rows read
// from the data link's buffers (never from the dataset's source), the two scroll bars.
#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/gfx/Gdi.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/ScrollBars.h"

namespace {

// The edge is drawn inside the filled rectangle, so neighbouring fixed cells need no gap between
// them.
void DrawFixedCell(TCanvas* c, TRect r, TColor color) {
    c->FillSolid(r, color);
    ::DrawEdge(c, r, BDR_RAISEDINNER, BF_RECT);
}

}  // namespace

// Paints from back to front: background, indicator strip, titles, record rows, then the scroll
// bars. Later steps cover earlier ones, so the order matters.
void TCustomDBGrid::Paint() {
    TCanvas* c = GetCanvas();
    const TRect client = GetClientRect();
    const TRect area = DataArea();
    c->FillSolid(area, GetColor());
    // Starts from the grid's own font on each paint, because the title and row code below changes
    // the canvas font's colour.
    c->GetFont()->Assign(*FFont);

    const int32_t indicator = IndicatorWidth();
    if (indicator > 0) c->FillSolid(TRect{area.Left, area.Top, area.Left + indicator, area.Bottom}, FFixedColor);
    if (FOptions.Contains(dgTitles)) PaintTitles(c, area);

    if (TDataSet* dataset = ActiveDataSet(); dataset && !dataset->IsEmpty()) {
        const int current = GetCurrentRow();
        // Walks the rows the link has buffered, which may be fewer than fit in the view; the
        // background already filled shows below the last one.
        for (int row = 0; row < FDataLink->GetRecordCount(); ++row) PaintRow(c, area, row, row == current);
    }

    int32_t position, page, range;
    VertBarGeometry(position, page, range);
    DrawScrollBar(c, VertBarRect(), true, position, page, range);
    if (HorzBarNeeded()) {
        DrawScrollBar(c, HorzBarRect(), false, FLeftColumn, 1, MaxLeftColumn());
        // Fills the corner that neither bar covers when both are shown.
        c->FillSolid(TRect{area.Right, area.Bottom, client.Right, client.Bottom}, clBtnFace);
    }
}

void TCustomDBGrid::PaintTitles(TCanvas* c, const TRect& area) {
    const int32_t height = TitleHeight();
    const int32_t indicator = IndicatorWidth();
    if (indicator > 0)
        DrawFixedCell(c, TRect{area.Left, area.Top, area.Left + indicator, area.Top + height}, FFixedColor);
    int32_t right = area.Left + indicator;
    for (int i = FLeftColumn; i < FColumns->GetCount() && right < area.Right; ++i) {
        if (!ColumnShown(i)) continue;
        TRect r = CellRect(i, 0);
        r.Top = area.Top;
        r.Bottom = area.Top + height;
        // Widens the title by the one pixel that CellRect leaves for the column line, so titles
        // touch: a cell from 11 to 61 gets a title from 11 to 62.
        r.Right += FOptions.Contains(dgColLines) ? 1 : 0;
        DrawFixedCell(c, r, FFixedColor);
        c->GetBrush()->SetStyle(bsClear);
        c->GetFont()->SetColor(clBtnText);
        c->TextRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, r.Left + 2, r.Top + 2,
                    FColumns->GetItem(i)->GetTitle()->GetCaption());
        right = r.Right;
    }
    // Continues the fixed colour from the last title to the edge of the area.
    if (right < area.Right) c->FillSolid(TRect{right, area.Top, area.Right, area.Top + height}, FFixedColor);
}

// Draws the strip's cell for one row, with a mark on the current row that depends on the dataset's
// state.
void TCustomDBGrid::PaintIndicator(TCanvas* c, const TRect& r, bool current) {
    DrawFixedCell(c, r, FFixedColor);
    if (!current) return;
    TDataSet* dataset = ActiveDataSet();
    const TDataSetState state = dataset ? dataset->GetState() : dsBrowse;
    const int32_t cx = r.Left + r.Width() / 2;
    const int32_t cy = r.Top + r.Height() / 2;
    c->GetPen()->SetColor(clBtnText);
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(clBtnText);
    if (state == dsInsert) {
        // An asterisk: the new record.
        c->MoveTo(cx - 3, cy);
        // GDI leaves out a line's end point, so going from cx - 3 to cx + 4 paints seven pixels
        // centred on cx. The other strokes are built the same way.
        c->LineTo(cx + 4, cy);
        c->MoveTo(cx, cy - 3);
        c->LineTo(cx, cy + 4);
        c->MoveTo(cx - 2, cy - 2);
        c->LineTo(cx + 3, cy + 3);
        c->MoveTo(cx - 2, cy + 2);
        c->LineTo(cx + 3, cy - 3);
    } else if (state == dsEdit) {
        // An I-beam: the record is being edited.
        c->MoveTo(cx, cy - 4);
        c->LineTo(cx, cy + 5);
        c->MoveTo(cx - 2, cy - 4);
        c->LineTo(cx + 3, cy - 4);
        c->MoveTo(cx - 2, cy + 4);
        c->LineTo(cx + 3, cy + 4);
    } else {
        // A triangle pointing at the current record.
        c->Polygon({TPoint{cx - 2, cy - 4}, TPoint{cx + 2, cy}, TPoint{cx - 2, cy + 4}});
    }
}

void TCustomDBGrid::PaintRow(TCanvas* c, const TRect& area, int row, bool current) {
    const int32_t top = area.Top + TitleHeight() + row * FRowHeight;
    // A row may start below the area, since the view counts at least one row however small the
    // grid is.
    if (top >= area.Bottom) return;
    const int32_t indicator = IndicatorWidth();
    if (indicator > 0) PaintIndicator(c, TRect{area.Left, top, area.Left + indicator, top + FRowHeight}, current);

    // While a cell is being edited the focus is in the editor, not the grid; counting it here
    // keeps the selection highlighted.
    const bool showSelection = Focused() || (FEditor && FEditor->Focused()) || FOptions.Contains(dgAlwaysShowSelection);
    const int32_t lineBottom = top + FRowHeight - 1;
    int32_t right = area.Left + indicator;
    for (int i = FLeftColumn; i < FColumns->GetCount() && right < area.Right; ++i) {
        if (!ColumnShown(i)) continue;
        const TRect r = CellRect(i, row);
        // An empty rectangle for a shown column means that it starts beyond the right edge, or
        // that the row is out of view, so nothing further right can be visible either.
        if (IsRectEmpty(r)) break;
        const bool selected = current && showSelection && (FOptions.Contains(dgRowSelect) || i == FSelectedIndex);
        const TColor back = selected ? clHighlight : GetColor();
        c->FillSolid(r, back);
        c->GetBrush()->SetStyle(bsClear);
        c->GetFont()->SetColor(selected ? clHighlightText : FFont->GetColor());
        c->TextRect(r, r.Left + 2, r.Top + 2, CellText(i, row));
        // With dgRowSelect the whole row is highlighted, so no single cell gets a focus rectangle.
        if (current && i == FSelectedIndex && Focused() && !FOptions.Contains(dgRowSelect)) ::DrawFocusRect(c, r);
        right = r.Right;
        if (FOptions.Contains(dgColLines)) {
            c->FillSolid(TRect{right, top, right + 1, top + FRowHeight}, clSilver);
            ++right;
        }
    }
    // CellRect leaves the row's last pixel free for this line. It stops at the last painted column
    // instead of running across the empty area.
    if (FOptions.Contains(dgRowLines))
        c->FillSolid(TRect{area.Left + indicator, lineBottom, std::min(right, area.Right), lineBottom + 1}, clSilver);
}
