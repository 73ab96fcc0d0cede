// Writes ASF files, objects and data packets for tests, from the byte layouts of the format,
// independently of the framework's readers (so that one misreading cannot pass both). Every
// integer is little-endian; GUIDs are given as their text form.
//
// Building blocks: AsfBytes appends fields; AsfObject wraps a body in its GUID and size. The
// Asf*Body functions give the bodies of the header and index objects; AsfPacket lays out one
// data packet (error correction data, parsing information, single, multiple or compressed
// payloads, padding). AsfFile lays out a whole file with a header of stream properties,
// the data object and the objects that follow it (index objects).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using AsfByteVector = std::vector<uint8_t>;

class AsfBytes {
public:
    AsfBytes& U8(uint32_t v);
    AsfBytes& U16(uint32_t v);
    AsfBytes& U32(uint32_t v);
    AsfBytes& U64(uint64_t v);
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"
    AsfBytes& Guid(const std::string& text);
    AsfBytes& Raw(const AsfByteVector& bytes);
    // UTF-16LE code units of the (ASCII or Latin-1) text, with a 0 unit when terminated.
    AsfBytes& Utf16(const std::string& text, bool terminated = true);
    // A value of 0, 1, 2 or 4 bytes by an ASF length type (0 to 3).
    AsfBytes& Sized(uint32_t lengthType, uint32_t v);
    size_t Size() const { return m_bytes.size(); }
    const AsfByteVector& Bytes() const { return m_bytes; }

private:
    AsfByteVector m_bytes;
};

// The byte length of the UTF-16LE form of a text, with its terminator.
uint16_t AsfUtf16Length(const std::string& text);

// GUID texts of the objects and types the tests write.
namespace asfguid {
inline const char* const kHeader = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
inline const char* const kData = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
inline const char* const kSimpleIndex = "33000890-E5B1-11CF-89F4-00A0C90349CB";
inline const char* const kIndex = "D6E229D3-35DA-11D1-9034-00A0C90349BE";
inline const char* const kMediaObjectIndex = "FEB103F8-12AD-4C64-840F-2A1D2F7AD48C";
inline const char* const kTimecodeIndex = "3CB73FD0-0C4A-4803-953D-EDF7B6228F0C";
inline const char* const kFileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
inline const char* const kStreamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";
inline const char* const kHeaderExtension = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
inline const char* const kCodecList = "86D15240-311D-11D0-A3A4-00A0C90348F6";
inline const char* const kScriptCommand = "1EFB1A30-0B62-11D0-A39B-00A0C90348F6";
inline const char* const kMarker = "F487CD01-A951-11CF-8EE6-00C00C205365";
inline const char* const kBitrateMutualExclusion = "D6E229DC-35DA-11D1-9034-00A0C90349BE";
inline const char* const kErrorCorrection = "75B22635-668E-11CF-A6D9-00AA0062CE6C";
inline const char* const kContentDescription = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
inline const char* const kExtendedContentDescription = "D2D0A440-E307-11D2-97F0-00A0C95EA850";
inline const char* const kContentBranding = "2211B3FA-BD23-11D2-B4B7-00A0C955FC6E";
inline const char* const kStreamBitrateProperties = "7BF875CE-468D-11D1-8D82-006097C9A2B2";
inline const char* const kContentEncryption = "2211B3FB-BD23-11D2-B4B7-00A0C955FC6E";
inline const char* const kPadding = "1806D474-CADF-4509-A4BA-9AABCB96AAE8";
inline const char* const kExtendedStreamProperties = "14E6A5CB-C672-4332-8399-A96952065B5A";
inline const char* const kAdvancedMutualExclusion = "A08649CF-4775-4670-8A16-6E35357566CD";
inline const char* const kGroupMutualExclusion = "D1465A40-5A79-4338-B71B-E36B8FD6C249";
inline const char* const kStreamPrioritization = "D4FED15B-88D3-454F-81F0-ED5C45999E24";
inline const char* const kBandwidthSharing = "A69609E6-517B-11D2-B6AF-00C04FD908E9";
inline const char* const kLanguageList = "7C4346A9-EFE0-4BFC-B229-393EDE415C85";
inline const char* const kMetadata = "C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA";
inline const char* const kMetadataLibrary = "44231C94-9498-49D1-A141-1D134E457054";
inline const char* const kIndexParameters = "D6E229DF-35DA-11D1-9034-00A0C90349BE";
inline const char* const kMediaObjectIndexParameters = "6B203BAD-3F11-48E4-ACA8-D7613DE2CFA7";
inline const char* const kTimecodeIndexParameters = "F55E496D-9797-4B5D-8C8B-604DFE9BFB24";
inline const char* const kCompatibility = "26F18B5D-4584-47EC-9F5F-0E651F0452C9";
inline const char* const kAudioMedia = "F8699E40-5B4D-11CF-A8FD-00805F5C442B";
inline const char* const kVideoMedia = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B";
inline const char* const kCommandMedia = "59DACFC0-59E6-11D0-A3AC-00A0C90348F6";
inline const char* const kNoErrorCorrection = "20FB5700-5B55-11CF-A8FD-00805F5C442B";
inline const char* const kAudioSpread = "BFC3CD50-618F-11CF-8BB2-00AA00B4E220";
inline const char* const kMutexBitrate = "D6E22A01-35DA-11D1-9034-00A0C90349BE";
inline const char* const kMutexLanguage = "D6E22A00-35DA-11D1-9034-00A0C90349BE";
inline const char* const kBandwidthSharingPartial = "AF6060AB-5197-11D2-B6AF-00C04FD908E9";
inline const char* const kPayloadExtensionSampleDuration = "C6BD9450-867F-4907-83A3-C77921B733AD";
inline const char* const kReserved1 = "ABD3D211-A9BA-11CF-8EE6-00C00C205365";
inline const char* const kReserved2 = "86D15241-311D-11D0-A3A4-00A0C90348F6";
inline const char* const kReserved4 = "4CFEDB20-75F6-11CF-9C0F-00A0C90349CB";
inline const char* const kFileId = "01234567-89AB-CDEF-0123-456789ABCDEF";
}  // namespace asfguid

// An object: GUID, 64-bit size counting the 24 header bytes (or the size given), body.
AsfByteVector AsfObject(const std::string& guid, const AsfByteVector& body, std::optional<uint64_t> size = {});

struct AsfFilePropertiesFields {
    uint64_t fileSize = 0;
    uint64_t dataPackets = 0;
    uint64_t playDuration100ns = 0;
    uint64_t sendDuration100ns = 0;
    uint64_t prerollMs = 0;
    uint32_t flags = 0x2;  // seekable
    uint32_t packetSize = 0;
    uint32_t maxBitrate = 0;
};
AsfByteVector AsfFilePropertiesBody(const AsfFilePropertiesFields& fields);

// Stream properties body: stream type GUID, no error correction unless given.
AsfByteVector AsfStreamPropertiesBody(const std::string& streamType, uint16_t flags, const AsfByteVector& typeSpecific,
                                      const AsfByteVector& errorCorrection = {},
                                      const std::string& errorCorrectionType = asfguid::kNoErrorCorrection);

// A wave format with its extra data.
AsfByteVector AsfWaveFormat(uint16_t formatTag, uint16_t channels, uint32_t rate, uint32_t avgBytes,
                            uint16_t blockAlign, uint16_t bits, const AsfByteVector& extra);
// Video type-specific data: sizes, reserved byte, format data size, a 40-byte bitmap header, codec data.
AsfByteVector AsfVideoTypeSpecific(uint32_t width, uint32_t height, const std::string& fourcc,
                                   const AsfByteVector& codecData = {});

struct AsfExtendedStreamFields {
    uint16_t streamNumber = 1;
    uint32_t dataBitrate = 64000;
    uint64_t startTimeMs = 0;
    uint64_t endTimeMs = 0;
    uint32_t bufferSize = 1000;
    uint32_t initialBufferFullness = 0;
    uint64_t averageTimePerFrame100ns = 400000;
    std::vector<std::string> names;           // each written with its byte length
    std::vector<uint16_t> extensionDataSizes;  // one sample-duration system each
    AsfByteVector trailing;                    // usually an embedded stream properties object
};
AsfByteVector AsfExtendedStreamPropertiesBody(const AsfExtendedStreamFields& fields);

// A header extension body around the objects given.
AsfByteVector AsfHeaderExtensionBody(const AsfByteVector& objects);

// Payload of a data packet.
struct AsfPayloadPlan {
    uint8_t streamNumber = 1;
    bool keyFrame = false;
    uint32_t mediaObjectNumber = 0;
    uint32_t offsetIntoMediaObject = 0;  // the presentation time of a compressed payload
    // Replicated data as written (its length is the field); empty for none.
    AsfByteVector replicatedData;
    AsfByteVector data;
    // Compressed: replicated data length 1, the delta and the sub-payloads.
    bool compressed = false;
    uint8_t presentationTimeDelta = 0;
    std::vector<AsfByteVector> subPayloads;
};

// Replicated data of 8 bytes: media object size and presentation time.
AsfByteVector AsfReplicatedData(uint32_t objectSize, uint32_t presentationTime);

struct AsfPacketPlan {
    bool errorCorrection = true;  // 0x82 and two bytes
    bool multiple = false;
    uint32_t payloadLengthType = 2;  // of multiple payloads
    uint32_t packetLengthType = 0;
    std::optional<uint32_t> packetLength;
    uint32_t sequenceType = 0;
    uint32_t paddingLengthType = 2;
    uint32_t replicatedDataLengthType = 1;
    uint32_t offsetLengthType = 3;
    uint32_t objectNumberLengthType = 1;
    uint32_t sendTime = 0;
    uint16_t duration = 0;
    // The packet is padded to this size (padding length written); 0: no padding.
    uint32_t packetSize = 0;
    std::vector<AsfPayloadPlan> payloads;
};
AsfByteVector AsfPacket(const AsfPacketPlan& plan);

// Simple index: interval (100 ns), max packet count, (packet number, packet count) entries.
AsfByteVector AsfSimpleIndexBody(uint64_t interval100ns, uint32_t maxPacketCount,
                                 const std::vector<std::pair<uint32_t, uint16_t>>& entries,
                                 std::optional<uint32_t> announced = {});

struct AsfIndexBlockPlan {
    std::vector<uint64_t> positions;               // one per specifier
    std::vector<uint32_t> timecodes;               // timecode index only
    std::vector<std::vector<uint32_t>> offsets;    // per entry, one per specifier
    uint16_t timecodeRange = 0;
};
// Index, media object index or timecode index body (timecodes when timecode is set).
AsfByteVector AsfIndexBody(uint32_t intervalMs, const std::vector<std::pair<uint16_t, uint16_t>>& specifiers,
                           const std::vector<AsfIndexBlockPlan>& blocks, bool timecode = false);

// A whole file: header (file properties, a header extension, stream properties), data object
// with the packets as given (each padded to the packet size), optional trailing objects.
struct AsfStreamPlan {
    std::string type = asfguid::kAudioMedia;
    uint16_t number = 1;
    AsfByteVector typeSpecific;
};
struct AsfFilePlan {
    uint32_t packetSize = 1024;
    uint64_t prerollMs = 0;
    uint64_t playDurationMs = 0;
    std::vector<AsfStreamPlan> streams;
    std::vector<AsfByteVector> extraHeaderObjects;
    std::vector<AsfPacketPlan> packets;
    std::vector<AsfByteVector> trailingObjects;
};
AsfByteVector AsfFile(const AsfFilePlan& plan);
// The file offset of the first data packet of an AsfFile.
uint64_t AsfFileDataStart(const AsfFilePlan& plan);

bool AsfWriteFile(const std::string& path, const AsfByteVector& bytes);
