// The data grid's editing cases written once over any dataset: clicks, typing and posting, Esc, a refused text,
// and filters. A test executable gives the dataset and a reader of what it stored, derives a fixture from
// GridEditingTest, and instantiates the cases with GridEditingCases().
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/DBGrids.h"
#include "testing/gui/GuiFixture.h"

// Makes the dataset the cases run over: fields "ID" (integer), "Name" (string 20) and "Area" (string 5), rows with
// ID i, Name "Row i" and Area "A" for odd ids and "B" for even ones, in ID order.
class TGridDataSetMaker {
public:
    virtual ~TGridDataSetMaker() = default;
    // An open dataset owned by `owner`, at its first record.
    virtual TDataSet* Make(TComponent* owner, int rows) = 0;
    // The Name stored for the record with the id, read back from where the dataset keeps its records, past any
    // buffer of the open dataset; "-" when there is no such record.
    virtual AnsiString StoredName(TDataSet& dataset, int id) = 0;
};

class GridEditingTest;

struct TGridCase {
    const char* Name;
    void (*Run)(GridEditingTest& t);
};

class GridEditingTest : public GuiTest, public ::testing::WithParamInterface<TGridCase> {
public:
    // Fills the dataset and shows it in the grid on a shown form with the grid focused.
    void Attach(int rows);
    void Key(uint16_t vk);
    void Type(const char* text);
    void Click(int column, int row);
    int CurrentId() const;
    AnsiString CurrentText(int column) const;
    AnsiString StoredName(int id) { return Maker->StoredName(*Table, id); }
    size_t ExceptionCount() const { return Exceptions.size(); }

    TForm* Form = nullptr;
    TDataSet* Table = nullptr;
    TDataSource* Source = nullptr;
    TDBGrid* Grid = nullptr;

protected:
    // The dataset's maker; set by the derived fixture before the case runs.
    TGridDataSetMaker* Maker = nullptr;
    void RunCase() { GetParam().Run(*this); }
};

const std::vector<TGridCase>& GridEditingCases();
inline std::string GridCaseName(const ::testing::TestParamInfo<TGridCase>& info) { return info.param.Name; }
