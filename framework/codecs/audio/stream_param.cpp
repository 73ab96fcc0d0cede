/*
 * Reads a stored audio stream header from memory into the members of CStreamParam. ReadOneEWHeader
 * checks the magic, then picks a body reader by the first version word, and each body reader
 * reports how many bytes it used so that the caller can step to whatever follows. Versions 3 and 4
 * are read straight into the members, so a failure there can leave some of them changed. Version 5
 * is first decoded into an EWFormat5, whose pointers lead into the input, and is copied to the
 * members only after its version and revision are accepted.
 */
#include "framework/codecs/audio/stream_param.h"

#include <cstring>
#include <new>

#include "framework/runtime/big_endian.h"

namespace {

// Big-endian reads that check every field against the bytes left.
class StoredHeaderCursor {
public:
    StoredHeaderCursor(const uint8_t* p, uint32_t n) : m_p(p), m_n(n) {}
    // The subtraction cannot wrap while m_at stays at or below m_n, which holds as long as callers
    // ask Fits before they read or skip.
    bool Fits(uint64_t count) const { return count <= uint64_t(m_n - m_at); }
    uint32_t At() const { return m_at; }
    const uint8_t* Here() const { return m_p + m_at; }
    void Skip(uint32_t count) { m_at += count; }
    // The fixed-size reads do not check the length themselves; one Fits call made beforehand
    // covers a whole run of them.
    uint8_t U8() { return m_p[m_at++]; }
    uint16_t U16()
    {
        const uint16_t v = QZReadBE16(Here());
        m_at += 2;
        return v;
    }
    uint32_t U32()
    {
        const uint32_t v = QZReadBE32(Here());
        m_at += 4;
        return v;
    }
    // A length byte and that many bytes; false (nothing taken) when they do not fit.
    bool Text8(std::string& text)
    {
        // The length byte must itself be present before it can be used in the second test. It is
        // only peeked at here, so a refused text leaves the cursor where it was.
        if (!Fits(1) || !Fits(1 + uint64_t(m_p[m_at])))
            return false;
        const uint32_t len = U8();
        text.assign(reinterpret_cast<const char*>(Here()), len);
        m_at += len;
        return true;
    }

private:
    const uint8_t* m_p;
    uint32_t m_n;
    uint32_t m_at = 0;
};

// Compares prefixes, so a longer id such as "28_8x" counts too. The version 3 and 4 readers set
// the flavour to 0 for these codecs.
bool IsNarrowBandCodec(const std::string& codecId)
{
    return codecId.starts_with("lpcJ") || codecId.starts_with("14_4") || codecId.starts_with("28_8");
}

// Bytes of the fixed version-5 part, from offset 0 of the header.
constexpr uint32_t kFormat5FixedBytes = 74;
// Offset of the second version word, where the version-5 and version-4 bodies start to count.
constexpr uint32_t kBodyOffset = 16;
constexpr uint32_t kVersionWordEnd = 6;

}  // namespace

const uint8_t* EWFormat5::unpack(const uint8_t* pData, uint32_t ulLength)
{
    if (!pData)
        return nullptr;
    StoredHeaderCursor c(pData, ulLength);
    // 74 - 16 = 58 bytes, exactly the fields from version to hasPattern, so none of the reads down
    // to there needs a check of its own.
    if (!c.Fits(kFormat5FixedBytes - kBodyOffset))
        return nullptr;
    version = c.U16();
    revision = c.U16();
    headerLength = c.U16();
    flavorIndex = c.U16();
    granularity = c.U32();
    totalBytes = c.U32();
    bytesPerMinute = c.U32();
    bytesPerMinute2 = c.U32();
    interleaveFactor = c.U16();
    interleaveBlockSize = c.U16();
    codecFrameSize = c.U16();
    userData = c.U32();
    sampleRate = c.U32();
    actualSampleRate = c.U32();
    bitsPerSample = c.U16();
    channels = c.U16();
    for (char& ch : interleaverId)
        ch = char(c.U8());
    for (char& ch : codecId)
        ch = char(c.U8());
    interleaved = c.U8();
    flag2 = c.U8();
    streamType = c.U8();
    hasPattern = c.U8();
    pattern = nullptr;
    patternCount = 0;
    if (hasPattern) {
        // Guards the division below.
        if (codecFrameSize == 0)
            return nullptr;
        // Up to 65535 x 65535 entries: counted in 64 bits and checked before anything is read.
        patternCount = uint64_t(interleaveBlockSize / codecFrameSize) * interleaveFactor;
        // Two bytes per entry: a block size of 40, frame size of 10 and factor of 4 give 4 * 4 =
        // 16 entries, or 32 bytes.
        if (!c.Fits(patternCount * 2))
            return nullptr;
        pattern = c.Here();
        c.Skip(uint32_t(patternCount * 2));
    }
    if (!c.Fits(4))
        return nullptr;
    opaqueLength = c.U32();
    if (!c.Fits(opaqueLength))
        return nullptr;
    opaque = c.Here();
    c.Skip(opaqueLength);
    return c.Here();
}

QZRESULT CStreamParam::ReadOneEWHeader(const uint8_t* pData, uint32_t ulLength, uint32_t* pConsumed)
{
    if (pConsumed)
        *pConsumed = 0;
    if (!pData || ulLength < kVersionWordEnd)
        return QZR_INVALID_FILE;
    StoredHeaderCursor c(pData, ulLength);
    if (c.U32() != EW_STREAM_HEADER_MAGIC)
        return QZR_INVALID_FILE;
    const uint16_t version = c.U16();
    uint32_t ulRead = 0;
    QZRESULT res = QZR_INVALID_VERSION;
    if (version == 5)
        res = ReadFormat5Header(c.Here(), ulLength - kVersionWordEnd, ulRead);
    else if (version == 4)
        res = ReadFormat4Header(c.Here(), ulLength - kVersionWordEnd, ulRead);
    else if (version == 3)
        res = ReadFormat3Header(c.Here(), ulLength - kVersionWordEnd, ulRead);
    // A body that fails still counts the 6 bytes of magic and version word; a bad magic or a
    // shorter input leaves 0.
    if (pConsumed)
        *pConsumed = kVersionWordEnd + (QZ_SUCCEEDED(res) ? ulRead : 0);
    return res;
}

QZRESULT CStreamParam::ReadFormat3Header(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed)
{
    ulConsumed = 0;
    StoredHeaderCursor c(pData, ulLength);
    // The 16 bytes are the two 16-bit and three 32-bit fields that follow. This version stores
    // bytes per minute ahead of the total, the reverse of versions 4 and 5.
    if (!pData || !c.Fits(16))
        return QZR_INVALID_FILE;
    usHeaderLength = c.U16();
    usFlavorIndex = c.U16();
    ulGranularity = c.U32();
    ulBytesPerMinute = c.U32();
    ulTotalBytes = c.U32();
    for (std::string& text : texts)
        if (!c.Text8(text))
            return QZR_INVALID_FILE;
    ucFlag2 = c.Fits(1) ? c.U8() : 0;
    codecId = "lpcJ";
    // The codec id is optional. Flavour 1 keeps "lpcJ" without looking at the bytes, and so does a
    // length outside 1 to 5 or one that runs past the end; in these cases the id bytes are not
    // counted as consumed. The test needs the stored flavour, so it must come before the flavour
    // is cleared.
    if (usFlavorIndex != 1 && c.Fits(1)) {
        const uint32_t len = *c.Here();
        std::string id;
        if (len >= 1 && len <= 5 && c.Text8(id))
            codecId = id;
    }
    if (IsNarrowBandCodec(codecId))
        usFlavorIndex = 0;
    // This version stores none of these values, so they are fixed here.
    ulSampleRate = 8000;
    usNumChannels = 1;
    usBitsPerSample = 16;
    usInterleaveFactor = 12;
    usInterleaveBlockSize = 240;
    ulUserData = 0;
    ulBytesPerMinute2 = ulBytesPerMinute;
    interleaverId = ucIsInterleaved ? "Int3" : "Int0";
    ucStreamType = (texts[3] == "LIVE" || texts[3] == "live") ? 2 : 0;
    ulConsumed = c.At();
    return QZR_OK;
}

QZRESULT CStreamParam::ReadFormat4Header(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed)
{
    ulConsumed = 0;
    StoredHeaderCursor c(pData, ulLength);
    // Covers the 10 skipped bytes and the 40 bytes of fields up to the channel count; the texts
    // after them are checked one by one.
    if (!pData || !c.Fits(50))
        return QZR_INVALID_FILE;
    c.Skip(kBodyOffset - kVersionWordEnd);
    if (c.U16() != 4)
        return QZR_INVALID_VERSION;
    if (c.U16() != 0)
        return QZR_INVALID_REVISION;
    usHeaderLength = c.U16();
    usFlavorIndex = c.U16();
    ulGranularity = c.U32();
    ulTotalBytes = c.U32();
    ulBytesPerMinute = c.U32();
    // These four bytes are passed over, and ulBytesPerMinute2 keeps whatever value it had.
    c.Skip(4);
    usInterleaveFactor = c.U16();
    usInterleaveBlockSize = c.U16();
    ulUserData = c.U32();
    // The rate is 16.16 fixed point and the shift drops the fraction: 0xAC448000, which is
    // 44100.5, gives 44100.
    ulSampleRate = c.U32() >> 16;
    usBitsPerSample = c.U16();
    usNumChannels = c.U16();
    if (!c.Text8(interleaverId) || !c.Text8(codecId) || !c.Fits(3))
        return QZR_INVALID_FILE;
    ucIsInterleaved = c.U8();
    ucFlag2 = c.U8();
    ucStreamType = c.U8();
    for (std::string& text : texts)
        if (!c.Text8(text))
            return QZR_INVALID_FILE;
    if (ucIsInterleaved == 0)
        interleaverId = "Int0";
    if (IsNarrowBandCodec(codecId))
        usFlavorIndex = 0;
    if (usInterleaveFactor == 0)
        usInterleaveFactor = 1;
    ulConsumed = c.At();
    return QZR_OK;
}

QZRESULT CStreamParam::ReadFormat5Header(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed)
{
    ulConsumed = 0;
    constexpr uint32_t kSkip = kBodyOffset - kVersionWordEnd;
    if (!pData || ulLength < kSkip)
        return QZR_INVALID_FILE;
    EWFormat5 f;
    // The length is checked before the version words, so a header that is both cut short and of
    // the wrong version gives QZR_INVALID_FILE.
    const uint8_t* end = f.unpack(pData + kSkip, ulLength - kSkip);
    if (!end)
        return QZR_INVALID_FILE;
    if (f.version != 5)
        return QZR_INVALID_VERSION;
    if (f.revision != 0)
        return QZR_INVALID_REVISION;
    usHeaderLength = f.headerLength;
    usFlavorIndex = f.flavorIndex;
    ulGranularity = f.granularity;
    ulTotalBytes = f.totalBytes;
    ulBytesPerMinute = f.bytesPerMinute;
    ulBytesPerMinute2 = f.bytesPerMinute2;
    usInterleaveFactor = f.interleaveFactor;
    usInterleaveBlockSize = f.interleaveBlockSize;
    usCodecFrameSize = f.codecFrameSize;
    ulUserData = f.userData;
    ulSampleRate = f.sampleRate >> 16;
    ulActualSampleRate = f.actualSampleRate >> 16;
    usBitsPerSample = f.bitsPerSample;
    usNumChannels = f.channels;
    // The stored ids are four characters with no terminator, hence the bounded length; shorter ids
    // end at their first zero byte.
    interleaverId.assign(f.interleaverId, strnlen(f.interleaverId, 4));
    codecId.assign(f.codecId, strnlen(f.codecId, 4));
    ucIsInterleaved = f.interleaved;
    ucFlag2 = f.flag2;
    ucStreamType = f.streamType;
    ucIsInterleavePatternPresent = f.hasPattern;
    try {
        interleavePattern.clear();
        if (f.hasPattern) {
            interleavePattern.resize(size_t(f.patternCount));
            for (size_t i = 0; i < interleavePattern.size(); ++i)
                interleavePattern[i] = QZReadBE16(f.pattern + 2 * i);
        }
        ulOpaqueDataLength = f.opaqueLength;
        // Copied, because f.opaque points into the caller's buffer, which need not outlive this
        // call.
        opaqueData.assign(f.opaque, f.opaque + f.opaqueLength);
    } catch (const std::bad_alloc&) {
        return QZR_FAIL;
    }
    if (ucIsInterleaved == 0)
        interleaverId = "Int0";
    if (usInterleaveFactor == 0)
        usInterleaveFactor = 1;
    // Measured from pData, so the 10 bytes skipped ahead of the body are included.
    ulConsumed = uint32_t(end - pData);
    return QZR_OK;
}
