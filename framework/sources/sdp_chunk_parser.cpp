// The chunk tables and the handlers of their records.
#include "framework/sources/sdp_chunk_parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/sources/sdp_numbers.h"
#include "framework/sources/sdp_payload_tables.h"

namespace {

// Numbers are read from at most this many characters after their separator.
constexpr uint32_t kChunkNumberDigits = 10;

using ChunkHandler = QZRESULT (*)(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory* pCCF);

struct SDPRecordPuller {
    const char* prefix;
    ChunkHandler handler;
};

bool IsChunkLineEnd(char c) { return c == '\r' || c == '\n'; }

bool IsChunkBlank(char c) { return c == ' ' || IsChunkLineEnd(c); }

// The signed number right after position pos (at most ten characters of it).
bool ChunkNumberAt(const std::string& line, size_t pos, int32_t& lValue, size_t* pEnd = nullptr)
{
    if (pos > line.size())
        return false;
    const std::string digits = line.substr(pos, kChunkNumberDigits);
    const char* pStop = nullptr;
    if (!SDPReadSigned(digits.c_str(), lValue, &pStop))
        return false;
    if (pEnd)
        *pEnd = pos + static_cast<size_t>(pStop - digits.c_str());
    return true;
}

bool ChunkNumberAfter(const std::string& line, char separator, int32_t& lValue)
{
    const size_t pos = line.find(separator);
    return pos != std::string::npos && ChunkNumberAt(line, pos + 1, lValue);
}

uint32_t ChunkClampUnsigned(int64_t value)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, UINT32_MAX));
}

QZRESULT ChunkSetString(IQZValues* pHeader, const char* pszName, const std::string& text, IQZCommonClassFactory* pCCF)
{
    return SetCStringPropertyCCF(pHeader, pszName, text.c_str(), pCCF);
}

QZRESULT HandleChunkTitle(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory* pCCF)
{
    const size_t end = line.find_first_of("\r\n");
    if (end == std::string::npos)
        return QZR_FAIL;
    return ChunkSetString(pHeader, "Title", line.substr(2, end - 2), pCCF);
}

QZRESULT HandleChunkBandwidth(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory*)
{
    int32_t lNumber = 0;
    if (!ChunkNumberAfter(line, ':', lNumber))
        return QZR_FAIL;
    const std::string rest = line.substr(2);
    if (rest.find("AS:") != std::string::npos)
        return pHeader->SetPropertyULONG32("AvgBitRate", ChunkClampUnsigned(static_cast<int64_t>(lNumber) * 1000));
    if (rest.find("RR:") != std::string::npos)
        return pHeader->SetPropertyULONG32("RtcpRRRate", static_cast<uint32_t>(lNumber));
    if (rest.find("RS:") != std::string::npos)
        return pHeader->SetPropertyULONG32("RtcpRSRate", static_cast<uint32_t>(lNumber));
    return QZR_OK;
}

QZRESULT HandleChunkMedia(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory* pCCF)
{
    size_t pos = 0;
    for (int i = 0; i < 3 && pos != std::string::npos; ++i)
        pos = line.find(' ', pos == 0 ? 0 : pos + 1);
    int32_t lPayloadType = 0;
    if (pos == std::string::npos || !ChunkNumberAt(line, pos + 1, lPayloadType))
        return QZR_FAIL;
    const uint32_t ulPayloadType = static_cast<uint32_t>(lPayloadType);
    const bool bStatic = lPayloadType >= 0 && SDPIsStaticPayload(ulPayloadType);
    QZRESULT result = QZR_OK;
    if (bStatic) {
        if (!SDPMapPayloadToEncodingName(ulPayloadType))
            return QZR_FAIL;
        result = pHeader->SetPropertyULONG32("SamplesPerSecond", SDPMapPayloadToSamplesPerSecond(ulPayloadType));
        if (QZ_SUCCEEDED(result) && SDPMapPayloadToChannels(ulPayloadType) != 0)
            result = pHeader->SetPropertyULONG32("Channels", SDPMapPayloadToChannels(ulPayloadType));
    }
    const std::string media = line.substr(2, line.find_first_of(" \r\n", 2) - 2);
    if (QZ_FAILED(result) || media.empty())
        return QZ_FAILED(result) ? result : QZR_FAIL;
    result = pHeader->SetPropertyULONG32("RTPPayloadType", ulPayloadType);
    std::string mimeType = media;
    if (bStatic)
        mimeType = mimeType + "/" + SDPMapPayloadToEncodingName(ulPayloadType);
    return QZ_SUCCEEDED(result) ? ChunkSetString(pHeader, "MimeType", mimeType, pCCF) : result;
}

QZRESULT HandleChunkRTPMap(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory* pCCF)
{
    int32_t lPayloadType = 0;
    if (!ChunkNumberAfter(line, ':', lPayloadType))
        return QZR_FAIL;
    uint32_t ulReference = 0;
    QZRESULT result = pHeader->GetPropertyULONG32("RTPPayloadType", ulReference);
    if (QZ_FAILED(result))
        return result;
    if (ulReference != static_cast<uint32_t>(lPayloadType))
        return QZR_OK;

    const size_t space = line.find(' ');
    if (space == std::string::npos)
        return QZR_OK;
    const size_t end = line.find_first_of("/\r\n ", space + 1);
    const std::string encoding = line.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);

    IQZBuffer* pMimeType = nullptr;
    result = pHeader->GetPropertyCString("MimeType", pMimeType);
    if (QZ_FAILED(result) || !pMimeType)
        return QZ_FAILED(result) ? result : QZR_FAIL;
    const char* pData = reinterpret_cast<const char*>(pMimeType->GetBuffer());
    std::string mimeType(pData ? pData : "", pData ? strnlen(pData, pMimeType->GetSize()) : 0);
    pMimeType->Release();
    // A static type's "m=" line already completed the MIME type.
    if (mimeType.find('/') == std::string::npos) {
        result = ChunkSetString(pHeader, "MimeType", mimeType + "/" + encoding, pCCF);
        if (QZ_FAILED(result))
            return result;
    }

    if (end == std::string::npos || line[end] != '/')
        return QZR_OK;
    int32_t lRate = 0;
    size_t rateEnd = 0;
    if (!ChunkNumberAt(line, end + 1, lRate, &rateEnd))
        return QZR_FAIL;
    result = pHeader->SetPropertyULONG32("SamplesPerSecond", static_cast<uint32_t>(lRate));
    if (QZ_FAILED(result) || rateEnd >= line.size() || line[rateEnd] != '/')
        return result;
    int32_t lChannels = 0;
    if (!ChunkNumberAt(line, rateEnd + 1, lChannels))
        return QZR_FAIL;
    return pHeader->SetPropertyULONG32("Channels", static_cast<uint32_t>(lChannels));
}

template <const char* kName>
QZRESULT HandleChunkUnsignedAttribute(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory*)
{
    const size_t colon = line.find(':');
    uint32_t ulValue = 0;
    if (colon == std::string::npos || !SDPReadUnsigned(line.substr(colon + 1, kChunkNumberDigits).c_str(), ulValue))
        return QZR_FAIL;
    return pHeader->SetPropertyULONG32(kName, ulValue);
}

template <const char* kName>
QZRESULT HandleChunkAlternate(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory*)
{
    const size_t colon = line.find(':');
    const size_t equals = colon == std::string::npos ? std::string::npos : line.find('=', colon);
    int32_t lValue = 0;
    if (equals == std::string::npos || !ChunkNumberAt(line, equals + 1, lValue))
        return QZR_FAIL;
    return pHeader->SetPropertyULONG32(kName, static_cast<uint32_t>(lValue));
}

constexpr char kPreDecBufSize[] = "X-PreDecBufSize";
constexpr char kInitPreDecBufPeriod[] = "X-InitPreDecBufPeriod";
constexpr char kInitPostDecBufPeriod[] = "X-InitPostDecBufPeriod";
constexpr char kVideoPostDecBufSize[] = "3GPP-VideoPostDecBufSize";
constexpr char kDecByteRate[] = "X-DecByteRate";
constexpr char kAlternateGroupID[] = "AlternateGroupID";
constexpr char kAlternateGroupBitrate[] = "AlternateGroupBitrate";

QZRESULT HandleChunkClipRect(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory*)
{
    int32_t values[4] = {};
    size_t pos = line.find(':');
    for (int i = 0; i < 4; ++i) {
        if (pos == std::string::npos || !ChunkNumberAt(line, pos + 1, values[i], &pos))
            return QZR_FAIL;
        if (i < 3)
            pos = line.find(',', pos);
    }
    int32_t lTop = values[0];
    int32_t lLeft = values[1];
    int32_t lBottom = values[2];
    int32_t lRight = values[3];
    if (lTop > lBottom)
        std::swap(lTop, lBottom);
    if (lLeft > lRight)
        std::swap(lLeft, lRight);
    QZRESULT result = pHeader->SetPropertyULONG32("ClipFrameLeft", static_cast<uint32_t>(lLeft));
    if (QZ_SUCCEEDED(result))
        result = pHeader->SetPropertyULONG32("ClipFrameRight", static_cast<uint32_t>(lRight));
    if (QZ_SUCCEEDED(result))
        result = pHeader->SetPropertyULONG32("ClipFrameTop", static_cast<uint32_t>(lTop));
    if (QZ_SUCCEEDED(result))
        result = pHeader->SetPropertyULONG32("ClipFrameBottom", static_cast<uint32_t>(lBottom));
    return result;
}

QZRESULT HandleChunkBufferDelay(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory*)
{
    uint32_t ulPreroll = 0;
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("Preroll", ulPreroll)))
        return QZR_FAIL;
    const size_t colon = line.find(':');
    const double seconds = std::strtod(line.c_str() + colon + 1, nullptr);
    return pHeader->SetPropertyULONG32("Preroll", SDPRoundToUnsigned(seconds * 1000.0));
}

// A value stored as an integer: 1 to 9 characters that convert wholly as a signed decimal,
// without a leading zero (hexadecimal configurations keep their text).
bool ChunkFormatInteger(const std::string& value, int32_t& lValue)
{
    if (value.empty() || value.size() > 9 || (value.size() > 1 && value[0] == '0'))
        return false;
    const char* pEnd = nullptr;
    return SDPReadSigned(value.c_str(), lValue, &pEnd) && *pEnd == '\0';
}

QZRESULT HandleChunkFormat(const std::string& line, IQZValues* pHeader, IQZCommonClassFactory* pCCF)
{
    size_t pos = line.find_first_of(" \r\n");
    if (pos == std::string::npos)
        return QZR_OK;
    for (;;) {
        while (pos < line.size() && IsChunkBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            return QZR_OK;
        const size_t equals = line.find_first_of("=;", pos);
        if (equals == std::string::npos || line[equals] != '=')
            return QZR_FAIL;
        const std::string name = "FMTP" + line.substr(pos, equals - pos);
        const size_t valueEnd = std::min(line.find_first_of("; \r\n", equals + 1), line.size());
        const std::string value = line.substr(equals + 1, valueEnd - equals - 1);
        if (value.empty())
            return QZR_FAIL;
        int32_t lValue = 0;
        QZRESULT result = ChunkFormatInteger(value, lValue)
                              ? pHeader->SetPropertyULONG32(name.c_str(), static_cast<uint32_t>(lValue))
                              : ChunkSetString(pHeader, name.c_str(), value, pCCF);
        if (QZ_FAILED(result))
            return result;
        pos = valueEnd;
        while (pos < line.size() && IsChunkBlank(line[pos]))
            ++pos;
        if (pos < line.size() && line[pos] == ';')
            ++pos;
    }
}

constexpr SDPRecordPuller kSessionRecords[] = {{"s=", HandleChunkTitle}, {"b=", HandleChunkBandwidth}};
constexpr SDPRecordPuller kMediaRecords[] = {
    {"m=", HandleChunkMedia},
    {"a=rtpmap:", HandleChunkRTPMap},
    {"a=control:", nullptr},
    {"b=", HandleChunkBandwidth},
    {"a=X-predecbufsize:", HandleChunkUnsignedAttribute<kPreDecBufSize>},
    {"a=X-initpredecbufperiod:", HandleChunkUnsignedAttribute<kInitPreDecBufPeriod>},
    {"a=X-initpostdecbufperiod:", HandleChunkUnsignedAttribute<kInitPostDecBufPeriod>},
    {"a=3gpp-videopostdecbufsize:", HandleChunkUnsignedAttribute<kVideoPostDecBufSize>},
    {"a=X-decbyterate:", HandleChunkUnsignedAttribute<kDecByteRate>},
};
constexpr SDPRecordPuller kFormatRecords[] = {
    {"a=cliprect:", HandleChunkClipRect},
    {"a=x-bufferdelay:", HandleChunkBufferDelay},
    {"a=fmtp:", HandleChunkFormat},
};
constexpr SDPRecordPuller kAlternateRecords[] = {
    {"a=x-alternate:group=", HandleChunkAlternate<kAlternateGroupID>},
    {"a=x-alternate:datarate=", HandleChunkAlternate<kAlternateGroupBitrate>},
};
constexpr SDPRecordPuller kBandwidthRecords[] = {{"b=", HandleChunkBandwidth}};

struct ChunkTable {
    const SDPRecordPuller* records;
    size_t count;
};

template <size_t N>
constexpr ChunkTable MakeChunkTable(const SDPRecordPuller (&records)[N])
{
    return {records, N};
}

constexpr ChunkTable kChunkTables[kSDPChunkLast + 1] = {
    MakeChunkTable(kSessionRecords), MakeChunkTable(kMediaRecords), {nullptr, 0}, {nullptr, 0},
    MakeChunkTable(kFormatRecords),  MakeChunkTable(kAlternateRecords), MakeChunkTable(kBandwidthRecords),
};

QZRESULT ParseChunkLines(const char* pText, uint32_t ulLength, IQZValues* pHeader, IQZCommonClassFactory* pCCF,
                         const ChunkTable& table, std::string* pCollected)
{
    const char* p = pText;
    const char* pEnd = pText + ulLength;
    while (p < pEnd) {
        const char* pLineEnd = std::find(p, pEnd, '\n');
        while (pLineEnd < pEnd && IsChunkBlank(*pLineEnd))
            ++pLineEnd;
        const std::string line(p, pLineEnd);
        p = pLineEnd;
        const SDPRecordPuller* pRecord = std::find_if(table.records, table.records + table.count,
                                                      [&line](const SDPRecordPuller& record) {
                                                          return line.compare(0, std::strlen(record.prefix),
                                                                              record.prefix) == 0;
                                                      });
        if (pRecord == table.records + table.count) {
            if (pCollected)
                pCollected->append(line);
            continue;
        }
        if (pRecord->handler) {
            QZRESULT result = pRecord->handler(line, pHeader, pCCF);
            if (QZ_FAILED(result))
                return result;
        }
    }
    if (pCollected && !pCollected->empty())
        return ChunkSetString(pHeader, "SDPData", *pCollected, pCCF);
    return QZR_OK;
}

} // namespace

QZRESULT SDPParseChunk(const char* pText, uint32_t ulLength, IQZValues*& pHeader, IQZCommonClassFactory* pCCF,
                       uint32_t ulContext, bool bCollect)
{
    if (ulContext > kSDPChunkLast)
        return QZR_INVALID_PARAMETER;
    if (!pText || ulLength == 0)
        return pHeader ? QZR_OK : QZR_FAIL;
    const bool bMade = !pHeader;
    if (bMade) {
        if (!pCCF)
            return QZR_FAIL;
        QZRESULT result = pCCF->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&pHeader));
        if (QZ_FAILED(result) || !pHeader) {
            pHeader = nullptr;
            return QZ_FAILED(result) ? result : QZR_OUTOFMEMORY;
        }
    }
    std::string collected;
    QZRESULT result = ParseChunkLines(pText, ulLength, pHeader, pCCF, kChunkTables[ulContext],
                                      bCollect ? &collected : nullptr);
    if (QZ_FAILED(result) && bMade)
        QZReleaseAndNull(pHeader);
    return result;
}
