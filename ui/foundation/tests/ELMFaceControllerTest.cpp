// Face controllers: state matching, setting pools, stored kinds and button face tables.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/GraphicsObjects.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMDefaultContainer.h"
#include "ui/foundation/ELMFaceController.h"

namespace {

// A control with every face interface; its flags are set by the test.
class TFakeControl : public TObject, public IELMFaceControl, public IELMFaceButton, public IELMFaceEdit {
public:
    // With these defaults a fresh control is enabled and nothing else, which matches the "Normal"
    // state.
    bool Focused = false, MouseAbove = false, Down = false, Modified = false, ReadOnly = false, WrongData = false,
         Enabled = true;
    bool FaceIsFocused() override { return Focused; }
    bool FaceIsMouseAbove() override { return MouseAbove; }
    bool FaceOwnTransparent() override { return true; }
    bool FaceOwnCtlXPStyle() override { return true; }
    // The control's own values are chosen to differ from those of the settings used below, so a
    // test can tell which side an answer came from.
    bool FaceOwnCtlXP() override { return false; }
    bool FaceOwnCtl3D() override { return true; }
    bool FaceIsEnabled() override { return Enabled; }
    TColor FaceOwnColor() override { return clAqua; }
    bool FaceIsDown() override { return Down; }
    bool FaceIsModified() override { return Modified; }
    bool FaceIsReadOnly() override { return ReadOnly; }
    bool FaceHasWrongData() override { return WrongData; }
};

template <class T>
std::string WriteAndRead(T& source, T& target) {
    // Sends the published properties of source through a stream into target and returns the raw
    // bytes, so a test can check the stored layout as well as the values.
    TMemoryStream s;
    {
        TWriter writer(s);
        writer.WriteProperties(&source);
    }
    const std::string bytes(static_cast<const char*>(s.GetMemory()), size_t(s.GetSize()));
    s.SetPosition(0);
    TReader reader(s);
    reader.ReadProperties(&target);
    return bytes;
}

}  // namespace

TEST(ELMFaceController, StateMatchingTakesTheFirstRegisteredKind) {
    struct TCase {
        const char* name;
        bool focused, mouse, down, modified, readOnly, wrong, enabled;
        const char* state;
    };
    // Several flags may be set at once, and the first registered kind that matches wins. Disabled
    // comes before Focused, Error before Focused, Focused before Hot, and ReadOnly before Hot.
    const TCase cases[] = {
        {"nothing set", false, false, false, false, false, false, true, "Normal"},
        {"disabled and focused", true, false, false, false, false, false, false, "Disabled"},
        {"focused and hot", true, true, false, false, false, false, true, "Focused"},
        {"hot, not focused", false, true, false, false, false, false, true, "Hot"},
        {"wrong data beats focus", true, false, false, false, false, true, true, "Error"},
        {"read-only", false, true, false, false, true, false, true, "ReadOnly"},
        {"pressed", false, false, true, false, false, false, true, "Pressed"},
        {"modified", false, false, false, true, false, false, true, "Modified"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeControl control;
        control.Focused = c.focused;
        control.MouseAbove = c.mouse;
        control.Down = c.down;
        control.Modified = c.modified;
        control.ReadOnly = c.readOnly;
        control.WrongData = c.wrong;
        control.Enabled = c.enabled;
        EXPECT_EQ(ELMControlState(&control).Name, c.state);
    }
    // The interfaces are looked for on the object at run time, so any TObject may be passed.
    TObject plain;
    EXPECT_EQ(ELMControlState(&plain).Name, "Disabled") << "a control without the interfaces gives 0 for enabled";
}

// A stored pool names a damaged class or a repeated setting name escaped in the refusal.
TEST(ELMFaceController, RefusalsShowStoredNamesEscaped) {
    TELMFaceController controller(nullptr);
    TELMCFCSettingObjects* pool = controller.GetSettingObjects();
    try {
        pool->AddNew("TFont\x01");
        FAIL() << "made";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Not a setting class: TFont\\x01");
    }
    // A hex escape takes in every hex digit that follows it, so \xFF stands last in the literal.
    // The first use of the name is accepted; only the repeat raises.
    pool->AddNew("TFont", "Hot\xFF");
    try {
        pool->AddNew("TFont", "Hot\xFF");
        FAIL() << "added";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "A setting named Hot\\xFF already exists");
    }
}

TEST(ELMFaceController, QueriesUseTheStateEntryElseTheControlsOwnValues) {
    TELMFaceController controller(nullptr);
    TELMCFCSettingObjects* pool = controller.GetSettingObjects();
    // AddNew makes an object from its class name and keeps it in the pool, so the test does not
    // free it. The cast is right only while the type matches the name passed.
    auto* font = static_cast<TFont*>(pool->AddNew("TFont"));
    auto* colour = static_cast<TELMColorObject*>(pool->AddNew("TELMColorObject", "HotColour"));
    colour->SetColor(clRed);
    auto* settings = static_cast<TELMCtlSettings*>(pool->AddNew("TELMCtlSettings"));
    settings->SetCtlXP(true);
    EXPECT_EQ(pool->GetName(0), "TFont1");
    // Without a given name the class name gets a number, counted per class: the settings object is
    // third in the pool and still ends in 1.
    EXPECT_EQ(pool->GetName(2), "TELMCtlSettings1");
    auto* hot = static_cast<TELMCFCStateObject*>(controller.GetStates()->Add());
    hot->SetKind(ELMStateKindByName("Hot"));
    // A state refers to a pooled object by name and pointer. The name has to be the one in the
    // pool, as that is what is stored.
    hot->AddSetting("TFont1", font);
    hot->AddSetting("HotColour", colour);
    hot->AddSetting("TELMCtlSettings1", settings);

    TFakeControl control;
    control.MouseAbove = true;
    EXPECT_EQ(controller.GetFont(&control), font);
    EXPECT_EQ(controller.GetColor(&control), clRed);
    EXPECT_TRUE(controller.GetCtlXP(&control));
    // The control itself says true here. Once the state has a settings object, all its flags
    // count, even those left at their defaults.
    EXPECT_FALSE(controller.GetTransparent(&control));
    // A state without a 3D caption gives nullptr, so the caller must check for it.
    EXPECT_EQ(controller.GetFont3D(&control), nullptr);

    control.MouseAbove = false;  // "Normal" has no entry
    EXPECT_EQ(controller.GetFont(&control), nullptr);
    EXPECT_EQ(controller.GetColor(&control), clAqua);
    EXPECT_FALSE(controller.GetCtlXP(&control));
    EXPECT_TRUE(controller.GetTransparent(&control));
    EXPECT_TRUE(controller.GetCtl3D(&control));
}

TEST(ELMFaceController, StoredKindsSettingsAndUnknownNames) {
    TELMFaceController source(nullptr);
    auto* caption = static_cast<TELM3DCaption*>(source.GetSettingObjects()->AddNew("TELM3DCaption", "Raised"));
    caption->SetStyle(tdRaised);
    source.GetSettingObjects()->AddNew("TELMColorObject", "Gone");
    auto* focused = static_cast<TELMCFCStateObject*>(source.GetStates()->Add());
    focused->SetKind(ELMStateKindByName("Focused"));
    focused->AddSetting("Raised", caption);
    // A name may be registered without an object; it is still written to the stream.
    focused->AddSetting("Gone", nullptr);
    auto* odd = static_cast<TELMCFCStateObject*>(source.GetStates()->Add());
    // This combination of flags matches no registered kind, so it has no name to be stored under
    // and is read back as "Normal".
    odd->SetKind(TELMStateKind{1, 1, 1, 1, 1, 1, 1});
    source.GetSettingObjects()->Delete(1);  // "Gone" leaves the pool but stays named

    TELMFaceController back(nullptr);
    // Loading is switched on before the read and ended by Loaded, which clears out names that have
    // no object in the pool. Without that last call "Gone" would still be listed.
    back.SetLoading(true);
    WriteAndRead(source, back);
    back.Loaded();
    ASSERT_EQ(back.GetSettingObjects()->GetCount(), 1);
    auto* read = dynamic_cast<TELM3DCaption*>(back.GetSettingObjects()->Find("Raised"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetStyle(), tdRaised);
    ASSERT_EQ(back.GetStates()->GetCount(), 2);
    TELMCFCStateObject* first = back.GetStates()->GetItem(0);
    EXPECT_EQ(first->GetKind(), ELMStateKindByName("Focused"));
    ASSERT_EQ(first->GetSettings()->GetCount(), 1) << "an unknown name is dropped at Loaded";
    // The state must point at the object read into this pool, not at a second one with equal
    // values.
    EXPECT_EQ(first->GetSettings()->GetObject(0), read);
    EXPECT_EQ(back.GetStates()->GetItem(1)->GetKind(), ELMStateKindByName("Normal")) << "unregistered kind";

    TELMFaceController copy(nullptr);
    // Assign copies the pooled objects and then links the copied states to them. States still
    // pointing at the source would dangle once it is freed.
    copy.Assign(&back);
    ASSERT_EQ(copy.GetSettingObjects()->GetCount(), 1);
    EXPECT_NE(copy.GetSettingObjects()->GetObject(0), read);
    EXPECT_EQ(copy.GetStates()->GetItem(0)->GetSettings()->GetObject(0), copy.GetSettingObjects()->GetObject(0))
        << "the copied states point into the copy's own pool";
}

TEST(ELMFaceController, SettingObjectsTexts) {
    TELMColorObject colour;
    EXPECT_EQ(colour.DisplayText(), "clBtnFace");
    colour.SetColor(0x123456);
    // A colour with a known name is shown by that name, any other as a dollar sign and eight hex
    // digits.
    EXPECT_EQ(colour.DisplayText(), "$00123456");
    TELMCtlSettings settings;
    EXPECT_EQ(settings.DisplayText(), "Transp.: False, CtlXP: True");
}

TEST(ELMMMButtonFaceController, FaceTableLayoutRoundTrips) {
    TELMMMButtonFaceController source(nullptr);
    // Each of the eighteen numbers is different, so a swapped entry or half shows up in the
    // comparison.
    for (uint16_t i = 0; i < 9; ++i) source.GetButtonFace().Entries[i] = {uint16_t(i + 1), uint16_t(100 + i)};
    source.SetTransparentColor(0x00A1B2C3);
    source.SetButtonFaceImageList(ELMDefaultContainer()->GetImageList());
    TELMMMButtonFaceController back(nullptr);
    const std::string bytes = WriteAndRead(source, back);
    EXPECT_EQ(back.GetButtonFace(), source.GetButtonFace());
    EXPECT_EQ(back.GetTransparentColor(), TColor(0x00A1B2C3));
    EXPECT_EQ(back.GetButtonFaceImageList(), ELMDefaultContainer()->GetImageList());

    // The property name has 21 characters. One byte of type tag and four of length follow, and
    // then the image itself begins.
    const size_t at = bytes.find("ButtonFaceIndicesNew2") + 21 + 1 + 4;  // name, tag, length
    // Each char is made unsigned before it is widened. Where char is signed, a byte such as 0xC3
    // would otherwise fill the upper bits with ones.
    const auto u16 = [&](size_t i) { return uint16_t(uint8_t(bytes[at + i]) | uint8_t(bytes[at + i + 1]) << 8); };
    EXPECT_EQ(u16(0), 100) << "the image starts two bytes into entry 0";
    // The second half of entry 0 takes 2 bytes and entries 1 to 8 take 4 each, so 2 + 32 = 34
    // bytes come before the colour. Its low half is 0xB2C3.
    EXPECT_EQ(u16(34), 0xB2C3) << "and ends with the low half of the transparent colour";
    EXPECT_EQ(u16(36), 9) << "entry 8 first";
    EXPECT_EQ(u16(38), 108);
    // The second table runs backwards from 36 in steps of 4, so entry 0 is at 36 + 8 * 4 = 68.
    // Moving either table would break the reading of stored data.
    EXPECT_EQ(u16(68), 1) << "entry 0 last";

    TELMButtonFace applied;
    back.ApplyTo(applied);
    EXPECT_EQ(applied, source.GetButtonFace());
    // The image list belongs to the default container, so the controller has to let go of it when
    // that container is freed.
    ELMFreeDefaultContainer();
    EXPECT_EQ(back.GetButtonFaceImageList(), nullptr);
}
