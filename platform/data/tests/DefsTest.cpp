/*
 * Checks that field definitions give each column one name and number, that index definitions are
 * found by name or by the fields their key begins with, and that property lists of framework
 * classes can be read and written through. The first test goes on to build a live field from a
 * definition, and the last closes an open table by way of its property entry. Each test makes its
 * own objects, so they share no state.
 */
#include <gtest/gtest.h>

#include "platform/data/tests/DataFixture.h"
#include "platform/rtl/PropInfo.h"

namespace {

TEST(DefsTest, FieldDefsNameTheirColumnsOnce) {
    TMemDataSet table(nullptr);
    table.SetName("T");
    TFieldDefs& defs = *table.GetFieldDefs();
    // Field numbers count from 1 and list positions from 0: ID has number 1 and position 0, Code
    // has position 1.
    TFieldDef* id = defs.Add("ID", ftInteger, 0, true);
    defs.Add("Code", ftFixedChar, 4);
    EXPECT_EQ(id->GetFieldNo(), 1);
    EXPECT_TRUE(id->GetRequired());
    EXPECT_EQ(defs.IndexOf("code"), 1);
    EXPECT_EQ(defs.FindDef("none"), nullptr);
    // Names compare without case, so "id" clashes with the "ID" already there.
    EXPECT_THROW(defs.Add("id", ftString, 3), EDatabaseError);
    try {
        defs.Find("Other");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "T: Field 'Other' not found");
    }
    // A field made from a definition keeps the definition's own type among those sharing a class.
    std::unique_ptr<TField> code(defs.GetItem(1)->CreateField(nullptr, nullptr));
    EXPECT_EQ(code->ClassType(), TStringField::StaticClass());
    EXPECT_EQ(code->GetDataType(), ftFixedChar);
    EXPECT_EQ(code->GetSize(), 4);
}

TEST(DefsTest, IndexDefsFindIndexesByNameAndLeadingFields) {
    TIndexDefs defs(nullptr);
    defs.Add("Primary", "ID", {ixPrimary, ixUnique});
    defs.Add("ByArea", "Area;Name", {});
    defs.Add("ByNameCI", "Name", {ixCaseInsensitive});
    defs.Add("Expr", "UPPER(Name)", {ixExpression});
    EXPECT_EQ(defs.GetItem(3)->GetExpression(), "UPPER(Name)");
    EXPECT_EQ(defs.Find("byarea")->GetFields(), "Area;Name");
    EXPECT_THROW(defs.Find("Nope"), EDatabaseError);
    EXPECT_EQ(defs.GetIndexForFields("area", false)->GetName(), "ByArea");
    EXPECT_EQ(defs.GetIndexForFields("Area; Name", false)->GetName(), "ByArea");
    // Order matters: the key "Area;Name" serves a search on Area or on Area and Name, but not one
    // that begins with Name.
    EXPECT_EQ(defs.GetIndexForFields("Name;Area", false), nullptr);
    EXPECT_EQ(defs.GetIndexForFields("Name", true)->GetName(), "ByNameCI");
    EXPECT_EQ(defs.GetIndexForFields("", false), nullptr);
    EXPECT_THROW(defs.FindIndexForFields("Amount"), EDatabaseError);
}

TEST(DefsTest, PublishedPropertiesOfTheFrameworkClasses) {
    auto names = [](TClass cls) {
        std::vector<AnsiString> result;
        for (const TPropInfo* info : cls->Properties()) result.push_back(info->GetName());
        return result;
    };
    // The comparison is exact in content and order, so a newly published property has to be added
    // here in its place.
    EXPECT_EQ(names(TDataSet::StaticClass()),
              (std::vector<AnsiString>{"Name", "Tag", "Active", "AutoCalcFields", "Filter", "Filtered"}));
    EXPECT_EQ(names(TDataSource::StaticClass()),
              (std::vector<AnsiString>{"Name", "Tag", "AutoEdit", "DataSet", "Enabled"}));
    TMemDataSet table(nullptr);
    FillRows(table, 1);
    const TPropInfo* active = nullptr;
    for (const TPropInfo* info : TMemDataSet::StaticClass()->Properties())
        if (info->GetName() == "Active") active = info;
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetOrd(&table), 1);
    // Writing 0 through the property entry really closes the table.
    active->SetOrd(&table, 0);
    EXPECT_FALSE(table.GetActive());
}

}  // namespace
