/*
 * Decodes big-endian container records from raw bytes into structs, and encodes image-map packets
 * back into bytes. Most readers lay a KDRecordCursor over the bytes, check the object version and
 * then read the remaining fields in stored order, with a short record surfacing as a null return.
 * The returned position is where the next item begins, which is how properties and map regions are
 * walked. Text and data fields point into the source bytes, so the IQZBuffer overloads take a
 * reference before reading. The image-map unpack, PackedSize and pack share one layout and must
 * change together.
 */
#include "framework/formats/kaldor/kaldor_records.h"

#include <strings.h>

#include <cstring>

#include "framework/runtime/big_endian.h"

namespace {

// Reads big-endian fields front to back; once a field does not fit, every later read fails
// and the record is rejected.
class KDRecordCursor {
public:
    // Null data or a zero length starts the cursor in the failed state, so even a zero-byte read
    // is refused and Position() is null from the outset.
    KDRecordCursor(const uint8_t* pData, uint32_t ulLength)
        : m_p(pData), m_end(pData ? pData + ulLength : nullptr), m_ok(pData && ulLength)
    {
    }
    // Compares n with the bytes left instead of advancing a pointer first, so a stored length as
    // large as 0xFFFFFFFF cannot wrap past the end.
    bool Fits(uint32_t n) const { return m_ok && uint32_t(m_end - m_p) >= n; }
    bool Ok() const { return m_ok; }
    const uint8_t* Position() const { return m_ok ? m_p : nullptr; }
    uint32_t Left() const { return m_ok ? uint32_t(m_end - m_p) : 0; }

    // A field of one, two or four bytes.
    template <class T>
    bool Read(T& value)
    {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
        if (!Take(sizeof(T)))
            return false;
        // Take has already moved m_p past the field, so the value lies just behind it. With 2
        // bytes taken from offset 4, m_p is at 6 and q at 4.
        const uint8_t* q = m_p - sizeof(T);
        if constexpr (sizeof(T) == 1)
            value = T(*q);
        else if constexpr (sizeof(T) == 2)
            value = T(QZReadBE16(q));
        else
            value = T(QZReadBE32(q));
        return true;
    }
    // Points at n bytes and steps over them.
    bool Bytes(uint32_t n, const uint8_t*& pBytes)
    {
        if (!Take(n))
            return false;
        // An empty block yields null rather than a pointer to whatever follows it. Code that uses
        // such a pointer has to look at the length first.
        pBytes = n ? m_p - n : nullptr;
        return true;
    }

private:
    bool Take(uint32_t n)
    {
        // A failed take leaves m_p in place but clears m_ok for good. Without that, a later,
        // smaller field could still fit and be read from the wrong offset.
        if (!Fits(n)) {
            m_ok = false;
            return false;
        }
        m_p += n;
        return true;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
    bool m_ok;
};

// T sets the width of the length prefix: one byte for a stream name, two for a title, four for
// type-specific data. The length is stored before its bytes are checked, so after a failure it may
// be set while pText is unchanged.
template <class T>
bool KDReadLengthAndText(KDRecordCursor& cursor, T& length, const uint8_t*& pText)
{
    return cursor.Read(length) && cursor.Bytes(length, pText);
}

// Shared by the records that own a buffer holder. The callers' lambdas capture nothing, so they
// convert to a plain function pointer, and their two arguments select the pointer-and-length
// overload of unpack.
const uint8_t* KDUnpackFromBuffer(IQZBuffer* pBuffer, KDFFPLINBufferHolder& holder,
                                const uint8_t* (*unpack)(void*, const uint8_t*, uint32_t), void* pRecord)
{
    // The reference is taken before any field can point into the buffer. Set adds the new
    // reference before dropping the old one, so rereading from the buffer already held cannot free
    // it in between. A null buffer just releases the earlier one.
    holder.Set(pBuffer);
    if (!pBuffer)
        return nullptr;
    return unpack(pRecord, pBuffer->GetBuffer(), pBuffer->GetSize());
}

}  // namespace

const uint8_t* KDFFPLINProperties::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    // For another version this returns the position two bytes in, not null, and leaves the other
    // fields as they were. A caller must therefore check object_version as well as the result;
    // null here means the version itself did not fit.
    if (!c.Read(object_version) || object_version != 0)
        return c.Position();
    // Results of the single reads can be ignored because failure sticks: if any field is missing,
    // the final Position() is null. The complete body takes 42 bytes.
    for (uint32_t& value : uninterpreted)
        c.Read(value);
    c.Read(duration);
    c.Read(uninterpreted2);
    c.Read(index_offset);
    c.Read(data_offset);
    c.Read(num_streams);
    c.Read(flags);
    return c.Position();
}

const uint8_t* KDFFPLINContent::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    if (!c.Read(object_version) || object_version != 0)
        return c.Position();
    // The && chain is used only for its order and early stop. When one text does not fit, the
    // later ones are not tried and Position() returns null.
    KDReadLengthAndText(c, title_len, title) && KDReadLengthAndText(c, author_len, author) &&
        KDReadLengthAndText(c, copyright_len, copyright) && KDReadLengthAndText(c, comment_len, comment);
    return c.Position();
}

const uint8_t* KDFFPLINContent::unpack(IQZBuffer* pBuffer)
{
    return KDUnpackFromBuffer(
        pBuffer, buffer,
        [](void* p, const uint8_t* d, uint32_t n) { return static_cast<KDFFPLINContent*>(p)->unpack(d, n); }, this);
}

const uint8_t* KDFFPLINMediaProperties::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    if (!c.Read(object_version) || object_version != 0)
        return c.Position();
    c.Read(stream_number);
    c.Read(max_bit_rate);
    c.Read(avg_bit_rate);
    c.Read(max_packet_size);
    c.Read(avg_packet_size);
    c.Read(start_time);
    c.Read(preroll);
    c.Read(duration);
    // The three length prefixes differ in width, 1, 1 and 4 bytes, taken from the types of the
    // length fields. Changing one of those types changes the layout that is read.
    KDReadLengthAndText(c, stream_name_size, stream_name) && KDReadLengthAndText(c, mime_type_size, mime_type) &&
        KDReadLengthAndText(c, type_specific_len, type_specific_data);
    return c.Position();
}

bool KaldorMimeIs(const uint8_t* pMime, uint32_t ulLength, const char* pszType)
{
    const size_t n = strlen(pszType);
    // The text in the record has no terminator, so the lengths are compared first and strncasecmp
    // is bounded by n. A longer type that merely begins with pszType does not match.
    return pMime && ulLength == n && strncasecmp(reinterpret_cast<const char*>(pMime), pszType, n) == 0;
}

bool KDFFPLINMediaProperties::mimeIs(const char* pszMime) const
{
    return KaldorMimeIs(mime_type, mime_type_size, pszMime);
}

const uint8_t* KDFFPLINMediaProperties::unpack(IQZBuffer* pBuffer)
{
    return KDUnpackFromBuffer(
        pBuffer, buffer,
        [](void* p, const uint8_t* d, uint32_t n) { return static_cast<KDFFPLINMediaProperties*>(p)->unpack(d, n); },
        this);
}

const uint8_t* NameValueProperty::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    // The size field is stored but does not bound the reads; the end of the property follows from
    // its own length fields.
    if (!c.Read(size) || !c.Read(object_version) || object_version != 0)
        return c.Position();
    KDReadLengthAndText(c, name_length, name) && c.Read(type) && KDReadLengthAndText(c, value_length, value_data);
    return c.Position();
}

// Goes by value_length alone and does not look at type. Call it only after a successful unpack,
// since value_data is dereferenced without a null check; an empty value falls to the default case.
bool NameValueProperty::IntegerValue(uint32_t& ulValue) const
{
    switch (value_length) {
    case 1:
        ulValue = *value_data;
        return true;
    case 2:
        ulValue = QZReadBE16(value_data);
        return true;
    case 4:
        ulValue = QZReadBE32(value_data);
        return true;
    default:
        return false;
    }
}

const uint8_t* LogicalStream::unpack(const uint8_t* pData, uint32_t ulLength)
{
    // The lists are emptied first because properties are appended and an early return must not
    // leave entries of an earlier record.
    physical_stream_numbers.clear();
    data_offsets.clear();
    rule_to_physical_stream.clear();
    properties.clear();
    KDRecordCursor c(pData, ulLength);
    uint16_t count = 0;
    if (!c.Read(size) || !c.Read(object_version) || object_version != 0)
        return c.Position();
    // Each stream needs 2 bytes for its number and 4 for its offset, so a count of 3 requires 18
    // bytes. Checking before the resize keeps a large count in a short record from allocating
    // anything.
    if (!c.Read(count) || !c.Fits(6u * count))
        return nullptr;
    physical_stream_numbers.resize(count);
    data_offsets.resize(count);
    // All numbers are stored first and all offsets after them, not in pairs, so the two loops
    // cannot be merged. Entry i of both lists belongs to the same stream.
    for (uint16_t& number : physical_stream_numbers)
        c.Read(number);
    for (uint32_t& offset : data_offsets)
        c.Read(offset);
    if (!c.Read(count) || !c.Fits(2u * count))
        return nullptr;
    rule_to_physical_stream.resize(count);
    for (uint16_t& number : rule_to_physical_stream)
        c.Read(number);
    if (!c.Read(count))
        return nullptr;
    // From here p takes over from the cursor, as each property lays its own cursor over the
    // remaining bytes. p is not null, because the count was just read.
    const uint8_t* p = c.Position();
    const uint8_t* end = pData + ulLength;
    for (uint16_t i = 0; i < count; ++i) {
        NameValueProperty property;
        p = property.unpack(p, uint32_t(end - p));
        if (!p)
            return nullptr;
        properties.push_back(property);
    }
    return p;
}

const uint8_t* KDFFPLINLogicalStream::unpack(IQZBuffer* pBuffer, const uint8_t* pData, uint32_t ulLength)
{
    // Starts from a fresh record, so size and version are reset too. pData should lie inside
    // pBuffer, since that is the buffer kept alive for the property pointers.
    m_logicalStream = LogicalStream();
    m_buffer.Set(pBuffer);
    return m_logicalStream.unpack(pData, ulLength);
}

const uint8_t* MultiStreamHeader::unpack(const uint8_t* pData, uint32_t ulLength)
{
    rule_to_header_map.clear();
    KDRecordCursor c(pData, ulLength);
    uint16_t rules = 0;
    if (!c.Read(tag) || !c.Read(rules) || !c.Fits(2u * rules))
        return nullptr;
    rule_to_header_map.resize(rules);
    for (uint16_t& header : rule_to_header_map)
        c.Read(header);
    c.Read(num_headers);
    return c.Position();
}

bool MultiStreamHeader::unpackSubHeaders(const uint8_t* pData, uint32_t ulLength, bool& bComplete)
{
    bComplete = false;
    sub_headers.clear();
    const uint8_t* p = unpack(pData, ulLength);
    // Null also covers a missing num_headers, so the loop below runs on a count that was really
    // read.
    if (!p)
        return false;
    KDRecordCursor c(p, uint32_t(pData + ulLength - p));
    for (uint16_t i = 0; i < num_headers; ++i) {
        uint32_t ulSize = 0;
        // Running out of data here still returns true with bComplete false. If the third of three
        // sub-headers is cut off, the first two stay in sub_headers.
        if (!c.Read(ulSize))
            return true;
        // Taken before Bytes, which would give null for an empty block; a zero-length sub-header
        // thus keeps a real position.
        const uint8_t* pStart = c.Position();
        const uint8_t* pBytes = nullptr;
        if (!c.Bytes(ulSize, pBytes))
            return true;
        sub_headers.emplace_back(pStart, ulSize);
    }
    bComplete = true;
    return true;
}

const uint8_t* VideoTypeSpecificData::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    // The fields up to framesPerSecond add up to 26 bytes, so after this one check none of their
    // reads can fail.
    if (!c.Fits(kMinSize))
        return nullptr;
    c.Read(cbLength);
    c.Read(moftag);
    c.Read(submoftag);
    c.Read(uiWidth);
    c.Read(uiHeight);
    for (uint16_t& field : uiPictureField)
        c.Read(field);
    c.Read(framesPerSecond);
    // The two private values are read together or not at all. With 30 bytes the flag is false and
    // the returned position is 26, leaving the last 4 unread.
    hasPrivateData = ulLength >= kSizeWithPrivateData;
    if (hasPrivateData) {
        c.Read(privateData[0]);
        c.Read(privateData[1]);
    }
    return c.Position();
}

const uint8_t* AudioTypeSpecificData::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    // The extra byte is the first text's length. Since four texts follow, each with its own length
    // byte, the shortest header that is accepted has 73 bytes.
    if (!c.Fits(kFixedSize + 1))
        return nullptr;
    c.Read(magic);
    c.Read(version);
    c.Read(uninterpreted6);
    c.Read(tag);
    c.Read(uninterpreted12);
    c.Read(header_version);
    c.Read(zero);
    c.Read(header_length);
    c.Read(flavor);
    c.Read(codec_value);
    c.Read(data_length);
    c.Read(bytes_per_minute);
    c.Read(uninterpreted36);
    c.Read(interleave_factor);
    c.Read(interleave_block_size);
    c.Read(codec_value2);
    c.Read(sample_rate);
    c.Read(uninterpreted50);
    c.Read(bits_per_sample);
    c.Read(channels);
    c.Read(interleaver_id_len);
    // Four bytes are consumed whatever interleaver_id_len says, and the same holds for codec_id,
    // so the later offsets stay fixed.
    for (uint8_t& ch : interleaver_id)
        c.Read(ch);
    c.Read(codec_id_len);
    for (uint8_t& ch : codec_id)
        c.Read(ch);
    c.Read(interleaving_flag);
    c.Read(codec_flags[0]);
    c.Read(codec_flags[1]);
    for (int i = 0; i < 4; ++i)
        if (!KDReadLengthAndText(c, text_len[i], texts[i]))
            return nullptr;
    return c.Position();
}

double AudioTypeSpecificData::BlockDurationMs() const
{
    // A block of 1000 bytes at 120000 bytes per minute lasts 500 ms. The cast to double keeps the
    // division from being cut to an integer.
    return bytes_per_minute ? double(interleave_block_size) / bytes_per_minute * 60000.0 : 0.0;
}

const uint8_t* DataHeader::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    // With another version the position returned is 10 bytes in, after id, size and version. A
    // full header takes 18 bytes. object_id is not compared with any chunk id here.
    if (!c.Read(object_id) || !c.Read(size) || !c.Read(object_version) || object_version != 0)
        return c.Position();
    c.Read(num_packets);
    c.Read(next_data_header);
    return c.Position();
}

const uint8_t* IndexHeader::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    if (!c.Read(object_id) || !c.Read(size) || !c.Read(object_version) || object_version != 0)
        return c.Position();
    c.Read(num_indices);
    c.Read(stream_number);
    c.Read(next_index_header);
    return c.Position();
}

const uint8_t* IndexRecord::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    if (!c.Read(object_version) || object_version != 0)
        return c.Position();
    c.Read(timestamp);
    c.Read(offset);
    c.Read(num_packets);
    return c.Position();
}

const uint8_t* PacketHeader::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    if (!c.Read(object_version) || object_version != 0)
        return c.Position();
    c.Read(length);
    c.Read(stream_number);
    c.Read(timestamp);
    c.Read(asm_rule);
    c.Read(flags);
    return c.Position();
}

const uint8_t* PacketHeader1::unpack(const uint8_t* pData, uint32_t ulLength)
{
    KDRecordCursor c(pData, ulLength);
    if (!c.Read(object_version) || object_version != 1)
        return nullptr;
    c.Read(length);
    c.Read(stream_number);
    c.Read(timestamp);
    // asm_rule is 16 bits wide here and 8 in PacketHeader, which accounts for the one byte between
    // the two header sizes.
    c.Read(asm_rule);
    c.Read(asm_flags);
    return c.Position();
}

const uint8_t* KDImageMapRegionData::unpack(const uint8_t* pData, uint32_t ulLength)
{
    coords.clear();
    KDRecordCursor c(pData, ulLength);
    uint16_t count = 0;
    // The count is that of 16-bit values, not of points, so 4 coordinates need 8 bytes.
    if (!c.Read(start) || !c.Read(end) || !c.Read(shape) || !c.Read(count) || !c.Fits(2u * count))
        return nullptr;
    coords.resize(count);
    for (uint16_t& coord : coords)
        c.Read(coord);
    c.Read(action);
    c.Read(seek_time);
    KDReadLengthAndText(c, url_len, url) && KDReadLengthAndText(c, status_len, status);
    return c.Position();
}

const uint8_t* KDImageMapPacketData::unpack(const uint8_t* pData, uint32_t ulLength)
{
    regions.clear();
    KDRecordCursor c(pData, ulLength);
    uint16_t count = 0;
    if (!c.Read(map_sequence_number) || !c.Read(count) || !c.Read(start) || !c.Read(end) || !c.Read(left) ||
        !c.Read(top) || !c.Read(right) || !c.Read(bottom))
        return nullptr;
    const uint8_t* p = c.Position();
    const uint8_t* stop = pData + ulLength;
    regions.resize(count);
    for (KDImageMapRegionData& region : regions) {
        // Each region starts where the previous one ended. If one fails, all are dropped, so a
        // caller never sees a partly read map.
        if (!(p = region.unpack(p, uint32_t(stop - p)))) {
            regions.clear();
            return nullptr;
        }
    }
    return p;
}

namespace {

uint8_t* KDPut16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
    return p + 2;
}

uint8_t* KDPut32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
    return p + 4;
}

uint8_t* KDPutText(uint8_t* p, uint16_t len, const uint8_t* text)
{
    p = KDPut16(p, len);
    // An empty text may have a null pointer, which must not be passed to memcpy even for zero
    // bytes.
    if (len)
        memcpy(p, text, len);
    return p + len;
}

}  // namespace

uint32_t KDImageMapRegionData::PackedSize() const
{
    // 22 is the sum of the fixed fields: 12 bytes up to the coordinate count, 6 for action and
    // seek_time, and 4 for the two text lengths. With 4 coordinates, a 10-byte url and no status
    // the result is 40.
    return 22u + 2u * uint32_t(coords.size()) + url_len + status_len;
}

// Does no bounds check, so pDest must have room for PackedSize() bytes, and the url and status
// pointers must still be valid.
uint8_t* KDImageMapRegionData::pack(uint8_t* pDest, uint32_t& ulWritten) const
{
    // The innermost call writes first, so the nesting reads inside out: start, end, then shape.
    uint8_t* p = KDPut16(KDPut32(KDPut32(pDest, start), end), shape);
    // Only the low 16 bits are written, so the list must not exceed 65535 values for the count to
    // match what follows.
    p = KDPut16(p, uint32_t(coords.size()));
    for (uint16_t coord : coords)
        p = KDPut16(p, coord);
    p = KDPut32(KDPut16(p, action), seek_time);
    p = KDPutText(KDPutText(p, url_len, url), status_len, status);
    ulWritten = uint32_t(p - pDest);
    return p;
}

uint32_t KDImageMapPacketData::PackedSize() const
{
    // The fixed part is two 16-bit values, two 32-bit times and four 16-bit edges: 4 + 8 + 8 = 20
    // bytes.
    uint32_t size = 20;
    for (const KDImageMapRegionData& region : regions)
        size += region.PackedSize();
    return size;
}

void KDImageMapPacketData::pack(uint8_t* pDest, uint32_t& ulWritten) const
{
    // The number of regions comes second, before the times, matching the order in unpack. Region
    // times of 0xFFFFFFFF are written unchanged, not resolved.
    uint8_t* p = KDPut32(KDPut16(KDPut16(pDest, map_sequence_number), uint32_t(regions.size())), start);
    p = KDPut16(KDPut16(KDPut16(KDPut16(KDPut32(p, end), left), top), right), bottom);
    for (const KDImageMapRegionData& region : regions) {
        uint32_t ulRegion = 0;
        p = region.pack(p, ulRegion);
    }
    ulWritten = uint32_t(p - pDest);
}

uint32_t KDImageMapPacketData::RegionStart(const KDImageMapRegionData& region) const
{
    // With a map start of 5000, a region start of 0xFFFFFFFF gives 5000 and one of 7000 stays
    // 7000. Start and end are resolved independently, so a region may take just one of them from
    // the map.
    return region.start == KD_IMAGE_MAP_TIME_OF_MAP ? start : region.start;
}

uint32_t KDImageMapPacketData::RegionEnd(const KDImageMapRegionData& region) const
{
    return region.end == KD_IMAGE_MAP_TIME_OF_MAP ? end : region.end;
}
