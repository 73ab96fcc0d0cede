#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/formats/asf/asf_header_objects.h"
#include "framework/formats/asf/asf_object.h"
#include "framework/formats/asf/asf_test_support.h"
#include "framework/formats/asf/asf_unpack.h"

namespace {

struct ObjectGuidCase {
    const char* guid;
    uint32_t type;
};

// The writer's GUID texts are typed in from the format's tables apart from the constants.
const ObjectGuidCase kObjectGuidCases[] = {
    {asfguid::kHeader, 1}, {asfguid::kData, 2}, {asfguid::kSimpleIndex, 3}, {asfguid::kIndex, 4},
    {asfguid::kMediaObjectIndex, 5}, {asfguid::kTimecodeIndex, 6}, {asfguid::kFileProperties, 7},
    {asfguid::kStreamProperties, 8}, {asfguid::kHeaderExtension, 9}, {asfguid::kCodecList, 10},
    {asfguid::kScriptCommand, 11}, {asfguid::kMarker, 12}, {asfguid::kBitrateMutualExclusion, 13},
    {asfguid::kErrorCorrection, 14}, {asfguid::kContentDescription, 15}, {asfguid::kExtendedContentDescription, 16},
    {asfguid::kContentBranding, 17}, {asfguid::kStreamBitrateProperties, 18}, {asfguid::kPadding, 22},
    {asfguid::kExtendedStreamProperties, 23}, {asfguid::kAdvancedMutualExclusion, 24},
    {asfguid::kGroupMutualExclusion, 25}, {asfguid::kStreamPrioritization, 26}, {asfguid::kBandwidthSharing, 27},
    {asfguid::kLanguageList, 28}, {asfguid::kMetadata, 29}, {asfguid::kMetadataLibrary, 30},
    {asfguid::kIndexParameters, 31}, {asfguid::kMediaObjectIndexParameters, 32},
    {asfguid::kTimecodeIndexParameters, 33}, {asfguid::kCompatibility, 34},
    // Known to the format but without a class here.
    {asfguid::kContentEncryption, 0}, {asfguid::kAudioMedia, 0}, {asfguid::kFileId, 0},
};

QZASFGUID ObjectTestGuid(const char* text)
{
    AsfByteVector bytes = AsfBytes().Guid(text).Bytes();
    QZASFGUID guid;
    EXPECT_EQ(UnpackGUIDLE(bytes.data(), 16, &guid), QZR_OK);
    return guid;
}

TEST(AsfObjectHeader, MapsEveryObjectGuidToItsTypeAndTheFactoryMakesItsClass)
{
    for (const ObjectGuidCase& c : kObjectGuidCases) {
        SCOPED_TRACE(c.guid);
        AsfByteVector object = AsfObject(c.guid, AsfByteVector(100, 0));
        uint32_t ulType = 99;
        uint64_t ullSize = 0;
        ASSERT_EQ(UnpackASFObjectHeader(object.data(), uint32_t(object.size()), &ulType, &ullSize), QZR_OK);
        EXPECT_EQ(ulType, c.type);
        EXPECT_EQ(ullSize, 124u);
        CQZASFObject* pObject = nullptr;
        QZRESULT res = CQZASFObject::CreateASFObject(ulType, ullSize, 4096, &pObject);
        if (c.type == 0) {
            EXPECT_EQ(res, QZR_IGNORE);
            EXPECT_EQ(pObject, nullptr);
            continue;
        }
        ASSERT_EQ(res, QZR_OK);
        EXPECT_EQ(pObject->m_ulObjectType, c.type);
        EXPECT_EQ(pObject->m_ullObjectSize, 124u);
        EXPECT_EQ(pObject->m_ullObjectOffset, 4096u);
        EXPECT_EQ(pObject->Release(), 0u);
    }
}

TEST(AsfObjectHeader, SecondaryTablesMapTheirGuidsAndNothingElse)
{
    EXPECT_EQ(CQZASFGUIDEnumMap::MapStreamGUIDToEnum(ObjectTestGuid(asfguid::kAudioMedia)), 1u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapStreamGUIDToEnum(ObjectTestGuid(asfguid::kVideoMedia)), 2u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapStreamGUIDToEnum(ObjectTestGuid(asfguid::kCommandMedia)), 3u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapStreamGUIDToEnum(ObjectTestGuid(asfguid::kHeader)), 0u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapErrorCorrectionGUIDToEnum(ObjectTestGuid(asfguid::kNoErrorCorrection)), 1u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapErrorCorrectionGUIDToEnum(ObjectTestGuid(asfguid::kAudioSpread)), 2u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapMutualExclusionGUIDToEnum(ObjectTestGuid(asfguid::kMutexLanguage)), 1u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapMutualExclusionGUIDToEnum(ObjectTestGuid(asfguid::kMutexBitrate)), 2u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapBandwidthSharingGUIDToEnum(ObjectTestGuid(asfguid::kBandwidthSharingPartial)), 2u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapPayloadExtensionSystemGUIDToEnum(
                  ObjectTestGuid(asfguid::kPayloadExtensionSampleDuration)),
              5u);
    EXPECT_EQ(CQZASFGUIDEnumMap::MapObjectGUIDToEnum(QZASFGUID_NULL), 0u);
}

TEST(AsfObjectHeader, RefusesShortHeadersZeroSizesAndTypesWithoutClass)
{
    AsfByteVector object = AsfObject(asfguid::kHeader, {}, 0);
    uint32_t ulType = 0;
    uint64_t ullSize = 7;
    EXPECT_EQ(UnpackASFObjectHeader(object.data(), 23, &ulType, &ullSize), QZR_FAIL);
    EXPECT_EQ(UnpackASFObjectHeader(nullptr, 24, &ulType, &ullSize), QZR_FAIL);
    ASSERT_EQ(UnpackASFObjectHeader(object.data(), 24, &ulType, &ullSize), QZR_OK);
    EXPECT_EQ(ulType, 1u);
    EXPECT_EQ(ullSize, 0u);
    CQZASFObject* pObject = nullptr;
    EXPECT_EQ(CQZASFObject::CreateASFObject(ulType, ullSize, 0, &pObject), QZR_FAIL);
    EXPECT_EQ(CQZASFObject::CreateASFObject(1, 30, 0, nullptr), QZR_FAIL);
    for (uint32_t type : {19u, 20u, 21u, 35u, 36u, 0u})
        EXPECT_EQ(CQZASFObject::CreateASFObject(type, 30, 0, &pObject), QZR_IGNORE) << type;
    EXPECT_EQ(pObject, nullptr);
}

TEST(AsfObjectHeader, ObjectsAnswerOnlyIUnknownAndDieWithTheirLastReference)
{
    const int32_t before = CQZBaseCountingObject::m_lNumObjects.load();
    CQZASFObject* pObject = nullptr;
    ASSERT_EQ(CQZASFObject::CreateASFObject(QZ_ASF_Advanced_Mutual_Exclusion_Object, 40, 0, &pObject), QZR_OK);
    EXPECT_EQ(dynamic_cast<CQZASFMutualExclusionObject*>(pObject)->m_ulAdvanced, 1u);
    void* pOut = nullptr;
    EXPECT_EQ(pObject->QueryInterface(IID_IUnknown, &pOut), QZR_OK);
    EXPECT_EQ(pOut, static_cast<IUnknown*>(pObject));
    EXPECT_EQ(pObject->QueryInterface(IID_IQZBuffer, &pOut), QZR_NOINTERFACE);
    EXPECT_EQ(pOut, nullptr);
    EXPECT_EQ(pObject->Release(), 1u);
    EXPECT_EQ(pObject->Release(), 0u);
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), before);
}

TEST(AsfUnpack, VariableWidthValuesByLengthType)
{
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    struct {
        uint32_t lengthType;
        QZRESULT result;
        uint32_t value;
        uint32_t moved;
    } cases[] = {{0, QZR_OK, 0, 0}, {1, QZR_OK, 0x11, 1}, {2, QZR_OK, 0x2211, 2}, {3, QZR_OK, 0x44332211, 4},
                 {4, QZR_FAIL, 0, 0}};
    for (const auto& c : cases) {
        const uint8_t* p = bytes;
        uint32_t ulRemaining = 5;
        uint32_t ulValue = 0;
        EXPECT_EQ(UnpackUINTxLEInc(&p, &ulRemaining, c.lengthType, &ulValue), c.result) << c.lengthType;
        EXPECT_EQ(ulValue, c.value) << c.lengthType;
        EXPECT_EQ(uint32_t(p - bytes), c.moved) << c.lengthType;
        EXPECT_EQ(ulRemaining, 5 - c.moved) << c.lengthType;
    }
    const uint8_t* p = bytes;
    uint32_t ulRemaining = 3;
    uint32_t ulValue = 0;
    EXPECT_EQ(UnpackUINTxLEInc(&p, &ulRemaining, 3, &ulValue), QZR_FAIL);
    EXPECT_EQ(p, bytes);
    EXPECT_EQ(UnpackUINTxLEInc(nullptr, &ulRemaining, 1, &ulValue), QZR_FAIL);
}

TEST(AsfUnpack, StringsEndAtTheirZeroUnitAndFailUnmovedWhenShort)
{
    AsfByteVector ab = AsfBytes().Utf16("ab").Bytes();
    const uint8_t* p = ab.data();
    uint32_t ulRemaining = 6;
    QZASFString text;
    ASSERT_EQ(UnpackCStringFromUnicodeInc(&p, &ulRemaining, 3, &text), QZR_OK);
    EXPECT_STREQ(text.get(), "ab");
    EXPECT_EQ(p, ab.data() + 6);
    EXPECT_EQ(ulRemaining, 0u);

    p = ab.data();
    ulRemaining = 5;
    QZASFString untouched;
    EXPECT_EQ(UnpackCStringFromUnicodeInc(&p, &ulRemaining, 3, &untouched), QZR_FAIL);
    EXPECT_EQ(p, ab.data());
    EXPECT_EQ(ulRemaining, 5u);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(UnpackCStringFromUnicodeInc(&p, &ulRemaining, 0, &untouched), QZR_OK);
    EXPECT_EQ(untouched, nullptr);

    // Unterminated text gets its terminator; a unit above 0x7F becomes its UTF-8 sequence.
    AsfByteVector accented = AsfBytes().U16(0x63).U16(0xE9).Bytes();
    p = accented.data();
    ulRemaining = 4;
    ASSERT_EQ(UnpackCStringFromUnicodeInc(&p, &ulRemaining, 2, &text), QZR_OK);
    EXPECT_STREQ(text.get(), "c\xC3\xA9");
}

TEST(AsfUnpack, GuidTextNeedsRoomForItsThirtySixCharactersAndNul)
{
    const QZASFGUID guid = ObjectTestGuid(asfguid::kStreamProperties);
    EXPECT_TRUE(guid == CLSID_QZASF_Stream_Properties_Object);
    char text[40];
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(GUIDToString(text, 36, guid), QZR_FAIL);
    EXPECT_EQ(text[0], 'x');
    ASSERT_EQ(GUIDToString(text, 37, guid), QZR_OK);
    EXPECT_STREQ(text, asfguid::kStreamProperties);
    EXPECT_EQ(GUIDToString(nullptr, 37, guid), QZR_FAIL);
}

}  // namespace
