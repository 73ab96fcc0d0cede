#include "framework/codecs/audio/mpeg4/mp4_descriptors.h"

#include <bit>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificInfoTag = 5;
constexpr uint8_t kSLConfigTag = 6;

// A cursor over the bytes that the caller's cursor and count are only moved to on success.
struct Reader {
    const uint8_t* p;
    uint32_t left;

    bool has(uint32_t n) const { return left >= n; }
    uint8_t u8()
    {
        --left;
        return *p++;
    }
    uint32_t be(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | u8();
        return v;
    }
    // 7 bits per byte while the top bit is set and input remains.
    uint32_t expandableSize()
    {
        uint32_t size = 0;
        while (left > 0) {
            const uint8_t b = u8();
            size = size << 7 | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        return size;
    }
    void commit(const uint8_t*& cursor, uint32_t& remaining) const
    {
        cursor = p;
        remaining = left;
    }
};

template <class T>
std::unique_ptr<T> make()
{
    return std::unique_ptr<T>(new (std::nothrow) T);
}

}  // namespace

QZRESULT SLConfigPredefined::Unpack(const uint8_t*& cursor, uint32_t& remaining)
{
    Reader r{cursor, remaining};
    if (!r.has(14))
        return QZR_INVALID_PARAMETER;
    const uint8_t bits = r.u8();
    useAccessUnitStartFlag = bits & 0x80;
    useAccessUnitEndFlag = bits & 0x40;
    useRandomAccessPointFlag = bits & 0x20;
    usePaddingFlag = bits & 0x10;
    useTimeStampsFlag = bits & 0x08;
    useWallClockTimeStampFlag = bits & 0x04;
    useIdleFlag = bits & 0x02;
    durationFlag = bits & 0x01;
    timeStampResolution = r.be(4);
    OCRResolution = r.be(4);
    timeStampLength = r.u8();
    OCRLength = r.u8();
    AU_Length = r.u8();
    instantBitrateLength = r.u8();
    const uint8_t lengths = r.u8();
    degradationPriorityLength = lengths >> 4;
    seqNumLength = lengths & 0x0F;
    if (durationFlag) {
        if (!r.has(8))
            return QZR_INVALID_PARAMETER;
        timeScale = r.be(4);
        accessUnitDuration = static_cast<uint16_t>(r.be(2));
        compositionUnitDuration = static_cast<uint16_t>(r.be(2));
    }
    if (!useTimeStampsFlag) {
        // A wall-clock stamp and two start time stamps of timeStampLength bits each.
        if (timeStampLength > 63)
            return QZR_INVALID_PARAMETER;
        const uint32_t n = 8 + (2u * timeStampLength + 7) / 8;
        if (!r.has(n))
            return QZR_INVALID_PARAMETER;
        const uint64_t raw = static_cast<uint64_t>(r.be(4)) << 32 | r.be(4);
        wallClockTimeStamp = std::bit_cast<double>(raw);
        r.p += n - 8;
        r.left -= n - 8;
    }
    r.commit(cursor, remaining);
    return QZR_OK;
}

QZRESULT SLConfigDescriptor::Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t)
{
    Reader r{cursor, remaining};
    if (!r.has(3))
        return QZR_INVALID_PARAMETER;
    tag = r.u8();
    if (!r.has(2))
        return QZR_INVALID_PARAMETER;
    const uint32_t size = r.expandableSize();
    declaredSize = static_cast<uint8_t>(size);
    if (!r.has(1))
        return QZR_INVALID_PARAMETER;
    // The body is read within its declared size, so the optional OCR byte is never taken from the
    // descriptor that follows.
    if (size < 1 || size > r.left)
        return QZR_INVALID_PARAMETER;
    Reader body{r.p, size};
    predefined = body.u8();
    if (predefined == 0) {
        custom = make<SLConfigPredefined>();
        if (!custom)
            return QZR_OUTOFMEMORY;
        const QZRESULT result = custom->Unpack(body.p, body.left);
        if (QZ_FAILED(result))
            return result;
    }
    OCRstreamFlag = false;
    if (body.left > 0) {
        const uint8_t b = body.u8();
        OCRstreamFlag = b & 0x80;
        reserved = b & 0x7F;
        if (OCRstreamFlag) {
            if (!body.has(2))
                return QZR_INVALID_PARAMETER;
            OCR_ES_Id = static_cast<uint16_t>(body.be(2));
        }
    }
    r.p += size;
    r.left -= size;
    r.commit(cursor, remaining);
    return QZR_OK;
}

QZRESULT DecoderSpecifcInfo::Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t unFlags)
{
    flags = unFlags;
    Reader r{cursor, remaining};
    if (!r.has(1))
        return QZR_INVALID_PARAMETER;
    tag = r.u8();
    if (tag != kDecoderSpecificInfoTag)
        return QZR_INVALID_PARAMETER;
    length = r.expandableSize();
    if ((flags & 1) && length > 2)
        length -= 2;
    if (length > 0) {
        if (length > r.left)
            return QZR_INVALID_PARAMETER;
        bytes.reset(new (std::nothrow) uint8_t[length]);
        if (!bytes)
            return QZR_OUTOFMEMORY;
        std::memcpy(bytes.get(), r.p, length);
        r.p += length;
        r.left -= length;
    }
    r.commit(cursor, remaining);
    return QZR_OK;
}

QZRESULT DecoderConfigDescriptor::Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t unFlags)
{
    flags = unFlags;
    Reader r{cursor, remaining};
    if (!r.has(15))
        return QZR_INVALID_PARAMETER;
    tag = r.u8();
    if (!r.has(14))
        return QZR_INVALID_PARAMETER;
    declaredSize = static_cast<uint8_t>(r.expandableSize());
    if (!r.has(13))
        return QZR_INVALID_PARAMETER;
    objectTypeIndication = r.u8();
    const uint8_t b = r.u8();
    streamType = b >> 2;
    upStream = b & 0x02;
    reservedBit = b & 0x01;
    bufferSizeDB = r.be(3);
    maxBitrate = r.be(4);
    avgBitrate = r.be(4);
    if (r.left > 0 && *r.p == kDecoderSpecificInfoTag) {
        decoderSpecificInfo = make<DecoderSpecifcInfo>();
        if (!decoderSpecificInfo)
            return QZR_OUTOFMEMORY;
        const QZRESULT result = decoderSpecificInfo->Unpack(r.p, r.left, flags);
        if (QZ_FAILED(result))
            return result;
    }
    r.commit(cursor, remaining);
    return QZR_OK;
}

QZRESULT ES_Descriptor::Unpack(const uint8_t*& cursor, uint32_t& remaining, uint32_t unFlags)
{
    flags = unFlags;
    const uint32_t entryRemaining = remaining;
    Reader r{cursor, remaining};
    if (!r.has(5))
        return QZR_INVALID_PARAMETER;
    tag = r.u8();
    if (!r.has(4))
        return QZR_INVALID_PARAMETER;
    declaredSize = static_cast<uint16_t>(r.expandableSize());
    if (!r.has(3))
        return QZR_INVALID_PARAMETER;
    ES_ID = static_cast<uint16_t>(r.be(2));
    const uint8_t b = r.u8();
    streamDependenceFlag = b & 0x80;
    URL_Flag = b & 0x40;
    OCRstreamFlag = b & 0x20;
    streamPriority = b & 0x1F;
    if (streamDependenceFlag) {
        if (!r.has(2))
            return QZR_INVALID_PARAMETER;
        dependsOn_ES_ID = static_cast<uint16_t>(r.be(2));
    }
    if (URL_Flag) {
        if (!r.has(1))
            return QZR_INVALID_PARAMETER;
        const uint8_t urlLength = r.u8();
        if (!r.has(urlLength))
            return QZR_INVALID_PARAMETER;
        URL.reset(new (std::nothrow) char[urlLength + 1u]);
        if (!URL)
            return QZR_OUTOFMEMORY;
        std::memcpy(URL.get(), r.p, urlLength);
        URL[urlLength] = '\0';
        r.p += urlLength;
        r.left -= urlLength;
    }

    QZRESULT result = QZR_OK;
    bool configRetried = false;
    bool ocrRestarted = false;
    const Reader ocrRestart = r;
    if (OCRstreamFlag) {
        if (r.has(2))
            OCR_ES_Id = static_cast<uint16_t>(r.be(2));
        else
            result = QZR_INVALID_PARAMETER;
    }
    for (;;) {
        while (QZ_SUCCEEDED(result) && r.left > 0) {
            const uint8_t next = *r.p;
            if (next == kDecoderConfigTag) {
                const Reader configRestart = r;
                decoderConfig = make<DecoderConfigDescriptor>();
                if (!decoderConfig)
                    return QZR_OUTOFMEMORY;
                result = decoderConfig->Unpack(r.p, r.left, configRetried ? 1u : 0u);
                if (QZ_FAILED(result) && !configRetried) {
                    // Retry once with lengths taken as over-stated by 2.
                    configRetried = true;
                    flags |= 1;
                    r = configRestart;
                    result = QZR_OK;
                    continue;
                }
                if (QZ_SUCCEEDED(result)) {
                    r.p += r.left;
                    r.left = 0;
                }
            } else if (next == kSLConfigTag) {
                slConfig = make<SLConfigDescriptor>();
                if (!slConfig)
                    return QZR_OUTOFMEMORY;
                result = slConfig->Unpack(r.p, r.left, 0);
            } else {
                result = QZR_INVALID_PARAMETER;
            }
        }
        if (QZ_SUCCEEDED(result) || !OCRstreamFlag || ocrRestarted)
            break;
        // Read the bytes taken for OCR_ES_Id as sub-descriptors instead.
        ocrRestarted = true;
        OCRstreamFlag = false;
        OCR_ES_Id = 0;
        r = ocrRestart;
        result = QZR_OK;
    }
    if (QZ_FAILED(result))
        return result;
    if (entryRemaining - r.left == declaredSize)
        flags |= 1;
    r.commit(cursor, remaining);
    return QZR_OK;
}
