/*
 * Checks the conversions from the editable field and index definitions to the engine's fields,
 * indexes and constraints, and from those back again and on to the framework's field definitions.
 * The tests start from the same four fields: FillFields describes them, AdvDefsToEngineDefs turns
 * them into engine definitions, and those are then compared or converted back. Index columns are
 * looked up by name in the engine fields, so the fields have to be converted before an index on
 * them. Refusals are told apart by the native error number the exception carries.
 */
#include <gtest/gtest.h>

#include "db/components/OAKAdvancedDefs.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"

namespace {

// Gives 0 when the action throws nothing, so a test expecting an error number also fails if the
// action succeeds. Exceptions of other types pass through and fail the test.
int32_t NativeErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOAKException& e) {
        return e.GetNativeError();
    }
    return 0;
}

// A topic-like table: a required autoincrement key, a name, a ranged level and a memo.
void FillFields(TOAKAdvFieldDefs& fields) {
    TOAKAdvFieldDef* id = fields.AddFieldDef();
    id->Name = "ID";
    id->AdvancedType = aftAutoInc;
    id->Required = true;
    TOAKAdvFieldDef* name = fields.AddFieldDef();
    name->Name = "Name";
    name->AdvancedType = aftString;
    name->Size = 40;
    name->Required = true;
    TOAKAdvFieldDef* level = fields.AddFieldDef();
    level->Name = "Level";
    level->AdvancedType = aftInteger;
    level->MinValue.SetAsInteger(1);
    level->MaxValue.SetAsInteger(6);
    TOAKAdvFieldDef* notes = fields.AddFieldDef();
    notes->Name = "Notes";
    notes->AdvancedType = aftMemo;
}

}  // namespace

TEST(OAKAdvancedDefs, IndexColumnsTakeListsOptionsAndLengths) {
    TOAKAdvFieldDefs fields;
    FillFields(fields);
    TOAKFieldDefs engineFields;
    TOAKIndexDefs engineIndexes;
    TOAKConstraintDefs constraints;
    AdvDefsToEngineDefs(fields, TOAKAdvIndexDefs(), engineFields, engineIndexes, constraints);

    TOAKAdvIndexDef adv;
    adv.Name = "ByAll";
    adv.Fields = "Name;Level;ID";
    // Written in lower case on purpose: it has to match the field "Level" whatever the case, and
    // so make the second column the descending one.
    adv.DescFields = "level";
    // One length for three columns: it goes to the first, and the columns left without one get 20.
    adv.IndexedLengths = "10";
    adv.Options = aioCaseInsensitive | aioUnique;
    TOAKIndexDef index;
    AdvIndexDefToEngineIndexDef(adv, engineFields, index);
    ASSERT_EQ(index.GetColumnCount(), 3);
    EXPECT_TRUE(index.GetUnique());
    EXPECT_FALSE(index.GetPrimary());
    const int32_t lengths[] = {10, 20, 20};
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(index.GetColumn(c).GetIndexedLength(), lengths[c]);
        EXPECT_TRUE(index.GetColumn(c).GetCaseInsensitive());
        EXPECT_EQ(index.GetColumn(c).GetDescending(), c == 1);
    }

    // "Name" is a field and "Missing" is not, so the error comes from the second entry of the
    // list.
    adv.Fields = "Name;Missing";
    EXPECT_EQ(NativeErrorOf([&] { AdvIndexDefToEngineIndexDef(adv, engineFields, index); }), 20049);
    // A column name read from a damaged file is shown escaped.
    adv.Fields = "Name;Lev\xe8l";
    std::string message;
    // The message text matters here as well as the number, so the exception is caught directly and
    // not through NativeErrorOf.
    try {
        AdvIndexDefToEngineIndexDef(adv, engineFields, index);
    } catch (const EOAKException& e) {
        message = e.GetMessage();
    }
    // The doubled backslash is C++ escaping: the single byte E8 appears in the message as the four
    // characters \xE8.
    EXPECT_EQ(message, "Cannot find index field 'Lev\\xE8l' - Native error: 20049");
    // Fields still names the unknown column, yet 20048 is expected and not 20049: the empty index
    // name is refused before the columns are looked up.
    adv.Name.clear();
    EXPECT_EQ(NativeErrorOf([&] { AdvIndexDefToEngineIndexDef(adv, engineFields, index); }), 20048);
}

TEST(OAKAdvancedDefs, CopyingIndexesCanSkipTemporaryOnesByFlagOrName) {
    TOAKAdvIndexDefs source;
    source.AddIndexDef()->Name = "IndexName";
    source.AddIndexDef()->Name = "ix_temporary_1";
    TOAKAdvIndexDef* flagged = source.AddIndexDef();
    flagged->Name = "Scratch";
    flagged->Temporary = true;

    TOAKAdvIndexDefs copy;
    // With true, the second index is dropped for its name alone, its Temporary flag not being set
    // here, and the third for its flag alone, its name being ordinary.
    copy.Assign(source, true);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.GetItem(0)->Name, "IndexName");
    // Temporary indexes are kept by default. The count of 3, not 4, also shows that Assign
    // replaces what the list held.
    copy.Assign(source);
    EXPECT_EQ(copy.Count(), 3);
}

TEST(OAKAdvancedDefs, StructureRoundTripsThroughEngineDefinitions) {
    TOAKAdvFieldDefs fields;
    FillFields(fields);
    TOAKAdvIndexDefs indexes;
    TOAKAdvIndexDef* primary = indexes.AddIndexDef();
    primary->Name = "PK";
    primary->Fields = "ID";
    primary->Options = aioPrimary;

    TOAKFieldDefs engineFields;
    TOAKIndexDefs engineIndexes;
    TOAKConstraintDefs constraints;
    AdvDefsToEngineDefs(fields, indexes, engineFields, engineIndexes, constraints);
    ASSERT_EQ(engineFields.Count(), 4);
    ASSERT_EQ(engineIndexes.Count(), 1);
    // Two not-null constraints, one check, one primary key.
    ASSERT_EQ(constraints.Count(), 4);
    EXPECT_EQ(constraints.GetConstraintDef(3)->GetConstraintType(), ctPrimaryKey);
    // The constraint name joins the index name "PK" and its column "ID".
    EXPECT_EQ(constraints.GetConstraintDef(3)->GetName(), "C_PK$ID");

    TOAKAdvFieldDefs back;
    // The constraints are passed along with the fields so that Required and the range 1 to 6 can
    // be restored. Level has a range but was not required, so its check must not turn it into a
    // required field.
    EngineDefsToAdvFieldDefs(engineFields, constraints, back);
    ASSERT_EQ(back.Count(), 4);
    EXPECT_TRUE(back.GetItem(0)->Required);
    EXPECT_TRUE(back.GetItem(1)->Required);
    EXPECT_FALSE(back.GetItem(2)->Required);
    EXPECT_EQ(back.GetItem(2)->MinValue.GetAsInteger(), 1);
    EXPECT_EQ(back.GetItem(2)->MaxValue.GetAsInteger(), 6);
    EXPECT_EQ(back.GetItem(1)->Size, 40);

    // The framework sees the autoincrement key as not required (the engine fills it in).
    TFieldDefs frameworkFields(nullptr);
    EngineDefsToFieldDefs(engineFields, constraints, frameworkFields);
    ASSERT_EQ(frameworkFields.GetCount(), 4);
    EXPECT_FALSE(frameworkFields.GetItem(0)->GetRequired());
    EXPECT_TRUE(frameworkFields.GetItem(1)->GetRequired());
    EXPECT_EQ(frameworkFields.GetItem(1)->GetSize(), 40);
    EXPECT_EQ(frameworkFields.GetItem(2)->GetSize(), 0);
    EXPECT_EQ(frameworkFields.GetItem(3)->GetDataType(), ftMemo);
    EXPECT_TRUE(HasNamedItem(frameworkFields, "notes"));
    EXPECT_FALSE(HasNamedItem(frameworkFields, "Area"));

    TOAKAdvIndexDefs indexesBack;
    EngineIndexDefsToAdvIndexDefs(engineIndexes, indexesBack);
    ASSERT_EQ(indexesBack.Count(), 1);
    EXPECT_EQ(indexesBack.GetItem(0)->Fields, "ID");
    EXPECT_EQ(indexesBack.GetItem(0)->Options, aioPrimary);
    // The index was defined without lengths. The engine definition filled in 20, so the way back
    // gives an explicit "20" and not the blank it started from.
    EXPECT_EQ(indexesBack.GetItem(0)->IndexedLengths, "20");
}

TEST(OAKAdvancedDefs, BrokenStructuresAreRefused) {
    TOAKAdvFieldDefs fields;
    FillFields(fields);
    EXPECT_EQ(NativeErrorOf([&] { fields.DeleteFieldDef("Area"); }), 30349);
    fields.DeleteFieldDef("level");
    EXPECT_EQ(fields.Count(), 3);
    // With Level gone, Notes moves from position 3 to 2. Find ignores case and answers the list's
    // own item, as the pointers are equal.
    EXPECT_EQ(fields.Find("NOTES"), fields.GetItem(2));

    TOAKFieldDefs engineFields;
    TOAKIndexDefs engineIndexes;
    TOAKConstraintDefs constraints;
    AdvDefsToEngineDefs(fields, TOAKAdvIndexDefs(), engineFields, engineIndexes, constraints);
    TOAKConstraintDefNotNull* stray = constraints.AddNotNull();
    // No field of this structure has the ID 999, so the constraint has no column to belong to.
    // Converting back must raise an error, not skip it.
    stray->SetColumnID(999);
    TOAKAdvFieldDefs back;
    EXPECT_EQ(NativeErrorOf([&] { EngineDefsToAdvFieldDefs(engineFields, constraints, back); }), 30031);
}
