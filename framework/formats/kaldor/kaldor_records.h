// The records of the Kaldor container and their readers. Every field is big-endian. Each unpack
// takes the record's first byte and the bytes available from there and returns the position
// right after the record, or null when the data is null, empty or the record does not fit: no
// field is read before it is known to lie inside the given bytes. Texts and data blocks are
// not copied; they point into the bytes read, so the records that outlive a read keep a
// reference on the buffer they were read from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"

// Four-character codes as one big-endian number.
constexpr uint32_t KDFourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

inline constexpr uint32_t KD_FILE_HEADER_ID = KDFourCC('.', 'K', 'D', 'F');
inline constexpr uint32_t KD_STREAM_FILE_HEADER_ID = KDFourCC('.', 'K', 'D', 'S');
inline constexpr uint32_t KD_PROP_ID = KDFourCC('P', 'R', 'O', 'P');
inline constexpr uint32_t KD_CONT_ID = KDFourCC('C', 'O', 'N', 'T');
inline constexpr uint32_t KD_MDPR_ID = KDFourCC('M', 'D', 'P', 'R');
inline constexpr uint32_t KD_DATA_ID = KDFourCC('D', 'A', 'T', 'A');
inline constexpr uint32_t KD_INDX_ID = KDFourCC('I', 'N', 'D', 'X');
inline constexpr uint32_t KD_MLTI_ID = KDFourCC('M', 'L', 'T', 'I');
inline constexpr uint32_t KD_VIDO_ID = KDFourCC('V', 'I', 'D', 'O');
// ".ew" and 0xFD: the magic of an Auvela stream header and of the plain audio file.
inline constexpr uint32_t KD_AUVELA_MAGIC = 0x2E6577FD;

inline constexpr uint32_t KD_DATA_HEADER_SIZE = 18;
inline constexpr uint32_t KD_INDEX_HEADER_SIZE = 20;
inline constexpr uint32_t KD_INDEX_RECORD_SIZE = 14;
inline constexpr uint32_t KD_PACKET_HEADER_SIZE = 12;
inline constexpr uint32_t KD_PACKET_HEADER1_SIZE = 13;
inline constexpr uint8_t KD_KEY_FRAME_FLAG = 0x02;
// 0xFFFFFFFF in an image-map region: the map's own start or end time.
inline constexpr uint32_t KD_IMAGE_MAP_TIME_OF_MAP = 0xFFFFFFFF;

// PROP body (object version onwards).
struct KDFFPLINProperties {
    uint16_t object_version = 0;
    uint32_t uninterpreted[5] = {};
    uint32_t duration = 0;
    uint32_t uninterpreted2 = 0;
    uint32_t index_offset = 0;
    uint32_t data_offset = 0;
    uint16_t num_streams = 0;
    uint16_t flags = 0;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

// Keeps one reference on the buffer a record points into.
class KDFFPLINBufferHolder {
public:
    KDFFPLINBufferHolder() = default;
    ~KDFFPLINBufferHolder() { Set(nullptr); }
    KDFFPLINBufferHolder(const KDFFPLINBufferHolder& other) { Set(other.m_pBuffer); }
    KDFFPLINBufferHolder& operator=(const KDFFPLINBufferHolder& other)
    {
        Set(other.m_pBuffer);
        return *this;
    }
    void Set(IQZBuffer* pBuffer)
    {
        if (pBuffer)
            pBuffer->AddRef();
        if (m_pBuffer)
            m_pBuffer->Release();
        m_pBuffer = pBuffer;
    }
    IQZBuffer* Get() const { return m_pBuffer; }

private:
    IQZBuffer* m_pBuffer = nullptr;
};

// CONT body.
struct KDFFPLINContent {
    uint16_t object_version = 0;
    uint16_t title_len = 0;
    const uint8_t* title = nullptr;
    uint16_t author_len = 0;
    const uint8_t* author = nullptr;
    uint16_t copyright_len = 0;
    const uint8_t* copyright = nullptr;
    uint16_t comment_len = 0;
    const uint8_t* comment = nullptr;
    KDFFPLINBufferHolder buffer;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
    // Keeps the buffer and reads the record from its bytes.
    const uint8_t* unpack(IQZBuffer* pBuffer);
};

// Compares MIME types whole, case ignored (an empty or missing type matches nothing).
bool KaldorMimeIs(const uint8_t* pMime, uint32_t ulLength, const char* pszType);

// MDPR body. Copying copies every field and takes its own reference on the buffer.
struct KDFFPLINMediaProperties {
    uint16_t object_version = 0;
    uint16_t stream_number = 0;
    uint32_t max_bit_rate = 0;
    uint32_t avg_bit_rate = 0;
    uint32_t max_packet_size = 0;
    uint32_t avg_packet_size = 0;
    uint32_t start_time = 0;
    uint32_t preroll = 0;
    uint32_t duration = 0;
    uint8_t stream_name_size = 0;
    const uint8_t* stream_name = nullptr;
    uint8_t mime_type_size = 0;
    const uint8_t* mime_type = nullptr;
    uint32_t type_specific_len = 0;
    const uint8_t* type_specific_data = nullptr;
    KDFFPLINBufferHolder buffer;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
    const uint8_t* unpack(IQZBuffer* pBuffer);
    // Whether the stream's MIME type is the given one, letter case aside.
    bool mimeIs(const char* pszMime) const;
};

struct NameValueProperty {
    uint32_t size = 0;
    uint16_t object_version = 0;
    uint8_t name_length = 0;
    const uint8_t* name = nullptr;
    uint32_t type = 0;
    uint16_t value_length = 0;
    const uint8_t* value_data = nullptr;

    static constexpr uint32_t kInteger = 0;
    static constexpr uint32_t kBuffer = 1;
    static constexpr uint32_t kString = 2;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
    // An integer value of 1, 2 or 4 bytes; false for any other length.
    bool IntegerValue(uint32_t& ulValue) const;
};

struct LogicalStream {
    uint32_t size = 0;
    uint16_t object_version = 0;
    std::vector<uint16_t> physical_stream_numbers;
    std::vector<uint32_t> data_offsets;
    std::vector<uint16_t> rule_to_physical_stream;
    std::vector<NameValueProperty> properties;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

// A logical stream record that keeps the buffer its properties point into.
class KDFFPLINLogicalStream {
public:
    // Forgets an earlier record, keeps the buffer and reads the record from pData.
    const uint8_t* unpack(IQZBuffer* pBuffer, const uint8_t* pData, uint32_t ulLength);

    LogicalStream m_logicalStream;
    KDFFPLINBufferHolder m_buffer;
};

struct MultiStreamHeader {
    uint32_t tag = 0;
    std::vector<uint16_t> rule_to_header_map;
    uint16_t num_headers = 0;
    // After unpackSubHeaders: each sub-header's bytes (after its four-byte length), in order,
    // as far as they lie within the data.
    std::vector<std::pair<const uint8_t*, uint32_t>> sub_headers;

    // Returns the position of the first sub-header.
    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
    // Unpacks the header and then its length-prefixed sub-headers. False when the header does
    // not fit; bComplete tells whether all num_headers sub-headers lie within the data.
    bool unpackSubHeaders(const uint8_t* pData, uint32_t ulLength, bool& bComplete);
};

struct VideoTypeSpecificData {
    static constexpr uint32_t kMinSize = 26;
    static constexpr uint32_t kSizeWithPrivateData = 34;

    uint32_t cbLength = 0;
    uint32_t moftag = 0;
    uint32_t submoftag = 0;
    uint16_t uiWidth = 0;
    uint16_t uiHeight = 0;
    uint16_t uiPictureField[3] = {};
    uint32_t framesPerSecond = 0;
    bool hasPrivateData = false;
    uint32_t privateData[2] = {};

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

// The version 4 Auvela stream header (magic and version are not checked here).
struct AudioTypeSpecificData {
    static constexpr uint32_t kFixedSize = 69;

    uint32_t magic = 0;
    uint16_t version = 0;
    uint16_t uninterpreted6 = 0;
    uint32_t tag = 0;
    uint32_t uninterpreted12 = 0;
    uint16_t header_version = 0;
    uint16_t zero = 0;
    uint16_t header_length = 0;
    uint16_t flavor = 0;
    uint32_t codec_value = 0;
    uint32_t data_length = 0;
    uint32_t bytes_per_minute = 0;
    uint32_t uninterpreted36 = 0;
    uint16_t interleave_factor = 0;
    uint16_t interleave_block_size = 0;
    uint32_t codec_value2 = 0;
    uint16_t sample_rate = 0;
    uint16_t uninterpreted50 = 0;
    uint16_t bits_per_sample = 0;
    uint16_t channels = 0;
    uint8_t interleaver_id_len = 0;
    uint8_t interleaver_id[4] = {};
    uint8_t codec_id_len = 0;
    uint8_t codec_id[4] = {};
    uint8_t interleaving_flag = 0;
    uint8_t codec_flags[2] = {};
    uint8_t text_len[4] = {};
    const uint8_t* texts[4] = {};

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
    // Block size / bytes per minute x 60000; 0 without bytes per minute.
    double BlockDurationMs() const;
};

// DATA chunk header, from the chunk id.
struct DataHeader {
    uint32_t object_id = 0;
    uint32_t size = 0;
    uint16_t object_version = 0;
    uint32_t num_packets = 0;
    uint32_t next_data_header = 0;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

// INDX chunk header, from the chunk id.
struct IndexHeader {
    uint32_t object_id = 0;
    uint32_t size = 0;
    uint16_t object_version = 0;
    uint32_t num_indices = 0;
    uint16_t stream_number = 0;
    uint32_t next_index_header = 0;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

struct IndexRecord {
    uint16_t object_version = 0;
    uint32_t timestamp = 0;
    uint32_t offset = 0;
    uint32_t num_packets = 0;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

// Packet header of version 0 (12 bytes); a header of another version is read no further than
// its version field.
struct PacketHeader {
    uint16_t object_version = 0;
    uint16_t length = 0;
    uint16_t stream_number = 0;
    uint32_t timestamp = 0;
    uint8_t asm_rule = 0;
    uint8_t flags = 0;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

// Packet header of version 1 (13 bytes); null for any other version.
struct PacketHeader1 {
    uint16_t object_version = 0;
    uint16_t length = 0;
    uint16_t stream_number = 0;
    uint32_t timestamp = 0;
    uint16_t asm_rule = 0;
    uint8_t asm_flags = 0;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
};

struct KDImageMapRegionData {
    uint32_t start = 0;
    uint32_t end = 0;
    uint16_t shape = 0;
    std::vector<uint16_t> coords;
    uint16_t action = 0;
    uint32_t seek_time = 0;
    uint16_t url_len = 0;
    const uint8_t* url = nullptr;
    uint16_t status_len = 0;
    const uint8_t* status = nullptr;

    static constexpr uint16_t kRectangle = 1;
    static constexpr uint16_t kCircle = 2;
    static constexpr uint16_t kPolygon = 3;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
    // The bytes pack writes.
    uint32_t PackedSize() const;
    // Writes the record (big-endian) at pDest; ulWritten = its bytes; the position after it.
    uint8_t* pack(uint8_t* pDest, uint32_t& ulWritten) const;
};

struct KDImageMapPacketData {
    uint16_t map_sequence_number = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t right = 0;
    uint16_t bottom = 0;
    std::vector<KDImageMapRegionData> regions;

    const uint8_t* unpack(const uint8_t* pData, uint32_t ulLength);
    uint32_t PackedSize() const;
    // Writes the packet record and its regions at pDest; ulWritten = all bytes written.
    void pack(uint8_t* pDest, uint32_t& ulWritten) const;
    // A region's start and end with 0xFFFFFFFF taken as the map's own.
    uint32_t RegionStart(const KDImageMapRegionData& region) const;
    uint32_t RegionEnd(const KDImageMapRegionData& region) const;
};
