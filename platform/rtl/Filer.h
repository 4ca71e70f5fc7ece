// The abstract filer that a persistent object's DefineProperties talks to, and the reader and
// writer callbacks of defined properties. The report stream and the standard component reader
// and writer (TReader, TWriter in Streams.h... see below) implement it.
#pragma once

#include <functional>

#include "platform/rtl/Persistent.h"

class TReader;
class TWriter;
class TStream;

using TReaderProc = std::function<void(TReader& reader)>;
using TWriterProc = std::function<void(TWriter& writer)>;
using TStreamProc = std::function<void(TStream& stream)>;

class TFiler : public TObject {
    KELBOR_CLASS(TFiler, TObject)
public:
    // Defines a property `name` whose value the owning class reads and writes itself through the
    // standard component reader or writer. A writer writes it only when `hasData` is true and
    // `writeData` is set; a reader calls `readData` when the stored name matches.
    virtual void DefineProperty(const AnsiString& name, const TReaderProc& readData,
                                const TWriterProc& writeData, bool hasData) = 0;
    // The same with raw bytes: the callbacks read or write a stream of the property's data.
    virtual void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData,
                                      const TStreamProc& writeData, bool hasData) = 0;
    virtual void FlushBuffer() = 0;

    // The object whose properties are being read or written (set by the concrete filer).
    TPersistent* GetRoot() const { return FRoot; }
    void SetRoot(TPersistent* value) { FRoot = value; }
    // True for a reader.
    virtual bool IsReading() const = 0;

private:
    TPersistent* FRoot = nullptr;
};
