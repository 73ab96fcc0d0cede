/*
 * Feeds hand-built ASF objects to the header and description object classes and checks the result
 * code and the fields kept. A table pairs the bytes of each object with the expected result and an
 * optional check; one test loops over it. Many objects come twice, whole and cut just below their
 * fixed size, to pin the exact limit. Checks also run on objects that are expected to fail, so the
 * table fixes which fields survive a failure and which arrays stay empty.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/formats/asf/asf_description_objects.h"
#include "framework/formats/asf/asf_header_objects.h"
#include "framework/formats/asf/asf_test_support.h"

namespace {

// One row of the table. The name goes into the failure message, so it should tell which object and
// which edge is tested. An empty check means that only the result code matters.
struct HeaderObjectCase {
    const char* name;
    AsfByteVector object;
    QZRESULT result;
    std::function<void(const AsfTestObject&)> check;
};

// Copies at most length bytes; a length beyond the body gives the whole body instead of reading
// past its end.
AsfByteVector HeaderTestBody(const AsfByteVector& body, size_t length)
{
    return AsfByteVector(body.begin(), body.begin() + std::min(length, body.size()));
}

// An object whose body is the first bytes of the given one, however many.
AsfByteVector HeaderTestObject(const char* guid, const AsfByteVector& body, size_t length)
{
    // The cut is made before the object header is put in front, so the object is short in its body
    // and not in its header.
    return AsfObject(guid, HeaderTestBody(body, length));
}

// A wave format with 10 extra bytes (4 + 2 + 4), used as the type-specific data of an audio
// stream. It is built anew on each call, so a check can compare against it without capturing
// anything.
AsfByteVector HeaderTestWave()
{
    return AsfWaveFormat(0x0161, 2, 44100, 8000, 2973, 16, AsfBytes().U32(2048).U16(1).U32(2973).Bytes());
}

// Builds the table in one pass. The check lambdas run after this function has returned, so they
// must not refer to its local variables; a value they need is captured by copy.
std::vector<HeaderObjectCase> HeaderObjectCases()
{
    std::vector<HeaderObjectCase> cases;
    // Exactly the 6 bytes the class asks for: the 4-byte count and two single bytes. The cut to 5
    // below is therefore the longest body that must fail.
    const AsfByteVector header = AsfBytes().U32(7).U8(1).U8(2).Bytes();
    cases.push_back({"header, one byte short", HeaderTestObject(asfguid::kHeader, header, 5), QZR_FAIL, {}});
    cases.push_back({"header", HeaderTestObject(asfguid::kHeader, header, 6), QZR_OK, [](const AsfTestObject& o) {
                         EXPECT_EQ(o.As<CQZASFTopLevelHeaderObject>()->m_ulNumHeaderObjects, 7u);
                     }});
    // The helper is given 30 bytes of nested data, and 30 is the size expected in the field. The
    // cut to 21 is one byte less than the 22 of the fixed part.
    const AsfByteVector extension = AsfHeaderExtensionBody(AsfByteVector(30, 0));
    cases.push_back({"header extension, short", HeaderTestObject(asfguid::kHeaderExtension, extension, 21), QZR_FAIL, {}});
    cases.push_back({"header extension", AsfObject(asfguid::kHeaderExtension, extension), QZR_OK,
                     [](const AsfTestObject& o) {
                         EXPECT_EQ(o.As<CQZASFHeaderExtensionObject>()->m_ulHeaderExtensionDataSize, 30u);
                     }});
    // 16 + 8 + 2 = 26 bytes. Cut to 25, half of the reserved field is missing: the result is a
    // failure, yet the file ID and packet count read before it must be there.
    const AsfByteVector data = AsfBytes().Guid(asfguid::kFileId).U64(12).U16(0x0101).Bytes();
    cases.push_back({"data object without its reserved field", HeaderTestObject(asfguid::kData, data, 25), QZR_FAIL,
                     [](const AsfTestObject& o) {
                         EXPECT_EQ(o.As<CQZASFDataObject>()->m_ullTotalDataPackets, 12u);
                         EXPECT_EQ(o.As<CQZASFDataObject>()->m_FileID.Data1, 0x01234567u);
                     }});
    // Only the fields set here are chosen by the test; the flags value 2 checked below comes from
    // the helper's defaults.
    AsfFilePropertiesFields fileFields;
    fileFields.dataPackets = 9;
    fileFields.playDuration100ns = 123456789;
    fileFields.prerollMs = 3100;
    fileFields.packetSize = 3200;
    const AsfByteVector file = AsfFilePropertiesBody(fileFields);
    // One byte less than the fixed 80.
    cases.push_back({"file properties, short", HeaderTestObject(asfguid::kFileProperties, file, 79), QZR_FAIL, {}});
    cases.push_back({"file properties", AsfObject(asfguid::kFileProperties, file), QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFFilePropertiesObject>();
                         EXPECT_EQ(p->m_ullDataPacketsCount, 9u);
                         EXPECT_EQ(p->m_ullPlayDuration, 123456789u);
                         EXPECT_EQ(p->m_ullPreroll, 3100u);
                         EXPECT_EQ(p->m_ulFlags, 2u);
                         // The single packet size given to the helper has to arrive in the maximum
                         // field.
                         EXPECT_EQ(p->m_ulMaximumDataPacketSize, 3200u);
                     }});
    // Both fields are single bytes, so one byte is enough for the profile but not for the mode,
    // and the object must be refused.
    cases.push_back({"compatibility, short", HeaderTestObject(asfguid::kCompatibility, {2, 1}, 1), QZR_FAIL, {}});
    cases.push_back({"compatibility", AsfObject(asfguid::kCompatibility, {2, 1}), QZR_OK, [](const AsfTestObject& o) {
                         EXPECT_EQ(o.As<CQZASFCompatibilityObject>()->m_ucProfile, 2);
                         EXPECT_EQ(o.As<CQZASFCompatibilityObject>()->m_ucMode, 1);
                     }});
    // The class ignores its body, so only the result can be checked.
    cases.push_back({"padding", AsfObject(asfguid::kPadding, AsfByteVector(3, 0)), QZR_OK, {}});

    // Flags 0x8003 have the top bit set next to stream number 3. This shows that the number is
    // masked with 0x7F while the flags are kept whole.
    const AsfByteVector stream = AsfStreamPropertiesBody(asfguid::kAudioMedia, 0x8003, HeaderTestWave(), {1, 2, 3},
                                                         asfguid::kAudioSpread);
    // One byte less than the 54 of the fixed part.
    cases.push_back({"stream properties, short", HeaderTestObject(asfguid::kStreamProperties, stream, 53), QZR_FAIL, {}});
    cases.push_back({"stream properties, flags 0x8003", AsfObject(asfguid::kStreamProperties, stream), QZR_OK,
                     [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFStreamPropertiesObject>();
                         EXPECT_EQ(p->m_unFlags, 0x8003);
                         EXPECT_EQ(p->m_unStreamNumber, 3);
                         EXPECT_EQ(p->m_ulStreamType, uint32_t(QZ_ASF_Stream_Audio));
                         EXPECT_EQ(p->m_ulErrorCorrectionType, uint32_t(QZ_ASF_Audio_Spread));
                         EXPECT_EQ(p->m_TypeSpecificData, HeaderTestWave());
                         EXPECT_EQ(p->m_ErrorCorrectionData, (AsfByteVector{1, 2, 3}));
                     }});
    // The 54 fixed bytes are complete, but only the first 10 bytes of the wave format follow. The
    // stream number is stored before the data is read and must be 3; the two types are mapped
    // after it and must still be 0, the Unknown value.
    cases.push_back({"stream properties, type-specific data past the end",
                     HeaderTestObject(asfguid::kStreamProperties, stream, 54 + 10), QZR_FAIL, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFStreamPropertiesObject>();
                         EXPECT_EQ(p->m_unStreamNumber, 3);
                         EXPECT_EQ(p->m_ulStreamType, 0u);
                         EXPECT_EQ(p->m_ulErrorCorrectionType, 0u);
                     }});
    // 0x0085 is 0x80 + 5, so stream 5 shows that the bits above the low 7 are dropped. The body is
    // 2 bytes of count and two records of 6 bytes.
    cases.push_back({"stream bitrate properties, flags 0x0085",
                     AsfObject(asfguid::kStreamBitrateProperties, AsfBytes().U16(2).U16(0x0085).U32(64000).U16(2).U32(9).Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFStreamBitratePropertiesObject>();
                         ASSERT_EQ(p->m_BitrateRecords.size(), 2u);
                         EXPECT_EQ(p->m_BitrateRecords[0].m_unStreamNumber, 5);
                         EXPECT_EQ(p->m_BitrateRecords[0].m_ulAverageBitrate, 64000u);
                         EXPECT_EQ(p->m_BitrateRecords[1].m_unStreamNumber, 2);
                     }});
    // 16 + 4 fixed bytes and 2 bytes of data. The cut to 19 takes the last byte of the length
    // field as well as the data.
    const AsfByteVector correction = AsfBytes().Guid(asfguid::kAudioSpread).U32(2).U8(7).U8(8).Bytes();
    cases.push_back({"error correction, short", HeaderTestObject(asfguid::kErrorCorrection, correction, 19), QZR_FAIL, {}});
    cases.push_back({"error correction", AsfObject(asfguid::kErrorCorrection, correction), QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFErrorCorrectionObject>();
                         EXPECT_EQ(p->m_ulErrorCorrectionType, uint32_t(QZ_ASF_Audio_Spread));
                         EXPECT_EQ(p->m_ErrorCorrectionData, (AsfByteVector{7, 8}));
                     }});

    // GUID, count 2 and the stream numbers 1 and 2: 16 + 2 + 4 = 22 bytes. The cut to 17 ends
    // inside the count.
    const AsfByteVector exclusion = AsfBytes().Guid(asfguid::kMutexBitrate).U16(2).U16(1).U16(2).Bytes();
    cases.push_back({"bitrate mutual exclusion, short", HeaderTestObject(asfguid::kBitrateMutualExclusion, exclusion, 17),
                     QZR_FAIL, {}});
    cases.push_back({"bitrate mutual exclusion", AsfObject(asfguid::kBitrateMutualExclusion, exclusion), QZR_OK,
                     [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFMutualExclusionObject>();
                         EXPECT_EQ(p->m_ulAdvanced, 0u);
                         EXPECT_EQ(p->m_ulExclusionType, uint32_t(QZ_ASF_Mutex_Bitrate));
                         EXPECT_EQ(p->m_StreamNumbers, (std::vector<uint16_t>{1, 2}));
                     }});
    // 21 bytes leave the second number with one of its two bytes. The call fails, but the array
    // was already sized for two, so it holds the 1 that was read and a 0. The body is the one used
    // for the bitrate kind; only the GUID differs, and with it the advanced flag.
    cases.push_back({"advanced mutual exclusion, numbers cut", AsfObject(asfguid::kAdvancedMutualExclusion,
                                                                          HeaderTestBody(exclusion, 21)),
                     QZR_FAIL, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFMutualExclusionObject>();
                         EXPECT_EQ(p->m_ulAdvanced, 1u);
                         EXPECT_EQ(p->m_StreamNumbers, (std::vector<uint16_t>{1, 0}));
                     }});
    // Two records of different length: count 2 with streams 1 and 2, then count 1 with stream 3.
    // The second comes out right only if the first moved the cursor past exactly its own numbers.
    cases.push_back({"group mutual exclusion",
                     AsfObject(asfguid::kGroupMutualExclusion,
                               AsfBytes().Guid(asfguid::kMutexLanguage).U16(2).U16(2).U16(1).U16(2).U16(1).U16(3).Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFGroupMutualExclusionObject>();
                         EXPECT_EQ(p->m_ulExclusionType, uint32_t(QZ_ASF_Mutex_Language));
                         ASSERT_EQ(p->m_Records.size(), 2u);
                         EXPECT_EQ(p->m_Records[0].m_StreamNumbers, (std::vector<uint16_t>{1, 2}));
                         EXPECT_EQ(p->m_Records[1].m_StreamNumbers, (std::vector<uint16_t>{3}));
                     }});
    // One record after the count: stream 2, flags 1. The values differ so that swapped fields
    // would show.
    cases.push_back({"stream prioritization",
                     AsfObject(asfguid::kStreamPrioritization, AsfBytes().U16(1).U16(2).U16(1).Bytes()), QZR_OK,
                     [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFStreamPriorizationObject>();
                         ASSERT_EQ(p->m_PriorityRecords.size(), 1u);
                         EXPECT_EQ(p->m_PriorityRecords[0].m_unStreamNumber, 2);
                         EXPECT_EQ(p->m_PriorityRecords[0].m_unPriorityFlags, 1);
                     }});
    // The stream numbers follow 26 bytes of GUID, bitrate, buffer size and count. Finding 1 and 2
    // shows that the cursor stood right behind the count.
    cases.push_back({"bandwidth sharing",
                     AsfObject(asfguid::kBandwidthSharing,
                               AsfBytes().Guid(asfguid::kBandwidthSharingPartial).U32(96000).U32(3000).U16(2).U16(1).U16(2).Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFBandwidthSharingObject>();
                         EXPECT_EQ(p->m_ulSharingType, uint32_t(QZ_ASF_Bandwidth_Sharing_Partial));
                         EXPECT_EQ(p->m_ulDataBitrate, 96000u);
                         EXPECT_EQ(p->m_StreamNumbers, (std::vector<uint16_t>{1, 2}));
                     }});

    // These fields are reused by the next cases, which change only the trailing bytes; the names
    // and extension systems set here stay in force for all of them.
    AsfExtendedStreamFields esp;
    esp.streamNumber = 2;
    esp.names = {"video"};
    // Two systems, one with a fixed size of 2 bytes and one with 0xFFFF for a variable size, which
    // must be stored as it is.
    esp.extensionDataSizes = {2, 0xFFFF};
    cases.push_back({"extended stream properties, name of 10 bytes, nothing after",
                     AsfObject(asfguid::kExtendedStreamProperties, AsfExtendedStreamPropertiesBody(esp)), QZR_OK,
                     [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFExtendedStreamPropertiesObject>();
                         EXPECT_EQ(p->m_unStreamNumber, 2);
                         ASSERT_EQ(p->m_StreamNames.size(), 1u);
                         // Five letters of two bytes each and no terminator; the length in the
                         // file is in bytes. The string comparison below also needs the unpacked
                         // name to be terminated.
                         EXPECT_EQ(p->m_StreamNames[0].m_unStreamNameLength, 10);
                         EXPECT_STREQ(p->m_StreamNames[0].m_pszStreamName.get(), "video");
                         ASSERT_EQ(p->m_PayloadExtensionSystems.size(), 2u);
                         EXPECT_EQ(p->m_PayloadExtensionSystems[0].m_ulExtensionSystemID,
                                   uint32_t(QZ_ASF_Payload_Extension_System_Sample_Duration));
                         EXPECT_EQ(p->m_PayloadExtensionSystems[1].m_unExtensionDataSize, 0xFFFF);
                         // With no bytes left after the extension systems, no nested object is
                         // made and the call still succeeds.
                         EXPECT_EQ(p->m_pStreamPropertiesObject, nullptr);
                     }});
    // Ten bytes cannot hold an object header, which needs a GUID and a 64-bit size. Anything left
    // over must be a whole object, so the call fails, but the two extension systems read earlier
    // are kept.
    esp.trailing = AsfByteVector(10, 0);
    cases.push_back({"extended stream properties, 10 bytes after",
                     AsfObject(asfguid::kExtendedStreamProperties, AsfExtendedStreamPropertiesBody(esp)), QZR_FAIL,
                     [](const AsfTestObject& o) {
                         EXPECT_EQ(o.As<CQZASFExtendedStreamPropertiesObject>()->m_PayloadExtensionSystems.size(), 2u);
                     }});
    // A complete stream properties object with its own header, as the class requires after the
    // extension systems.
    esp.trailing = AsfObject(asfguid::kStreamProperties,
                             AsfStreamPropertiesBody(asfguid::kVideoMedia, 2, AsfVideoTypeSpecific(32, 16, "WMV2")));
    cases.push_back({"extended stream properties with embedded stream properties",
                     AsfObject(asfguid::kExtendedStreamProperties, AsfExtendedStreamPropertiesBody(esp)), QZR_OK,
                     [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFExtendedStreamPropertiesObject>()->m_pStreamPropertiesObject.get();
                         ASSERT_NE(p, nullptr);
                         EXPECT_EQ(p->m_unStreamNumber, 2);
                         EXPECT_EQ(p->m_ulStreamType, uint32_t(QZ_ASF_Stream_Video));
                         // The nested object is made directly by its owner, which does not fill in
                         // the type from the header, so it stays 0.
                         EXPECT_EQ(p->m_ulObjectType, 0u);
                     }});
    // A well-formed object of another type is refused too: the type is compared, not just the
    // header's shape.
    esp.trailing = AsfObject(asfguid::kPadding, AsfByteVector(4, 0));
    cases.push_back({"extended stream properties followed by another object",
                     AsfObject(asfguid::kExtendedStreamProperties, AsfExtendedStreamPropertiesBody(esp)), QZR_FAIL, {}});

    // Five byte lengths come first, then the strings in the same order. "ab" takes 6 bytes and "c"
    // takes 4, since each has a 2-byte terminator. The lengths alone are 10 bytes, so the cut to 9
    // must fail.
    const AsfByteVector description =
        AsfBytes().U16(6).U16(4).U16(0).U16(0).U16(2).Utf16("ab").Utf16("c").Utf16("", true).Bytes();
    cases.push_back({"content description, short", HeaderTestObject(asfguid::kContentDescription, description, 9),
                     QZR_FAIL, {}});
    cases.push_back({"content description", AsfObject(asfguid::kContentDescription, description), QZR_OK,
                     [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFContentDescriptionObject>();
                         EXPECT_STREQ(p->m_pszTitle.get(), "ab");
                         EXPECT_STREQ(p->m_pszAuthor.get(), "c");
                         // A length of 0 leaves the pointer null, so a user of these fields has to
                         // test them before use.
                         EXPECT_EQ(p->m_pszCopyright, nullptr);
                         EXPECT_EQ(p->m_pszDescription, nullptr);
                         EXPECT_STREQ(p->m_pszRating.get(), "");
                     }});
    // Ten zero bytes are the five lengths and nothing more. This is a valid object, not a short
    // one.
    cases.push_back({"content description, all lengths 0", AsfObject(asfguid::kContentDescription, AsfByteVector(10, 0)),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFContentDescriptionObject>();
                         EXPECT_EQ(p->m_pszTitle, nullptr);
                         EXPECT_EQ(p->m_pszRating, nullptr);
                     }});
    // An odd length. The title's 5 bytes give two characters, 4 bytes, and the next string starts
    // right after those: the author reads 'Q' and 0. Had the reader moved on by 5 bytes, the
    // author would start at the 0 after 'Q' and the second check would fail.
    cases.push_back({"content description, title of 5 bytes",
                     AsfObject(asfguid::kContentDescription, AsfBytes().U16(5).U16(2).U16(0).U16(0).U16(0)
                                                                 .Utf16("xy", false).U8('Q').U8(0).U8(0).Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFContentDescriptionObject>();
                         EXPECT_STREQ(p->m_pszTitle.get(), "xy");
                         EXPECT_STREQ(p->m_pszAuthor.get(), "Q");
                     }});
    // One descriptor: name length in bytes, name, data type 3, value length 4 and the value.
    cases.push_back({"extended content description",
                     AsfObject(asfguid::kExtendedContentDescription,
                               AsfBytes().U16(1).U16(AsfUtf16Length("WM/Year")).Utf16("WM/Year").U16(3).U16(4).U32(2011).Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFExtendedContentDescriptionObject>();
                         ASSERT_EQ(p->m_ContentDescriptors.size(), 1u);
                         EXPECT_STREQ(p->m_ContentDescriptors[0].m_pszName.get(), "WM/Year");
                         EXPECT_EQ(p->m_ContentDescriptors[0].m_unValueDataType, QZASF_DESCRIPTOR_DWORD);
                         // The value is kept as raw little-endian bytes: 2011 is 0x07DB, stored as
                         // DB 07 00 00.
                         EXPECT_EQ(p->m_ContentDescriptors[0].m_Value, (AsfByteVector{0xDB, 0x07, 0, 0}));
                     }});
    // One record whose lengths for name and data both stand before the name. The data, 90, follows
    // the name as 4 bytes.
    const AsfByteVector metadata =
        AsfBytes().U16(1).U16(0).U16(2).U16(AsfUtf16Length("Rot")).U16(3).U32(4).Utf16("Rot").U32(90).Bytes();
    // Both objects share one layout and one class, so the same body is used twice and only the
    // library flag may differ.
    for (const char* guid : {asfguid::kMetadata, asfguid::kMetadataLibrary}) {
        // The loop variable holds one of the two pointers listed above, so comparing pointers is
        // enough; the texts need not be compared. The bool becomes 1 or 0.
        const uint32_t library = guid == asfguid::kMetadataLibrary;
        // library is captured by value because the lambda runs after the loop and the function
        // have ended.
        cases.push_back({"metadata", AsfObject(guid, metadata), QZR_OK, [library](const AsfTestObject& o) {
                             auto* p = o.As<CQZASFMetadataObject>();
                             EXPECT_EQ(p->m_ulLibrary, library);
                             ASSERT_EQ(p->m_DescriptionRecords.size(), 1u);
                             const CQZASFDescriptionRecord& r = p->m_DescriptionRecords[0];
                             // Each record repeats the flag of the object it belongs to.
                             EXPECT_EQ(r.m_ulLibrary, library);
                             EXPECT_EQ(r.m_unStreamNumber, 2);
                             EXPECT_STREQ(r.m_pszName.get(), "Rot");
                             EXPECT_EQ(r.m_Data, (AsfByteVector{90, 0, 0, 0}));
                         }});
    }
    // The length is a single byte and counts bytes: "en" and its terminator are 3 characters, so
    // 6.
    cases.push_back({"language list, length byte 6",
                     AsfObject(asfguid::kLanguageList, AsfBytes().U16(1).U8(6).Utf16("en").Bytes()), QZR_OK,
                     [](const AsfTestObject& o) {
                         EXPECT_STREQ(o.As<CQZASFLanguageListObject>()->m_LanguageIDRecords[0].m_pszLanguageID.get(), "en");
                     }});
    // Two records are announced and the bytes end after the first. The missing length byte of the
    // second must fail the call.
    cases.push_back({"language list, a record without bytes",
                     AsfObject(asfguid::kLanguageList, AsfBytes().U16(2).U8(6).Utf16("en").Bytes()), QZR_FAIL, {}});

    // The one entry present is longer than the smallest entries of three.
    const AsfByteVector codecs = AsfBytes().Guid(asfguid::kReserved2).U32(3).U16(2).U16(10).Utf16("WMV8 Test")
                                     .U16(4).Utf16("abc").U16(4).Raw({'W', 'M', 'V', '2'}).Bytes();
    // The GUID and the entry count take 20 bytes; 19 leave the count incomplete.
    cases.push_back({"codec list, short", HeaderTestObject(asfguid::kCodecList, codecs, 19), QZR_FAIL, {}});
    // The entry takes 40 bytes: type 2, name length 2, name 20, description length 2, description
    // 8, information length 2, information 4. Three empty entries would need only 3 * 8 = 24, so
    // the count is plausible and the array gets three entries. The first is filled, then the bytes
    // run out; the other two keep 0xFFFF as their type.
    cases.push_back({"codec list announcing 3 entries with 1 present", AsfObject(asfguid::kCodecList, codecs), QZR_FAIL,
                     [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFCodecListObject>();
                         ASSERT_EQ(p->m_CodecEntries.size(), 3u);
                         EXPECT_EQ(p->m_CodecEntries[0].m_unType, 2);
                         // The name and description lengths count characters, not bytes: 10 for
                         // the nine characters of "WMV8 Test" and the terminator. The information
                         // length counts bytes.
                         EXPECT_STREQ(p->m_CodecEntries[0].m_pszCodecName.get(), "WMV8 Test");
                         EXPECT_STREQ(p->m_CodecEntries[0].m_pszCodecDescription.get(), "abc");
                         EXPECT_EQ(p->m_CodecEntries[0].m_CodecInformation, (AsfByteVector{'W', 'M', 'V', '2'}));
                         EXPECT_EQ(p->m_CodecEntries[1].m_unType, 0xFFFF);
                         EXPECT_EQ(p->m_CodecEntries[2].m_unType, 0xFFFF);
                     }});
    // Sixteen bytes cannot hold 0xFFFFFFFF entries. The array must still be empty afterwards, so
    // the count has to be refused before memory is taken for it.
    cases.push_back({"codec list announcing more entries than its bytes can hold",
                     AsfObject(asfguid::kCodecList, AsfBytes().Guid(asfguid::kReserved2).U32(0xFFFFFFFF).Raw(AsfByteVector(16, 0)).Bytes()),
                     QZR_FAIL, [](const AsfTestObject& o) { EXPECT_TRUE(o.As<CQZASFCodecListObject>()->m_CodecEntries.empty()); }});
    // One command and no command types. The command has only its 4-byte time and the body ends
    // there; this is accepted, with type index 0 and no name.
    cases.push_back({"script command, a 4-byte command",
                     AsfObject(asfguid::kScriptCommand, AsfBytes().Guid(asfguid::kReserved2).U16(1).U16(0).U32(2500).Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFScriptCommandObject>();
                         ASSERT_EQ(p->m_Commands.size(), 1u);
                         EXPECT_EQ(p->m_Commands[0].m_ulPresentationTime, 2500u);
                         EXPECT_EQ(p->m_Commands[0].m_unTypeIndex, 0);
                         EXPECT_EQ(p->m_Commands[0].m_pszCommandName, nullptr);
                     }});
    // The command type comes before the commands. Both lengths count characters with the
    // terminator: 4 for "URL" and 3 for "go".
    cases.push_back({"script command with types",
                     AsfObject(asfguid::kScriptCommand, AsfBytes().Guid(asfguid::kReserved2).U16(1).U16(1).U16(4).Utf16("URL")
                                                             .U32(10).U16(0).U16(3).Utf16("go", true).Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFScriptCommandObject>();
                         EXPECT_STREQ(p->m_CommandTypes[0].m_pszCommandTypeName.get(), "URL");
                         EXPECT_STREQ(p->m_Commands[0].m_pszCommandName.get(), "go");
                     }});
    // Three bytes do not fill the 4-byte time, so unlike the command above, which ends after its
    // time, this one fails.
    cases.push_back({"script command, a command with 3 bytes",
                     AsfObject(asfguid::kScriptCommand, AsfBytes().Guid(asfguid::kReserved2).U16(1).U16(0).U16(1).U8(0).Bytes()),
                     QZR_FAIL, {}});
    // The common start of the marker bodies. The cases append to a copy of it, so no case sees the
    // bytes of another.
    const AsfBytes markerHead = AsfBytes().Guid(asfguid::kReserved4);
    // The fixed part is 16 + 4 + 2 + 2 = 24 bytes: GUID, marker count, a 16-bit field and the name
    // length. 23 is one too few.
    cases.push_back({"marker, short", AsfObject(asfguid::kMarker, AsfByteVector(23, 0)), QZR_FAIL, {}});
    // Two kinds of length meet here. The object's name length is in bytes, 4 for "mk" without
    // terminator, while the description length is in characters, 3 for "Go" with it. The entry
    // length 18 covers what follows it: 4 + 4 + 4 + 6.
    cases.push_back({"marker, name of 4 bytes",
                     AsfObject(asfguid::kMarker, AsfBytes(markerHead).U32(1).U16(0).U16(4).Utf16("mk", false)
                                                      .U64(5000).U64(70000000).U16(18).U32(6000).U32(0).U32(3).Utf16("Go").Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFMarkerObject>();
                         EXPECT_STREQ(p->m_pszName.get(), "mk");
                         ASSERT_EQ(p->m_Markers.size(), 1u);
                         EXPECT_EQ(p->m_Markers[0].m_ullOffset, 5000u);
                         EXPECT_EQ(p->m_Markers[0].m_ulSendTime, 6000u);
                         EXPECT_STREQ(p->m_Markers[0].m_pszMarkerDescription.get(), "Go");
                     }});
    // As with the codec list, a count that 40 bytes cannot hold must be refused before the array
    // is sized.
    cases.push_back({"marker announcing more markers than its bytes hold",
                     AsfObject(asfguid::kMarker, AsfBytes(markerHead).U32(0x10000000).U16(0).U16(0).Raw(AsfByteVector(40, 0)).Bytes()),
                     QZR_FAIL, [](const AsfTestObject& o) { EXPECT_TRUE(o.As<CQZASFMarkerObject>()->m_Markers.empty()); }});
    // Image type, image size 2 and its bytes, then two URLs, each behind a 32-bit length.
    cases.push_back({"content branding",
                     AsfObject(asfguid::kContentBranding, AsfBytes().U32(1).U32(2).U8(0xAA).U8(0xBB).U32(3).Raw({'a', 'b', 'c'})
                                                               .U32(0).Bytes()),
                     QZR_OK, [](const AsfTestObject& o) {
                         auto* p = o.As<CQZASFContentBrandingObject>();
                         EXPECT_EQ(p->m_BannerImageData, (AsfByteVector{0xAA, 0xBB}));
                         EXPECT_EQ(p->m_BannerImageURL, (AsfByteVector{'a', 'b', 'c', 0}));
                         EXPECT_TRUE(p->m_CopyrightURL.empty());
                     }});
    // With room for a terminator this length would wrap to 0 in 32 bits. Only one byte is present,
    // so the call must fail and leave the URL empty.
    cases.push_back({"content branding with a URL length of 0xFFFFFFFF",
                     AsfObject(asfguid::kContentBranding, AsfBytes().U32(1).U32(0).U32(0xFFFFFFFF).Raw({'a'}).Bytes()),
                     QZR_FAIL, [](const AsfTestObject& o) { EXPECT_TRUE(o.As<CQZASFContentBrandingObject>()->m_BannerImageURL.empty()); }});
    return cases;
}

// Runs the whole table through one path. Creating the object and unpacking it give separate
// results, so a wrong class choice is not mistaken for a refused body.
TEST(AsfHeaderObjects, EveryClassKeepsItsFieldsAndRefusesWhatDoesNotFit)
{
    for (const HeaderObjectCase& c : HeaderObjectCases()) {
        // Adds the name of the case to each failure reported inside the loop body, the checks
        // included.
        SCOPED_TRACE(c.name);
        AsfTestObject o(c.object);
        // Without a created object the rest would have nothing to look at, so this ends the test.
        // An ASSERT inside a check leaves only that lambda, and the loop goes on with the next
        // case.
        ASSERT_EQ(o.created, QZR_OK);
        EXPECT_EQ(o.unpacked, c.result);
        // Runs whatever the result was, since the failing cases check the fields that were kept.
        // An empty function must not be called, as that would throw.
        if (c.check)
            c.check(o);
    }
}

}  // namespace
