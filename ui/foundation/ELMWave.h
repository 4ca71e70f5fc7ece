// TELMWave: one sound in RIFF WAVE form held in memory, stored in forms as the binary property
// "Data" and played through the system's sound player.
//
// "Data" property: a 4-byte little-endian length N, then the N bytes of the wave file image.
// The bytes must begin with "RIFF", a 4-byte length, "WAVE" and a "fmt " chunk whose 14-byte
// format header can be read.
#pragma once

#include <memory>

#include "platform/rtl/Exceptions.h"
#include "ui/foundation/ELMObject.h"

class TMemoryStream;
class TStream;

KELBOR_DECLARE_EXCEPTION(EInvalidWave, Exception);
KELBOR_DECLARE_EXCEPTION(EErrorCheckingWave, Exception);

class TELMWave : public TELMObject {
    KELBOR_CLASS(TELMWave, TELMObject)
public:
    TELMWave();
    explicit TELMWave(const AnsiString& FileName);
    // Stops a sound that plays.
    ~TELMWave() override;

    bool Empty() const;
    int64_t Size() const;
    // Takes Stream (owned from now on), from position 0; null clears. Stops a playing sound
    // first; fires OnChange.
    void SetData(std::unique_ptr<TMemoryStream> Stream);
    const TMemoryStream* GetData() const { return FData.get(); }

    // Count 0 clears the wave. Otherwise Count bytes are taken from the stream's position and
    // checked; an invalid wave raises EInvalidWave, a wave whose header cannot be read
    // EErrorCheckingWave, and the old sound stays.
    void LoadFromStream(TStream& Stream, int64_t Count);
    // All bytes from the stream's position.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const AnsiString& FileName);
    void SaveToStream(TStream& Stream) const;
    void SaveToFile(const AnsiString& FileName) const;
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;

    // False when empty or without a wave output device; otherwise starts the sound and
    // answers true. A failing player raises EOSError.
    bool Play();
    void Stop();

private:
    std::unique_ptr<TMemoryStream> FData;
};
