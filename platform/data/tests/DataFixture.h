// Shared fixtures of the dataset framework's tests: a table of numbered rows and a data link
// that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/data/MemDataSet.h"

// A table ID (integer), Name (string 20), Area (string 5), Amount (float) with `rows` records:
// ID i, Name "Row i", Area "A" for odd ids and "B" for even ones, Amount i * 1.5.
inline void FillRows(TMemDataSet& table, int rows) {
    table.DefineField("ID", ftInteger);
    table.DefineField("Name", ftString, 20);
    table.DefineField("Area", ftString, 5);
    table.DefineField("Amount", ftFloat);
    table.Open();
    for (int i = 1; i <= rows; ++i)
        table.AppendRecord(
            {Variant(i), Variant("Row " + std::to_string(i)), Variant(i % 2 ? "A" : "B"), Variant(i * 1.5)});
    table.First();
}

// The IDs from the current record to the end.
inline std::vector<int> IdsForward(TMemDataSet& table) {
    std::vector<int> ids;
    while (!table.GetEof()) {
        ids.push_back(table.FieldByName("ID")->GetAsInteger());
        table.Next();
    }
    return ids;
}

class TRecordingLink : public TDataLink {
public:
    std::vector<std::string> Log;
    TField* LastField = nullptr;

    std::string Joined() const {
        std::string s;
        for (const std::string& e : Log) s += (s.empty() ? "" : ",") + e;
        return s;
    }

protected:
    void ActiveChanged() override { Log.push_back(GetActive() ? "active" : "inactive"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    void DataSetScrolled(int distance) override { Log.push_back("scrolled " + std::to_string(distance)); }
    void EditingChanged() override { Log.push_back(GetEditing() ? "editing" : "not editing"); }
    void LayoutChanged() override { Log.push_back("layout"); }
    void RecordChanged(TField* field) override {
        LastField = field;
        Log.push_back(field ? "record " + field->GetFieldName() : "record");
    }
    void UpdateData() override { Log.push_back("update"); }
    void CheckBrowseMode() override { Log.push_back("check"); }
};
