/*
 * Assembles byte code and wraps it into a script module in memory. Operands are appended to one
 * byte vector, while labels, jumps and imports are noted by position and leave four-byte
 * placeholders. Finish fills the label placeholders in a copy; Build then stores that code and
 * turns imports, procedure labels and the entry label into module records. Each label used must
 * therefore be marked before Build, or its position is still -1.
 */
#include "testing/report/RCPUModuleBuilder.h"

#include <algorithm>

#include "platform/rtl/Streams.h"

// The leading bits of the first byte give the length (0 one byte, 10 two, 110 three, 111 four) and
// the value follows high byte first. 300 is 0x12C, so it becomes 0x81 0x2C.
std::string RCPUCompactBytes(uint32_t v) {
    std::string out;
    if (v < 0x80) {
        out += char(v);
    } else if (v < 0x4000) {
        out += char(0x80 + (v >> 8));
        out += char(v & 0xFF);
    } else if (v < 0x200000) {
        out += char(0xC0 + (v >> 16));
        out += char((v >> 8) & 0xFF);
        out += char(v & 0xFF);
    } else {
        out += char(0xE0 + (v >> 24));
        out += char((v >> 16) & 0xFF);
        out += char((v >> 8) & 0xFF);
        out += char(v & 0xFF);
    }
    return out;
}

// Non-negative offsets become even and negative ones odd: 3 gives 6, -3 gives 5. Widening before
// the negation keeps the lowest int32_t from overflowing.
uint32_t RCPUZigZag(int32_t offset) { return offset >= 0 ? uint32_t(offset) * 2 : uint32_t(-int64_t(offset)) * 2 - 1; }

TRCPUCodeBuilder& TRCPUCodeBuilder::Byte(uint8_t b) {
    FCode.push_back(b);
    return *this;
}

TRCPUCodeBuilder& TRCPUCodeBuilder::Compact(uint32_t v) { return Bytes(RCPUCompactBytes(v)); }

TRCPUCodeBuilder& TRCPUCodeBuilder::Word(uint32_t v) {
    for (int i = 0; i < 4; ++i) FCode.push_back(uint8_t(v >> (8 * i)));
    return *this;
}

TRCPUCodeBuilder& TRCPUCodeBuilder::Bytes(const std::string& bytes) {
    FCode.insert(FCode.end(), bytes.begin(), bytes.end());
    return *this;
}

TRCPUCodeBuilder& TRCPUCodeBuilder::Text(const std::string& text) {
    Bytes(text);
    return Byte(0);
}

// The mode takes the top two bits and a small k the low six; 63 there means that k follows in
// compact form. Mode 2 with k = 5 is 0x85, with k = 63 it is 0xBF 0x3F.
TRCPUCodeBuilder& TRCPUCodeBuilder::Mode(uint8_t mode, uint32_t k) {
    if (k < 63) return Byte(uint8_t(mode << 6 | k));
    Byte(uint8_t(mode << 6 | 63));
    return Compact(k);
}

TRCPUCodeBuilder& TRCPUCodeBuilder::ModuleData(uint32_t module, uint32_t offset) {
    Mode(3, module);
    return Compact(offset);
}

int TRCPUCodeBuilder::NewLabel() {
    FLabels.push_back(-1);
    return static_cast<int>(FLabels.size()) - 1;
}

TRCPUCodeBuilder& TRCPUCodeBuilder::Mark(int label) {
    FLabels.at(size_t(label)) = Position();
    return *this;
}

TRCPUCodeBuilder& TRCPUCodeBuilder::Jump(uint8_t op, int label) {
    Byte(op);
    // Position() is read after the opcode went in, so the patch points at the operand and the
    // distance is counted from the operand's first byte.
    FPatches.push_back(TPatch{Position(), label, true});
    return Word(0);
}

TRCPUCodeBuilder& TRCPUCodeBuilder::LabelOffset(int label) {
    FPatches.push_back(TPatch{Position(), label, false});
    return Word(0);
}

TRCPUCodeBuilder& TRCPUCodeBuilder::External(const std::string& name) {
    FExternals.emplace_back(name, Position());
    return Word(0);
}

std::vector<uint8_t> TRCPUCodeBuilder::Finish() const {
    std::vector<uint8_t> code = FCode;
    for (const TPatch& p : FPatches) {
        const int target = FLabels.at(size_t(p.Label));
        // With the operand at 10 and the label at 4 the distance is -6, zig-zag 11, stored as E0
        // 00 00 0B. The fixed width keeps positions noted earlier valid.
        const uint32_t v = p.Relative ? RCPUZigZag(target - p.At) : uint32_t(target);
        // The four-byte compact form holds any value up to 0x1FFFFFFF.
        code[size_t(p.At)] = uint8_t(0xE0 + (v >> 24));
        code[size_t(p.At) + 1] = uint8_t(v >> 16);
        code[size_t(p.At) + 2] = uint8_t(v >> 8);
        code[size_t(p.At) + 3] = uint8_t(v);
    }
    return code;
}

TRCPUModuleBuilder::TRCPUModuleBuilder(const AnsiString& name) : FModule(std::make_unique<TRCPUModule>()) {
    FModule->SetName(name);
}

TVarID* TRCPUModuleBuilder::AddVar(const AnsiString& name, TBaseType* type, int32_t offset, int32_t size) {
    FModule->SetDataSize(std::max(FModule->GetDataSize(), offset + size));
    return static_cast<TVarID*>(FModule->IDs().Add(std::make_unique<TVarID>(name, type, offset)));
}

void TRCPUModuleBuilder::AddFunc(const AnsiString& name, int label) { FFuncs.emplace_back(name, label); }

std::unique_ptr<TRCPUModule> TRCPUModuleBuilder::Build() {
    FModule->SetCode(Code.Finish());
    for (const auto& [name, offset] : Code.Externals()) FModule->AddFixup(name, offset);
    for (const auto& [name, label] : FFuncs)
        FModule->IDs().Add(std::make_unique<TFuncID>(name, nullptr, Code.LabelPosition(label)));
    if (FEntryLabel >= 0) FModule->SetEntryPosition(Code.LabelPosition(FEntryLabel));
    std::unique_ptr<TRCPUModule> module = std::move(FModule);
    // A fresh module keeps Module() usable after the handover; it gets no name here, and Code,
    // FFuncs and the entry label stay as they were.
    FModule = std::make_unique<TRCPUModule>();
    return module;
}

std::string TRCPUModuleBuilder::Stream() {
    std::unique_ptr<TRCPUModule> module = Build();
    TMemoryStream stream;
    module->SaveToStream(stream);
    return RCPUStreamBytes(stream);
}

std::string RCPUStreamBytes(TStream& stream) {
    std::string bytes(static_cast<size_t>(stream.GetSize()), '\0');
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}
