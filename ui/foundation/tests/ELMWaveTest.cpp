// Wave sounds and wave lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMWaveList.h"

namespace {

// A small RIFF WAVE image: header, format chunk and Samples bytes of 8-bit mono data.
std::string WaveBytes(int Samples, const char* Form = "WAVE") {
    // The bytes are taken out by shifts, lowest first, so the image is little-endian on any host.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // PCM, one channel, 8000 samples and 8000 bytes per second, 1 byte per sample frame, 8 bits:
    // 16 bytes in all.
    std::string fmt = u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8);
    // 0x80 is silence, as 8-bit PCM samples are unsigned.
    std::string data(size_t(Samples), char(0x80));
    std::string body =
        std::string(Form) + "fmt " + u32(uint32_t(fmt.size())) + fmt + "data" + u32(uint32_t(data.size())) + data;
    // The RIFF size leaves out the 8 bytes before the form type. With 10 samples the body is 4 +
    // 24 + 18 = 46 bytes and the image 54.
    return "RIFF" + u32(uint32_t(body.size())) + body;
}

// The caller owns the stream; the same pointer comes back so that filling and loading fit in one
// expression.
TMemoryStream* StreamOf(const std::string& bytes, TMemoryStream& s) {
    s.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    s.SetPosition(0);
    return &s;
}

}  // namespace

TEST(ELMWave, LoadClearAndRefuse) {
    TELMWave wave;
    int changes = 0;
    wave.SetOnChange([&](TObject*) { ++changes; });
    TMemoryStream good;
    wave.LoadFromStream(*StreamOf(WaveBytes(10), good));
    EXPECT_EQ(wave.Size(), int64_t(WaveBytes(10).size()));
    EXPECT_EQ(changes, 1);

    TMemoryStream notWave;
    EXPECT_THROW(wave.LoadFromStream(*StreamOf(WaveBytes(10, "AVI "), notWave)), EInvalidWave);
    TMemoryStream cut;
    // 30 bytes end inside the format chunk, after 10 of its 16 bytes. Loading must check the new
    // sound before giving up the old one, and a failed load must not report a change.
    EXPECT_THROW(wave.LoadFromStream(*StreamOf(WaveBytes(10).substr(0, 30), cut)), EErrorCheckingWave);
    EXPECT_EQ(wave.Size(), int64_t(WaveBytes(10).size())) << "the old sound stays";
    EXPECT_EQ(changes, 1);

    TMemoryStream none;
    // A size of 0 clears the sound, which counts as a change.
    wave.LoadFromStream(none, 0);
    EXPECT_TRUE(wave.Empty());
    EXPECT_EQ(changes, 2);
}

TEST(ELMWave, PlayWithoutADeviceAnswersFalse) {
    TELMWave wave;
    EXPECT_FALSE(wave.Play()) << "empty";
    TMemoryStream s;
    wave.LoadFromStream(*StreamOf(WaveBytes(10), s));
    EXPECT_FALSE(wave.Play()) << "no audio device in tests";
}

TEST(ELMWave, DataPropertyRoundTripAndDamage) {
    TELMWave wave;
    TMemoryStream s;
    wave.LoadFromStream(*StreamOf(WaveBytes(20), s));
    TMemoryStream form;
    {
        // The inner block ends the writer before its stream is read.
        TWriter writer(form);
        writer.WriteProperties(&wave);
    }
    form.SetPosition(0);
    TELMWave back;
    {
        TReader reader(form);
        reader.ReadProperties(&back);
    }
    EXPECT_EQ(back.Size(), wave.Size());

    // The inner length claims more bytes than the property holds.
    auto* bytes = static_cast<uint8_t*>(form.GetMemory());
    // The search is case-sensitive, so it finds the property name and not the sound's own "data"
    // chunk. Behind the 4-letter name come a type byte and the 4-byte outer length; the inner
    // length starts there.
    const size_t at = std::string(reinterpret_cast<char*>(bytes), size_t(form.GetSize())).find("Data") + 4 + 1 + 4;
    // This is the highest byte of the inner length, which now claims over a gigabyte.
    bytes[at + 3] = 0x40;
    form.SetPosition(0);
    TELMWave damaged;
    TReader reader(form);
    EXPECT_THROW(reader.ReadProperties(&damaged), Exception);
    EXPECT_TRUE(damaged.Empty());
}

TEST(ELMWaveList, RoundTripPlainAndCompressed) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        TELMWaveList list(nullptr);
        auto* item = static_cast<TELMWaveListItem*>(list.Add());
        TMemoryStream s;
        item->GetWave()->LoadFromStream(*StreamOf(WaveBytes(100), s));
        item->SetCompressed(compressed);
        item->SetDescription("beep");
        // The second item stays empty, to show that an item without a sound keeps its place in the
        // saved list.
        list.Add();
        TMemoryStream out;
        list.SaveToStream(out, true);
        out.SetPosition(0);
        TELMWaveList back(nullptr);
        back.LoadFromStream(out, true);
        ASSERT_EQ(back.Count(), 2);
        // The size is that of the expanded sound, so it must match in both rounds.
        EXPECT_EQ(back.GetItem(0)->GetWave()->Size(), item->GetWave()->Size());
        EXPECT_EQ(back.GetItem(0)->GetDescription(), "beep");
        EXPECT_TRUE(back.GetItem(1)->IsEmpty());
    }
}
