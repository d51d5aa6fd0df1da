/*
 * Tests the VST3 plug-in factory as a host sees it. The checks cover the factory info, the three
 * classes listed in order through the plain, version 2 and Unicode class-info queries, and the
 * byte layout of the class IDs against the SDK's FUID conversion. The compatibility class's JSON
 * and the audio component's carrier interface, controller class and buses are checked as well. The
 * fixture loads a fresh module for each test and stops the test early when there is no factory.
 * Objects are created through createInstance, which hands them back as owning pointers.
 */
#include "host/PluginHosts.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/iplugincompatibility.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/common/memorystream.h>

#include <array>
#include <cstring>

using namespace Steinberg;

namespace
{
using ClassId = std::array<unsigned char, 16>;

// Words of a class ID as the host sees them on this platform. The SDK stores every word most
// significant byte first on Linux; the mixed COM layout (first word little-endian, second word
// as two little-endian halves) applies on Windows only.
constexpr ClassId audioComponentId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                     'B',  'v',  'n',  't',  'P',  'l',  'l',  'm' };
constexpr ClassId editControllerId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD,
                                     'B',  'v',  'n',  't',  'P',  'l',  'l',  'm' };
constexpr ClassId compatibilityId { 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D,
                                    'B',  'v',  'n',  't',  'P',  'l',  'l',  'm' };

// The object that carries the component's processor, which the edit controller asks for.
constexpr ClassId carrierId { 0x01, 0x01, 0xAB, 0xAB, 0xAB, 0xCD, 0xEF, 0x01, 'B', 'v', 'n', 't', 'P', 'l', 'l', 'm' };

// Copies the 16 bytes of a TUID into a ClassId, so IDs can be compared with EXPECT_EQ and printed
// on failure.
ClassId toClassId (const TUID tuid)
{
    ClassId id {};
    std::memcpy (id.data(), tuid, id.size());
    return id;
}

// Views the ClassId's own bytes as a TUID without copying, so the result is valid only while the
// ClassId lives.
const char* toTuid (const ClassId& id) { return reinterpret_cast<const char*> (id.data()); }

// Reads SDK text as null-terminated UTF-16, so it can be compared with a juce::String.
juce::String toString (const char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

class Vst3FactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // On failure the message names the binary that was loaded.
        ASSERT_NE (module.getFactory(), nullptr) << PluginHosts::getVst3Binary().getFullPathName();
    }

    template <class Interface>
    IPtr<Interface> createInstance (const ClassId& classId)
    {
        void* object = nullptr;

        // Any result other than kResultOk gives an empty pointer, which the callers assert
        // against.
        if (module.getFactory()->createInstance (toTuid (classId), Interface::iid, &object) != kResultOk)
            return {};

        // owned() adopts the reference the factory already added, so the object is released once
        // when the IPtr goes away.
        return owned (static_cast<Interface*> (object));
    }

    PluginHosts::Vst3Module module;
};

// The entries of expectedClasses are in the order the factory must list its classes, and the test
// below indexes both by the same number.
struct ExpectedClass
{
    ClassId id;
    const char* category;
    const char* subCategories;
};

const ExpectedClass expectedClasses[] {
    { audioComponentId, "Audio Module Class", "Fx" },
    { editControllerId, "Component Controller Class", "Fx" },
    { compatibilityId, "Plugin Compatibility Class", "" },
};
} // namespace

TEST_F (Vst3FactoryTest, DescribesTheMakerInUnicodeMode)
{
    PFactoryInfo info;
    ASSERT_EQ (module.getFactory()->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Brivant");
    EXPECT_STREQ (info.url, BRIVANT_WEB_ADDRESS);
    EXPECT_STREQ (info.email, "");
    // Only the Unicode flag may be set; hosts then read class info through the Unicode query.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (Vst3FactoryTest, ListsComponentControllerAndCompatibilityClassesInOrder)
{
    auto factory2 = module.queryFactory<IPluginFactory2>();
    auto factory3 = module.queryFactory<IPluginFactory3>();
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    ASSERT_EQ (module.getFactory()->countClasses(), 3);

    // One index drives all three queries, so the plain, version 2 and Unicode answers for a class
    // must agree.
    for (int index = 0; index < 3; ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);

        PClassInfo info;
        ASSERT_EQ (module.getFactory()->getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (toClassId (info.cid), expected.id);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "Brivant Pellomar");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        PClassInfo2 info2;
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (toClassId (info2.cid), expected.id);
        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (info2.subCategories, expected.subCategories);
        EXPECT_STREQ (info2.name, "Brivant Pellomar");
        EXPECT_STREQ (info2.vendor, "Brivant");
        EXPECT_STREQ (info2.version, "1.0.0");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);

        // The form that hosts read, since the factory announces Unicode.
        PClassInfoW infoW;
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (toClassId (infoW.cid), expected.id);
        EXPECT_STREQ (infoW.category, expected.category);
        EXPECT_STREQ (infoW.subCategories, expected.subCategories);
        EXPECT_EQ (toString (infoW.name), "Brivant Pellomar");
        EXPECT_EQ (toString (infoW.vendor), "Brivant");
        EXPECT_EQ (toString (infoW.version), "1.0.0");
        EXPECT_EQ (toString (infoW.sdkVersion), "VST 3.7.12");
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_EQ (infoW.cardinality, PClassInfo::kManyInstances);
    }
}

TEST_F (Vst3FactoryTest, ClassIdsAreTheSdkIdsOfTheFourWords)
{
    constexpr uint32 maker = 0x42766E74; // "Bvnt"
    constexpr uint32 plugin = 0x506C6C6D; // "Pllm"

    // Each FUID is built from four 32-bit words and converted by the SDK. Matching bytes tie the
    // constants above to the SDK's byte order on this platform.
    const std::pair<FUID, ClassId> cases[] {
        { FUID (0xABCDEF01, 0x9182FAEB, maker, plugin), audioComponentId },
        { FUID (0xABCDEF01, 0x1234ABCD, maker, plugin), editControllerId },
        { FUID (0xABCDEF01, 0xC0DEF00D, maker, plugin), compatibilityId },
        { FUID (0x0101ABAB, 0xABCDEF01, maker, plugin), carrierId },
    };

    for (const auto& [fuid, bytes] : cases)
    {
        TUID tuid;
        fuid.toTUID (tuid);
        EXPECT_EQ (toClassId (tuid), bytes);
    }
}

TEST_F (Vst3FactoryTest, CompatibilityClassNamesNoOlderClasses)
{
    auto compatibility = createInstance<IPluginCompatibility> (compatibilityId);
    ASSERT_NE (compatibility, nullptr);

    MemoryStream stream;
    // The class writes its JSON into the memory stream, and the stream's size bounds the text that
    // is read back.
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);

    // An empty JSON array means the plug-in declares no older classes that it replaces.
    EXPECT_EQ (juce::String::fromUTF8 (stream.getData(), static_cast<int> (stream.getSize())), "[]");
}

TEST_F (Vst3FactoryTest, ComponentCarriesItsProcessorAndHasOnlyAudioBuses)
{
    auto component = createInstance<Vst::IComponent> (audioComponentId);
    ASSERT_NE (component, nullptr);

    FUnknown* carrier = nullptr;
    // A successful queryInterface adds a reference, which is released below.
    EXPECT_EQ (component->queryInterface (toTuid (carrierId), reinterpret_cast<void**> (&carrier)), kResultOk);
    EXPECT_NE (carrier, nullptr);

    // EXPECT does not stop the test, so the pointer is checked before it is released.
    if (carrier != nullptr)
        carrier->release();

    TUID controllerClass {};
    EXPECT_EQ (component->getControllerClassId (controllerClass), kResultOk);
    EXPECT_EQ (toClassId (controllerClass), editControllerId);

    // One audio bus in each direction and no event buses in either.
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
}
