// Writes Kaldor container files and their records for tests, from the byte layouts of the
// format, independently of the framework's readers (so that one misreading cannot pass both).
// Every integer is written big-endian.
//
// Building blocks: KaldorBytes appends fields; the Kaldor*Record functions give one record's
// bytes (chunk functions include the chunk id and size). KaldorFileWriter lays out a whole file:
// the file header, PROP (with the data and index offsets filled in), an optional CONT, one MDPR
// per stream, DATA with the packets in the order given, and one INDX chain over the streams'
// key frames. Fault makers change a finished file: truncation, raw chunks with any size,
// INDX chains that point anywhere.
//
// Other files: RIFF and FORM files for the chunk reader, the plain Auvela file (version 3 or 4
// header) with its ".ewe" companion, image-map and event-stream packets, and directories of
// bandwidth variants (name.NNN).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using KaldorByteVector = std::vector<uint8_t>;

class KaldorBytes {
public:
    KaldorBytes& U8(uint32_t v);
    KaldorBytes& U16(uint32_t v);
    KaldorBytes& U32(uint32_t v);
    KaldorBytes& U32LE(uint32_t v);
    // Four characters as they stand.
    KaldorBytes& Tag(const char* fourcc);
    KaldorBytes& Raw(const KaldorByteVector& bytes);
    KaldorBytes& Raw(const std::string& text);
    // Length-prefixed texts.
    KaldorBytes& Text8(const std::string& text);
    KaldorBytes& Text16(const std::string& text);
    KaldorBytes& Block32(const KaldorByteVector& bytes);
    // Overwrites a big-endian 32-bit value at an offset already written.
    void Patch32(size_t offset, uint32_t v);
    size_t Size() const { return m_bytes.size(); }
    const KaldorByteVector& Bytes() const { return m_bytes; }

private:
    KaldorByteVector m_bytes;
};

// A chunk: id, 32-bit size counting its 8 header bytes (or the size given), body.
KaldorByteVector KaldorChunk(const char* id, const KaldorByteVector& body, std::optional<uint32_t> size = {});

KaldorByteVector KaldorFileHeaderChunk(const char* id = ".KDF", uint16_t objectVersion = 0, uint32_t fileVersion = 0);

struct KaldorPropFields {
    uint16_t objectVersion = 0;
    uint32_t uninterpreted[5] = {1000, 800, 1500, 500, 42};
    uint32_t duration = 0;
    uint32_t uninterpreted2 = 0;
    uint32_t indexOffset = 0;
    uint32_t dataOffset = 0;
    uint16_t streamCount = 0;
    uint16_t flags = 0;
};
KaldorByteVector KaldorPropChunk(const KaldorPropFields& fields);

KaldorByteVector KaldorContChunk(const std::string& title, const std::string& author, const std::string& copyright,
                                 const std::string& comment, uint16_t objectVersion = 0);

struct KaldorMdprFields {
    uint16_t objectVersion = 0;
    uint16_t streamNumber = 0;
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;
    uint32_t maxPacketSize = 0;
    uint32_t avgPacketSize = 0;
    uint32_t startTime = 0;
    uint32_t preroll = 0;
    uint32_t duration = 0;
    std::string name;
    std::string mimeType;
    KaldorByteVector typeSpecific;
};
KaldorByteVector KaldorMdprChunk(const KaldorMdprFields& fields);

// Type-specific data.
struct KaldorVideoHeaderFields {
    std::string tag = "VIDO";
    std::string codec = "TW40";
    uint16_t width = 176;
    uint16_t height = 144;
    uint16_t pictureFields[3] = {12, 0, 0};
    uint32_t framesPerSecond = 15u << 16;
    // With both words the header is 34 bytes, without 26.
    std::optional<std::pair<uint32_t, uint32_t>> privateData;
    // Codec data after the two words (the header's length counts it).
    KaldorByteVector moreCodecData;
};
KaldorByteVector KaldorVideoHeader(const KaldorVideoHeaderFields& fields);

struct KaldorAuvelaV4Fields {
    uint16_t flavor = 2;
    uint32_t codecValue = 0x01020304;
    uint32_t dataLength = 0;
    uint32_t bytesPerMinute = 120000;
    uint16_t interleaveFactor = 1;
    uint16_t blockSize = 240;
    uint32_t codecValue2 = 0x05060708;
    uint16_t sampleRate = 8000;
    uint16_t bitsPerSample = 16;
    uint16_t channels = 1;
    std::string interleaverId = "genr";
    std::string codecId = "cook";
    uint8_t interleavingFlag = 1;
    uint8_t codecFlags[2] = {7, 1};
    std::string texts[4];
};
// Written by the Auvela writer's version-4 header (tests/support/auvela_writer.h).
KaldorByteVector KaldorAuvelaV4Header(const KaldorAuvelaV4Fields& fields);

// "MLTI", the rule-to-header map, then each sub-header with its 32-bit length.
KaldorByteVector KaldorMultiStreamHeader(const std::vector<uint16_t>& ruleToHeader,
                                         const std::vector<KaldorByteVector>& subHeaders);

struct KaldorNameValue {
    std::string name;
    uint32_t type = 0;  // 0 integer, 1 buffer, 2 string
    KaldorByteVector value;
    uint16_t objectVersion = 0;
};
KaldorNameValue KaldorIntegerProperty(const std::string& name, uint32_t value, int width = 4);
KaldorNameValue KaldorStringProperty(const std::string& name, const std::string& text);
KaldorByteVector KaldorNameValueRecord(const KaldorNameValue& property);

struct KaldorLogicalStreamFields {
    uint16_t objectVersion = 0;
    std::vector<uint16_t> physicalStreams;
    std::vector<uint32_t> dataOffsets;  // one per physical stream; missing ones are 0
    std::vector<uint16_t> ruleToPhysical;
    std::vector<KaldorNameValue> properties;
};
KaldorByteVector KaldorLogicalStreamRecord(const KaldorLogicalStreamFields& fields);

// Packets: version 0 (12-byte header) or 1 (13-byte header). The length field counts the
// header; lengthOverride writes any value there. kKaldorLargestPayload is the reader's largest
// payload: larger data is split across packets by the payload's own format, and a packet with a
// larger payload (without an override) is refused with std::length_error.
inline constexpr size_t kKaldorLargestPayload = 32768;
struct KaldorPacket {
    uint16_t stream = 0;
    uint32_t time = 0;
    uint8_t flags = 0;
    uint16_t rule = 0;
    KaldorByteVector payload;
    uint16_t version = 0;
    std::optional<uint16_t> lengthOverride;
};
KaldorPacket KaldorPacketOf(uint16_t stream, uint32_t time, uint8_t flags = 0, uint16_t rule = 0,
                            KaldorByteVector payload = {}, uint16_t version = 0);
KaldorByteVector KaldorPacketBytes(const KaldorPacket& packet);

struct KaldorIndexEntry {
    uint32_t time = 0;
    uint32_t offset = 0;
    uint32_t packetCount = 0;
    uint16_t version = 0;
};
KaldorByteVector KaldorIndexChunk(uint16_t stream, const std::vector<KaldorIndexEntry>& entries, uint32_t nextOffset,
                                  uint16_t objectVersion = 0);

// A whole container file.
class KaldorFileWriter {
public:
    struct Stream {
        KaldorMdprFields mdpr;
        // Key frames of the stream go into its INDX chunk.
        bool indexed = true;
    };

    std::string fileType = ".KDF";
    uint16_t objectVersion = 0;
    uint32_t fileVersion = 0;
    KaldorPropFields prop;  // stream count, data and index offsets are filled in unless set here
    std::optional<uint16_t> streamCountOverride;
    std::optional<std::vector<std::string>> content;  // title, author, copyright, comment
    std::vector<Stream> streams;
    std::vector<KaldorPacket> packets;
    bool writeIndex = true;
    // Bytes written after DATA and before the index (a chunk of another kind, say).
    KaldorByteVector afterData;
    // One DATA chunk per stream, as the physical streams of a multi-rate file have.
    bool dataPerStream = false;
    // Each stream's MDPR declares the rates its packets have (the bits of its packets over its
    // duration, and its largest and average packet) instead of the rates given in its fields.
    bool declareTrueRates = false;

    KaldorByteVector Write();

    // Filled in by Write.
    std::vector<uint32_t> packetOffsets;
    uint32_t dataOffset = 0;
    // With dataPerStream: the offset of each stream's DATA chunk.
    std::map<uint16_t, uint32_t> streamDataOffsets;
    // The offset of each INDX chunk in chain order, with its stream.
    std::vector<std::pair<uint16_t, uint32_t>> indexChunks;
};

// Stream fixtures of the common kinds.
KaldorMdprFields KaldorVideoStream(uint16_t number, uint32_t duration, uint32_t preroll = 0, uint32_t bitRate = 8000);
KaldorMdprFields KaldorAudioStream(uint16_t number, uint32_t duration, uint32_t preroll = 0, uint32_t bitRate = 8000);

// Faults.
KaldorByteVector KaldorTruncated(const KaldorByteVector& bytes, size_t length);
// Rewrites the next-index offset of the INDX chunk at chunkOffset.
void KaldorSetNextIndex(KaldorByteVector& file, uint32_t chunkOffset, uint32_t nextOffset);

// RIFF (little-endian sizes) and FORM (big-endian) files: a sub-chunk's size counts its body
// only; an odd body is followed by a pad byte.
struct KaldorRiffChunk {
    std::string id;
    KaldorByteVector body;
    std::string listType;  // for "LIST": written as the first four bytes of the body
};
KaldorByteVector KaldorRiffFile(const std::string& formType, const std::vector<KaldorRiffChunk>& chunks);
KaldorByteVector KaldorFormFile(const std::string& formType, const std::vector<KaldorRiffChunk>& chunks);

// Image maps and event streams.
struct KaldorImageMapRegion {
    uint32_t start = 0xFFFFFFFF;
    uint32_t end = 0xFFFFFFFF;
    uint16_t shape = 1;
    std::vector<uint16_t> coords;
    uint16_t action = 1;
    uint32_t seekTime = 0;
    std::string url;
    std::string status;
};
KaldorByteVector KaldorImageMapPacket(uint16_t sequence, uint32_t start, uint32_t end, const uint16_t rect[4],
                                      const std::vector<KaldorImageMapRegion>& regions);
// Start and end in units of 100 ms; the length field counts the type and the payload.
KaldorByteVector KaldorEventPacket(uint16_t sequence, uint32_t start, uint32_t end, uint16_t type,
                                   const KaldorByteVector& payload);

// The plain Auvela file: a version 3 header (flavour, codec value, bytes per minute, data
// length, four texts) or a version 4 one, then the audio bytes.
KaldorByteVector KaldorPlainAuvelaV3(uint16_t flavor, uint32_t codecValue, uint32_t bytesPerMinute,
                                     const KaldorByteVector& audio, const std::string (&texts)[4]);
// Tagged blocks of other kinds (tag and body) may come before the ".ew4" header block.
struct KaldorTaggedBlock {
    std::string tag;
    KaldorByteVector body;
    // Written in the length field instead of the body's size.
    std::optional<uint32_t> rawLength;
};
KaldorByteVector KaldorPlainAuvelaV4(const KaldorAuvelaV4Fields& fields, const KaldorByteVector& audio,
                                     const std::vector<KaldorTaggedBlock>& blocksBefore = {});
// The ".ewe" companion: magic, version, records of start and end (tenths of a second) and payload.
struct KaldorCompanionEvent {
    uint32_t start = 0;
    uint32_t end = 0;
    KaldorByteVector payload;
};
KaldorByteVector KaldorCompanionFile(const std::vector<KaldorCompanionEvent>& events, uint16_t version = 2);
// Files of a bandwidth-variant directory: "name.NNN" (NNN the bit rate in three digits or more).
std::map<std::string, KaldorByteVector> KaldorBandwidthDirectory(const std::string& name,
                                                                 const std::map<uint32_t, KaldorByteVector>& variants);
