// Makes script modules for tests, fuzz seeds and benchmarks, since no compiler exists: byte code with
// jump labels, compact integers and address operands, type and identifier tables, imports and fix-ups.
//
//   TRCPUModuleBuilder b("Calc");
//   b.AddVar("Total", nullptr, 0, 4);
//   b.Code.Op(10).Compact(0);                 // Enter(0)
//   ...
//   std::unique_ptr<TRCPUModule> module = b.Build();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/script/RCPUModule.h"

// The compact encoding of a value (shortest form).
std::string RCPUCompactBytes(uint32_t value);
// The zig-zag code of a signed offset.
uint32_t RCPUZigZag(int32_t offset);

class TRCPUCodeBuilder {
public:
    TRCPUCodeBuilder& Op(uint8_t op) { return Byte(op); }
    TRCPUCodeBuilder& Byte(uint8_t b);
    TRCPUCodeBuilder& Compact(uint32_t v);
    // Four bytes little-endian.
    TRCPUCodeBuilder& Word(uint32_t v);
    TRCPUCodeBuilder& Bytes(const std::string& bytes);
    // A zero-terminated text literal as codes 6 and 7 take it: C n (with the zero), then after the
    // address operand the caller adds Text(...).
    TRCPUCodeBuilder& Text(const std::string& text);

    // Address operands: frame-relative, stack-top-relative, current data, data of module n.
    TRCPUCodeBuilder& Frame(int32_t offset) { return Mode(0, RCPUZigZag(offset)); }
    TRCPUCodeBuilder& Top(int32_t offset) { return Mode(1, RCPUZigZag(offset)); }
    TRCPUCodeBuilder& Data(uint32_t offset) { return Mode(2, offset); }
    TRCPUCodeBuilder& ModuleData(uint32_t module, uint32_t offset);

    int NewLabel();
    TRCPUCodeBuilder& Mark(int label);
    // A relative jump (codes 25-31) to a label.
    TRCPUCodeBuilder& Jump(uint8_t op, int label);
    // An absolute code offset of a label as a compact operand (calls 21, 24, far jump 32).
    TRCPUCodeBuilder& LabelOffset(int label);
    // A 4-byte procedure cell for the external function `name` (codes 22, 23).
    TRCPUCodeBuilder& External(const std::string& name);

    int Position() const { return static_cast<int>(FCode.size()); }
    int LabelPosition(int label) const { return FLabels.at(size_t(label)); }
    // The code with every label patched.
    std::vector<uint8_t> Finish() const;
    const std::vector<std::pair<std::string, int32_t>>& Externals() const { return FExternals; }

private:
    TRCPUCodeBuilder& Mode(uint8_t mode, uint32_t k);
    // Fixed four-byte compact placeholders patched by Finish.
    struct TPatch {
        int At;
        int Label;
        bool Relative;
    };
    std::vector<uint8_t> FCode;
    std::vector<int> FLabels;
    std::vector<TPatch> FPatches;
    std::vector<std::pair<std::string, int32_t>> FExternals;
};

class TRCPUModuleBuilder {
public:
    explicit TRCPUModuleBuilder(const AnsiString& name = "Module1");

    TRCPUCodeBuilder Code;
    // The module under construction: types, identifiers and imports go straight into it.
    TRCPUModule& Module() { return *FModule; }

    TBaseType* AddType(std::unique_ptr<TBaseType> type) { return FModule->Types().Add(std::move(type)); }
    // A global of `size` bytes at `offset`; the data area grows to hold it.
    TVarID* AddVar(const AnsiString& name, TBaseType* type, int32_t offset, int32_t size);
    // A procedure starting at the label (its position is filled in by Build).
    void AddFunc(const AnsiString& name, int label);
    void SetEntry(int label) { FEntryLabel = label; }

    // Finishes the code (labels, fix-ups, procedures) and hands the module over.
    std::unique_ptr<TRCPUModule> Build();
    // Build, then the module stream.
    std::string Stream();

private:
    std::unique_ptr<TRCPUModule> FModule;
    std::vector<std::pair<AnsiString, int>> FFuncs;
    int FEntryLabel = -1;
};

// The bytes of a memory stream.
std::string RCPUStreamBytes(TStream& stream);
