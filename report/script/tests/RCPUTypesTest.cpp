// Script types and identifiers: sizes, finalization, member look-up and the stored tables.
#include <gtest/gtest.h>

#include "platform/rtl/Streams.h"
#include "report/model/VrStream.h"
#include "report/output/VpDefine.h"
#include "report/script/RCPUModule.h"
#include "testing/report/RCPUModuleBuilder.h"

namespace {

// The reference stays valid only while the holder keeps this module. Calling it again with the
// same holder destroys the previous one.
TRCPUModule& Fresh(std::unique_ptr<TRCPUModule>& holder) {
    holder = std::make_unique<TRCPUModule>();
    return *holder;
}

std::string WriteTypes(TRCPUModule& m) {
    TMemoryStream s;
    TStreamHelper h(s);
    m.Types().WriteToStream(h);
    return RCPUStreamBytes(s);
}

std::string WriteIDs(TRCPUModule& m) {
    TMemoryStream s;
    TStreamHelper h(s);
    m.IDs().WriteToStream(h);
    return RCPUStreamBytes(s);
}

// Writing leaves the position at the end of the stream, so it must go back to 0 before the table
// is read.
void ReadTypes(TRCPUModule& m, const std::string& bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
    TStreamHelper h(s);
    m.Types().ReadFromStream(h);
}

void ReadIDs(TRCPUModule& m, const std::string& bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
    TStreamHelper h(s);
    m.IDs().ReadFromStream(h);
}

}  // namespace

TEST(RCPUTypes, SimpleSizeComesFromTheBaseCodeUnlessStored) {
    // A stored size of 0 means the size follows from the base code: 10 bytes for code 8 and 4 for
    // code 11. A size other than 0 wins, as the 6 does in the next check.
    EXPECT_EQ(TSimpleType(8, 0).GetSize(), 10);
    EXPECT_EQ(TSimpleType(8, 6).GetSize(), 6);
    EXPECT_EQ(TSimpleType(11, 0).GetSize(), 4);
    EXPECT_TRUE(TSimpleType(11, 0).NeedsFinalize());
    EXPECT_FALSE(TSimpleType(5, 0).NeedsFinalize());
}

TEST(RCPUTypes, ArrayOfRecordsOfStringsIsSizedAndFinalized) {
    std::unique_ptr<TRCPUModule> holder;
    TRCPUModule& m = Fresh(holder);
    TBaseType* str = m.Types().Add(std::make_unique<TSimpleType>(11, 0));
    auto record = std::make_unique<TRecordType>();
    record->AddMember("First", std::make_unique<TStructureMember>(str, 0));
    record->AddMember("Second", std::make_unique<TStructureMember>(str, 0));
    TBaseType* rec = m.Types().Add(std::move(record));
    // Range bounds are inclusive, so 2 to 5 is four elements. Each record holds two 4-byte
    // strings, which gives 4 * 8 = 32 bytes.
    TBaseType* array = m.Types().Add(std::make_unique<TArrayType>(rec, std::vector<TRange>{{2, 5, {}}}));

    EXPECT_EQ(array->GetSize(), 32);
    ASSERT_TRUE(array->NeedsFinalize());

    TRCPUBlock value(32);
    // The count covers strings made elsewhere too, so the test compares with the value before its
    // own eight and not with zero.
    const int before = RCPUStringCount();
    for (int i = 0; i < 8; ++i) RCPUStoreText(value.Base() + 4 * i, "s" + std::to_string(i));
    EXPECT_EQ(RCPUStringCount(), before + 8);
    array->Finalize(value.Base());
    EXPECT_EQ(RCPUStringCount(), before);
    // Finalizing also clears the words, so no reference to a released string stays behind in the
    // value.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(RCPUReadWord(value.Base() + 4 * i), 0u);

    // A value that does not fit in its block is refused before anything is released.
    TRCPUBlock tooSmall(16);
    EXPECT_THROW(array->Finalize(tooSmall.Base()), EVeroPrinter);
}

TEST(RCPUTypes, ClassInstanceSizeIsComputedFromParentAndMembers) {
    std::unique_ptr<TRCPUModule> holder;
    TRCPUModule& m = Fresh(holder);
    TBaseType* word = m.Types().Add(std::make_unique<TSimpleType>(5, 0));
    TBaseType* ext = m.Types().Add(std::make_unique<TSimpleType>(8, 0));
    TBaseType* parent = m.Types().Add(std::make_unique<TClassType>("TBase", nullptr, 12));
    // No instance size is passed here, unlike for the parent with its 12, so this one has to be
    // computed.
    auto child = std::make_unique<TClassType>("TChild", parent);
    child->AddMember("Count", std::make_unique<TClassMember>(word, 1));
    child->AddMember("Amount", std::make_unique<TPropertyMember>(ext, 2, 7, 9));
    auto* cls = static_cast<TClassType*>(m.Types().Add(std::move(child)));

    // A variable of a class type takes 4 bytes whatever its members are; the space for the members
    // is counted by InstanceSize.
    EXPECT_EQ(cls->GetSize(), 4);
    const std::string bytes = WriteTypes(m);

    std::unique_ptr<TRCPUModule> again;
    TRCPUModule& r = Fresh(again);
    ReadTypes(r, bytes);
    // The table holds the two simple types and the two classes. Members are stored inside their
    // class and take no number of their own.
    ASSERT_EQ(r.Types().Count(), 4);
    auto* read = static_cast<TClassType*>(r.Types().Item(3));
    // 12 bytes of the parent, 4 for Count and 10 for Amount make 26. The property adds the size of
    // its type like the plain member does.
    EXPECT_EQ(read->InstanceSize(), 26);
    EXPECT_EQ(read->GetClassName(), "TChild");
    EXPECT_EQ(WriteTypes(r), bytes);
}

TEST(RCPUTypes, FindMemberIgnoresCaseAndAsksTheParentClass) {
    std::unique_ptr<TRCPUModule> holder;
    TRCPUModule& m = Fresh(holder);
    TBaseType* word = m.Types().Add(std::make_unique<TSimpleType>(5, 0));
    TBaseType* ext = m.Types().Add(std::make_unique<TSimpleType>(8, 0));
    auto parent = std::make_unique<TClassType>("TBase", nullptr);
    parent->AddMember("Tag", std::make_unique<TStructureMember>(word, 0));
    TBaseType* base = m.Types().Add(std::move(parent));
    auto child = std::make_unique<TClassType>("TChild", base);
    child->AddMember("Left", std::make_unique<TStructureMember>(ext, 0));
    child->AddMember("Width", std::make_unique<TStructureMember>(word, 0));
    auto* cls = static_cast<TClassType*>(m.Types().Add(std::move(child)));

    int32_t number = -1, offset = -1;
    TStructureMember* member = nullptr;
    ASSERT_TRUE(cls->FindMember("wIDTH", number, member, offset));
    // Member numbers start at 1, which leaves 0 free to mean not found.
    EXPECT_EQ(number, 2);
    // The offset is the size of Left, 10 bytes. The 4 bytes of the parent's Tag are not included,
    // so it counts from the start of the class's own members.
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(member->GetOwner(), cls);
    ASSERT_TRUE(cls->FindMember("tag", number, member, offset));
    // The owner tells a caller which class the member came from, here the parent and not the class
    // that was asked.
    EXPECT_EQ(member->GetOwner(), base);
    EXPECT_FALSE(cls->FindMember("Height", number, member, offset));
    // A failed search resets all three outputs, so nothing of the earlier hit on the parent's
    // member is left in them.
    EXPECT_EQ(number, 0);
    EXPECT_EQ(member, nullptr);
    EXPECT_EQ(offset, 0);
}

TEST(RCPUTypes, TableRoundTripKeepsNumbersOrderAndBytes) {
    std::unique_ptr<TRCPUModule> holder;
    TRCPUModule& m = Fresh(holder);
    // Added first because the function and the array below refer to it, so its type number is 1.
    TBaseType* a = m.Types().Add(std::make_unique<TSimpleType>(5, 0, -3, 99));
    m.Types().Add(std::make_unique<TEnumeratedType>(2, 7));
    auto func = std::make_unique<TFuncType>(a);
    func->AddParam("Value", 1).Type = a;
    m.Types().Add(std::move(func));
    // The first range names an index type and the second has none, so both forms go through the
    // stream.
    m.Types().Add(std::make_unique<TArrayType>(a, std::vector<TRange>{{0, 3, a}, {1, 2, {}}}));
    const std::string bytes = WriteTypes(m);

    std::unique_ptr<TRCPUModule> again;
    TRCPUModule& r = Fresh(again);
    ReadTypes(r, bytes);
    ASSERT_EQ(r.Types().Count(), 4);
    for (int i = 0; i < 4; ++i) {
        // Type numbers start at 1 while Item counts from 0.
        EXPECT_EQ(r.Types().Item(i)->GetTypeNumber(), i + 1);
        EXPECT_EQ(r.Types().Item(i)->GetKind(), m.Types().Item(i)->GetKind());
    }
    EXPECT_EQ(static_cast<TArrayType*>(r.Types().Item(3))->Extent(0), 4);
    // Asking for a dimension that does not exist answers 0 instead of failing, as Param answers
    // null for a missing parameter below.
    EXPECT_EQ(static_cast<TArrayType*>(r.Types().Item(3))->Extent(5), 0);
    // Four-byte elements, four in the first dimension and two in the second, give 32 bytes.
    EXPECT_EQ(r.Types().Item(3)->GetSize(), 4 * 4 * 2);
    EXPECT_EQ(static_cast<TFuncType*>(r.Types().Item(2))->Param(0)->Name, "Value");
    EXPECT_EQ(static_cast<TFuncType*>(r.Types().Item(2))->Param(1), nullptr);
    // Writing the table again compares every stored field, including those the checks above do not
    // name.
    EXPECT_EQ(WriteTypes(r), bytes);
}

TEST(RCPUTypes, MalformedTablesAreRefusedAndDiscarded) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"unknown kind", std::string("\x02\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00\x00", 15) + "\x09"},
        {"reference beyond the table", std::string("\x01\x02\x00\x00\x00\x00\x0d\x01\x00\x00\x00\x00\x00\x05", 14)},
        {"reference beyond the imports", std::string("\x01\x02\x00\x00\x00\x00\x0d\x00\x03\x01", 10)},
        {"unknown member kind", std::string("\x01\x03\x00\x00\x00\x00\x0d\x01\x01x\x07\x00\x00", 13)},
        {"count beyond the stream", std::string("\xE0\x10\x00\x00", 4)},
        {"truncated", std::string("\x01\x00\x00\x00", 4)},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TRCPUModule> holder;
        TRCPUModule& m = Fresh(holder);
        // The exception type is left open, since the checks here are that reading fails and what
        // it leaves behind.
        EXPECT_ANY_THROW(ReadTypes(m, c.bytes)) << c.name;
        // A failure partway must also drop the entries read before it. Keeping them would leave a
        // table whose numbers no longer match what was stored.
        EXPECT_EQ(m.Types().Count(), 0) << c.name;
    }
}

TEST(RCPUIdents, NamesAreUniqueIgnoringCaseAndTheTableRoundTrips) {
    std::unique_ptr<TRCPUModule> holder;
    TRCPUModule& m = Fresh(holder);
    TBaseType* word = m.Types().Add(std::make_unique<TSimpleType>(5, 0));
    ASSERT_NE(m.IDs().Add(std::make_unique<TVarID>("Total", word, 8, 1)), nullptr);
    // A name that differs only in case is a duplicate: Add answers null and the new object is not
    // kept. The offset of 8 checked below shows that the first entry stays as it was.
    EXPECT_EQ(m.IDs().Add(std::make_unique<TVarID>("TOTAL", word, 0)), nullptr);
    EXPECT_EQ(m.IDs().Find("total"), m.IDs().Find("TOTAL"));
    ASSERT_NE(m.IDs().Find("Total"), nullptr);
    EXPECT_EQ(static_cast<TVarID*>(m.IDs().Find("tOTAL"))->GetOffset(), 8);

    m.IDs().Add(std::make_unique<TTypeID>("TWord", word));
    m.IDs().Add(std::make_unique<TConstID>("Empty", nullptr, std::vector<uint8_t>{}));
    m.IDs().Add(std::make_unique<TConstID>("Pi", nullptr, std::vector<uint8_t>{1, 2, 3}));
    m.IDs().Add(std::make_unique<TFuncID>("Body_OnPrint", nullptr, 300, 2));
    m.IDs().Add(std::make_unique<TMethodID>("TX.Run", nullptr, 17));
    m.IDs().Add(std::make_unique<TOpID>("+", word, 9));
    // Items come back sorted without regard to case, not in the order of adding. Total stands
    // before TWord because o sorts before w; comparing raw bytes would put the capital W first.
    const std::vector<std::string> sorted = {"+", "Body_OnPrint", "Empty", "Pi", "Total", "TWord", "TX.Run"};
    ASSERT_EQ(m.IDs().Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m.IDs().Item(i)->GetName(), sorted[size_t(i)]);

    TMemoryStream one;
    TStreamHelper h(one);
    m.IDs().Find("Empty")->WriteToStream(m.TypeHelper(), h);
    // The literal is split because the E of Empty is a hex digit and would otherwise join the \x05
    // escape. The length of 10 is given since the text ends in three zero bytes: 2 + 5 + 3.
    EXPECT_EQ(RCPUStreamBytes(one), std::string("\x02\x05"
                                                "Empty\x00\x00\x00",
                                                10));

    const std::string bytes = WriteIDs(m);
    std::unique_ptr<TRCPUModule> again;
    TRCPUModule& r = Fresh(again);
    // Three of the stored identifiers refer to the word type, so the new module gets the same type
    // under the same number before they are read.
    r.Types().Add(std::make_unique<TSimpleType>(5, 0));
    ReadIDs(r, bytes);
    ASSERT_EQ(r.IDs().Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(r.IDs().Item(i)->GetName(), sorted[size_t(i)]);
    // 300 does not fit in one byte, so this also checks that a longer position survives the
    // stream.
    EXPECT_EQ(static_cast<TFuncID*>(r.IDs().Find("body_onprint"))->GetPosition(), 300);
    EXPECT_EQ(r.IDs().Find("TX.Run")->GetKind(), 4);
    EXPECT_EQ(WriteIDs(r), bytes);
}
