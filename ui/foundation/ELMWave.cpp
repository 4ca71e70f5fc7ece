/*
 * Keeps a checked wave image in memory and plays it from there. Files, streams and the "Data"
 * property all lead to LoadFromStream with a count, which copies the bytes, has CheckWave look at
 * the copy and then hands it to SetData. SetData is the one place that replaces FData. Since the
 * player reads that memory while the sound runs, a sound must be stopped before its bytes are
 * replaced or freed.
 */
#include "ui/foundation/ELMWave.h"

#include <cstring>

#include "platform/gui/Sound.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMStream.h"

namespace {

// Checks the RIFF WAVE header of the bytes.
void CheckWave(TMemoryStream& Data, const char* ClassName) {
    char riff[4], wave[4], fmt[4];
    uint8_t format[14];
    try {
        Data.SetPosition(0);
        Data.ReadBuffer(riff, 4);
        // The RIFF length is read past and not compared with the real size.
        ELMReadInteger(Data);
        Data.ReadBuffer(wave, 4);
        Data.ReadBuffer(fmt, 4);
        if (std::memcmp(riff, "RIFF", 4) == 0 && std::memcmp(wave, "WAVE", 4) == 0 &&
            std::memcmp(fmt, "fmt ", 4) == 0) {
            ELMReadInteger(Data);  // the chunk's length
            // Must be readable but is not examined, so the shortest image that passes has 4 + 4 +
            // 4 + 4 + 4 + 14 = 34 bytes.
            Data.ReadBuffer(format, sizeof format);
            Data.SetPosition(0);
            return;
        }
    } catch (const Exception& e) {
        // Data that ends too early lands here: with 10 bytes, reading "WAVE" fails. Readable bytes
        // with a wrong tag fall through to EInvalidWave below.
        throw EErrorCheckingWave("GetWaveData: " + e.GetMessage());
    }
    throw EInvalidWave(AnsiString(ClassName) + ": Cannot open file");
}

}  // namespace

TELMWave::TELMWave() = default;

TELMWave::TELMWave(const AnsiString& FileName) { LoadFromFile(FileName); }

TELMWave::~TELMWave() {
    // The sound may still be playing out of FData, which is freed next.
    if (FData) Stop();
}

bool TELMWave::Empty() const { return !FData || FData->GetSize() == 0; }

int64_t TELMWave::Size() const { return FData ? FData->GetSize() : 0; }

void TELMWave::SetData(std::unique_ptr<TMemoryStream> Stream) {
    if (FData) Stop();
    FData = std::move(Stream);
    if (FData) FData->SetPosition(0);
    Change();
}

void TELMWave::LoadFromStream(TStream& Stream, int64_t Count) {
    if (Count == 0) {
        SetData(nullptr);
        return;
    }
    // Refused before anything is copied: a count of 100 with 60 bytes left raises.
    if (Count < 0 || Count > Stream.GetSize() - Stream.GetPosition())
        throw EErrorCheckingWave("GetWaveData: Stream read error");
    auto data = std::make_unique<TMemoryStream>();
    data->CopyFrom(Stream, Count);
    // A throw here leaves FData untouched, though the source stream has already moved on by Count.
    CheckWave(*data, ClassName().c_str());
    SetData(std::move(data));
}

// At the end of the stream the count is 0, which clears the wave.
void TELMWave::LoadFromStream(TStream& Stream) { LoadFromStream(Stream, Stream.GetSize() - Stream.GetPosition()); }

void TELMWave::LoadFromFile(const AnsiString& FileName) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyRead);
    LoadFromStream(file);
}

void TELMWave::SaveToStream(TStream& Stream) const {
    if (Empty()) return;
    Stream.WriteBuffer(FData->GetMemory(), static_cast<int32_t>(FData->GetSize()));
}

void TELMWave::SaveToFile(const AnsiString& FileName) const {
    // An empty wave still creates the file, with no bytes in it.
    TFileStream file(FileName, fmCreate);
    SaveToStream(file);
}

void TELMWave::Assign(TPersistent* Source) {
    if (!Source) {
        SetData(nullptr);
        return;
    }
    auto* source = dynamic_cast<TELMWave*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    if (source->Empty()) {
        SetData(nullptr);
        return;
    }
    // A copy of its own, so neither wave depends on the other's memory.
    auto data = std::make_unique<TMemoryStream>();
    source->SaveToStream(*data);
    SetData(std::move(data));
}

void TELMWave::DefineProperties(TFiler& Filer) {
    TELMObject::DefineProperties(Filer);
    Filer.DefineBinaryProperty(
        "Data",
        [this](TStream& s) {
            const int32_t n = ELMReadInteger(s);
            LoadFromStream(s, n);
        },
        [this](TStream& s) {
            ELMWriteInteger(s, static_cast<int32_t>(Size()));
            SaveToStream(s);
        },
        !Empty());
}

bool TELMWave::Play() {
    if (Empty() || waveOutGetNumDevs() == 0) return false;
    // SND_ASYNC returns while the sound still plays from FData; SND_NODEFAULT keeps the system
    // from playing its default sound instead.
    if (!sndPlaySound(static_cast<const uint8_t*>(FData->GetMemory()), static_cast<size_t>(FData->GetSize()),
                      SND_ASYNC | SND_NODEFAULT | SND_MEMORY))
        throw EOSError("System Error.  Code: 0.\nThe sound could not be played");
    return true;
}

// The call names no sound, so it is not tied to this wave.
void TELMWave::Stop() { sndPlaySound(nullptr, 0, SND_MEMORY); }
