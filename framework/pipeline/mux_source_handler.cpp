/*
 * Muxes the PES packets of a presentation's streams into a single MPEG-2 program stream, or hands
 * headers and packets on unchanged when the streams do not allow it. The file header sizes the
 * table of stream records, the stream headers fill it, and the last of them decides the mode and
 * sends the headers downstream. After that the first packet triggers an opening packet with the
 * system header, and the packets that follow are sent with a pack header in front. The clock in
 * those pack headers comes from a running byte position and a mux rate worked out from the stream
 * headers, so headers have to arrive before packets. Termination, closing and destruction share
 * one cleanup.
 */
#include "framework/pipeline/mux_source_handler.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/value_cloning.h"

const char* const CMuxSourceHandler::m_pszMuxableVideoMimeTypes[] = {"video/vnd.tq-mp2p", nullptr};
const char* const CMuxSourceHandler::m_pszMuxableAudioMimeTypes[] = {"audio/vnd.tq-mp2p", nullptr};

namespace {

constexpr uint32_t kPaddingHeaderSize = 6;
constexpr uint8_t kVideoStreamId = 0xE0;
constexpr uint8_t kAudioStreamId = 0xC0;
constexpr uint8_t kMuxedRuleFlags = 3;

// The list ends at its null entry. The whole string is compared without regard to case, so a type
// with parameters after it does not match.
bool InList(const char* pszMime, const char* const* ppszList)
{
    for (; *ppszList; ++ppszList) {
        if (strcasecmp(pszMime, *ppszList) == 0)
            return true;
    }
    return false;
}

// The result of the lookup is ignored on purpose of being lenient: a property that sets nothing
// reads as 0, which adds nothing to the sums and maxima built later.
uint32_t ReadNumber(IQZValues* pValues, const char* pszName)
{
    uint32_t ulValue = 0;
    pValues->GetPropertyULONG32(pszName, ulValue);
    return ulValue;
}

}  // namespace

CMuxSourceHandler::CMuxSourceHandler(IUnknown* pContext) : CSourceHandler(pContext) {}

CMuxSourceHandler::~CMuxSourceHandler()
{
    FreeAll();
}

QZRESULT CMuxSourceHandler::Create(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    if (!ppHandler)
        return QZR_FAIL;
    auto* pHandler = new (std::nothrow) CMuxSourceHandler(pContext);
    if (!pHandler)
        return QZR_OUTOFMEMORY;
    // Holds the object during the query. If the query fails, the Release below destroys it; if it
    // succeeds, the caller's reference is the one that remains.
    pHandler->AddRef();
    const QZRESULT res = pHandler->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(ppHandler));
    pHandler->Release();
    return res;
}

QZRESULT CMuxSourceHandler::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    CSourceHandler::InitSourceHandler(pSink, pOptions);
    // Drops the factory of an earlier call, which the query below would otherwise overwrite and
    // leak.
    QZReleaseAndNull(m_pFactory);
    if (m_pContext)
        m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
    uint32_t ulType = 0;
    // A missing, unreadable or too large MuxType leaves the mode as it was.
    if (pOptions && QZ_SUCCEEDED(pOptions->GetPropertyULONG32("MuxType", ulType)) && ulType <= kHeadersOnly)
        m_ulMuxType = ulType;
    return QZR_OK;
}

// Can run repeatedly, as termination, Close and the destructor may follow one another: released
// pointers are nulled. The stream count is not reset, so code that may run afterwards has to test
// m_pStreams before it indexes by that count.
void CMuxSourceHandler::FreeAll()
{
    QZReleaseAndNull(m_pFactory);
    if (m_pStreams) {
        for (uint32_t i = 0; i < m_ulStreamCount; ++i)
            QZReleaseAndNull(m_pStreams[i].pHeader);
    }
    m_pStreams.reset();
    QZReleaseAndNull(m_pFileHeader);
    QZReleaseAndNull(m_pMuxFileHeader);
    QZReleaseAndNull(m_pMuxStreamHeader);
}

QZRESULT CMuxSourceHandler::OnTermination(QZRESULT status)
{
    FreeAll();
    return CSourceHandler::OnTermination(status);
}

QZRESULT CMuxSourceHandler::Close()
{
    // Keeps the object alive until the result is returned, even if the cleanup drops the last
    // outside reference.
    IQZSourceHandler* pSelf = this;
    pSelf->AddRef();
    FreeAll();
    const QZRESULT res = CSourceHandler::Close();
    pSelf->Release();
    return res;
}

QZRESULT CMuxSourceHandler::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    if (QZ_FAILED(status) || !pHeader)
        return QZR_FAIL;
    uint32_t ulCount = 0;
    QZRESULT res = pHeader->GetPropertyULONG32("StreamCount", ulCount);
    if (QZ_FAILED(res))
        return res;
    // With no streams the received count could never reach the total in OnStreamHeader, and no
    // headers would ever be sent.
    if (ulCount == 0)
        return QZR_FAIL;
    // The records of an earlier file header hold counted stream headers, which are released by
    // hand before the array is replaced.
    if (m_pStreams) {
        for (uint32_t i = 0; i < m_ulStreamCount; ++i)
            QZReleaseAndNull(m_pStreams[i].pHeader);
    }
    // Zeroed before the allocation, so a failure does not leave a count without an array behind
    // it.
    m_ulStreamCount = 0;
    m_pStreams.reset(new (std::nothrow) CStreamRecord[ulCount]);
    if (!m_pStreams)
        return QZR_OUTOFMEMORY;
    m_ulStreamCount = ulCount;
    // Taken before the old header is released, because both may be the same object.
    pHeader->AddRef();
    QZReleaseAndNull(m_pFileHeader);
    m_pFileHeader = pHeader;
    m_ulHeadersReceived = 0;
    return QZR_OK;
}

// Classifies the stream by its MIME type and copies the numbers that the muxed header is built
// from. A missing or malformed type is a failure, while a well-formed type that is neither video
// nor audio succeeds and leaves the kind as it was. The numbers are read in either case.
QZRESULT CMuxSourceHandler::DetermineStreamProperties(CStreamRecord& stream, IQZValues* pHeader)
{
    IQZBuffer* pMime = nullptr;
    QZRESULT res = pHeader->GetPropertyCString("MimeType", pMime);
    if (QZ_SUCCEEDED(res) && pMime) {
        const char* pszMime = reinterpret_cast<const char*>(pMime->GetBuffer());
        const uint32_t ulSize = pMime->GetSize();
        const size_t length = pszMime ? strnlen(pszMime, ulSize) : 0;
        // A length equal to the buffer size means that no terminating zero was found, so the
        // string must not be given to the comparisons below, which rely on one.
        if (length == 0 || length == ulSize) {
            res = QZR_FAIL;
        } else if (length > 6 && strncasecmp(pszMime, "video/", 6) == 0) {
            stream.ulKind = CStreamRecord::kVideo;
            stream.bMuxable = InList(pszMime, m_pszMuxableVideoMimeTypes);
        } else if (length > 6 && strncasecmp(pszMime, "audio/", 6) == 0) {
            stream.ulKind = CStreamRecord::kAudio;
            stream.bMuxable = InList(pszMime, m_pszMuxableAudioMimeTypes);
        }
        pMime->Release();
    } else {
        res = QZR_FAIL;
    }
    stream.ulAvgBitRate = ReadNumber(pHeader, "AvgBitRate");
    stream.ulMaxBitRate = ReadNumber(pHeader, "MaxBitRate");
    stream.ulDuration = ReadNumber(pHeader, "Duration");
    stream.ulAvgPacketSize = ReadNumber(pHeader, "AvgPacketSize");
    stream.ulMaxPacketSize = ReadNumber(pHeader, "MaxPacketSize");
    stream.ulWidth = ReadNumber(pHeader, "Width");
    stream.ulHeight = ReadNumber(pHeader, "Height");
    stream.ulNumChannels = ReadNumber(pHeader, "NumChannels");
    stream.ulSampleRate = ReadNumber(pHeader, "SampleRate");
    return res;
}

QZRESULT CMuxSourceHandler::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    if (!pHeader || !m_pStreams)
        return QZR_FAIL;
    uint32_t ulNumber = 0;
    QZRESULT res = pHeader->GetPropertyULONG32("StreamNumber", ulNumber);
    if (QZ_FAILED(res))
        return res;
    // Refuses numbers outside the table and a second header for the same stream, which would
    // overwrite a counted pointer and push the received count too far.
    if (ulNumber >= m_ulStreamCount || m_pStreams[ulNumber].bReceived ||
        m_pStreams[ulNumber].ulKind != CStreamRecord::kNeither)
        return QZR_FAIL;
    CStreamRecord& stream = m_pStreams[ulNumber];
    res = QZ_FAILED(status) ? QZR_FAIL : DetermineStreamProperties(stream, pHeader);
    // A failed header still counts, so the presentation is not held back for ever: the stream
    // goes downstream with its failure and nothing is muxed.
    stream.bFailed = QZ_FAILED(res);
    stream.bReceived = true;
    pHeader->AddRef();
    stream.pHeader = pHeader;
    // Headers may arrive in any order; whichever completes the count sends the whole set.
    if (++m_ulHeadersReceived == m_ulStreamCount)
        SendHeaders();
    return res;
}

// Picks the mode once the whole set of streams is known, since one stream that failed or cannot be
// muxed puts the entire presentation into pass-through. When muxing, downstream sees a file header
// announcing one stream and a single stream header, both carrying the status of building them.
void CMuxSourceHandler::SendHeaders()
{
    uint64_t ullMaxBitRate = 0;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        if (!m_pStreams[i].bMuxable || m_pStreams[i].bFailed)
            m_ulMuxType = kPassThrough;
        ullMaxBitRate += m_pStreams[i].ulMaxBitRate;
    }
    // The clock reference is bytes over the rate: without a rate nothing can be muxed.
    if (static_cast<uint64_t>(static_cast<double>(ullMaxBitRate) / 1.3) == 0)
        m_ulMuxType = kPassThrough;
    if (!m_pSink)
        return;
    if (m_ulMuxType == kPassThrough) {
        m_pSink->OnFileHeader(m_pFileHeader ? QZR_OK : QZR_FAIL, m_pFileHeader);
        // The sink is tested again on every round because a call into it may lead to m_pSink being
        // cleared.
        for (uint32_t i = 0; i < m_ulStreamCount && m_pSink; ++i) {
            const CStreamRecord& stream = m_pStreams[i];
            m_pSink->OnStreamHeader(stream.pHeader && !stream.bFailed ? QZR_OK : QZR_FAIL, stream.pHeader);
        }
        return;
    }
    QZRESULT res = CreateMuxFileHeader();
    if (QZ_SUCCEEDED(res))
        res = CreateMuxStreamHeader();
    m_pSink->OnFileHeader(res, m_pMuxFileHeader);
    if (m_pSink)
        m_pSink->OnStreamHeader(res, m_pMuxStreamHeader);
}

// Works on a clone so that the header received from upstream, which is still held, keeps its own
// StreamCount.
QZRESULT CMuxSourceHandler::CreateMuxFileHeader()
{
    if (!m_pFileHeader || !m_pFactory || m_ulMuxType == kPassThrough)
        return QZR_FAIL;
    QZReleaseAndNull(m_pMuxFileHeader);
    QZRESULT res = CloneIQZValues(m_pFileHeader, m_pFactory, m_pMuxFileHeader);
    if (QZ_SUCCEEDED(res))
        res = m_pMuxFileHeader->SetPropertyULONG32("StreamCount", 1);
    return res;
}

// With several streams of a kind the highest numbered one wins: for video in streams 0 and 2 the
// record of stream 2 is returned. Gives null if there is none. The table must exist when the count
// is not 0.
const CMuxSourceHandler::CStreamRecord* CMuxSourceHandler::LastOfKind(uint32_t ulKind) const
{
    const CStreamRecord* pFound = nullptr;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        if (m_pStreams[i].ulKind == ulKind)
            pFound = &m_pStreams[i];
    }
    return pFound;
}

// Sums the bit rates, averages the packet sizes and takes the longest duration and largest packet.
// It also sets m_ulStartPacketSize and m_ulMuxRate, which OnPacket depends on later.
QZRESULT CMuxSourceHandler::CreateMuxStreamHeader()
{
    if (!m_pFactory || !m_pStreams || m_ulStreamCount == 0 || m_ulMuxType == kPassThrough)
        return QZR_FAIL;
    uint64_t ullAvgBitRate = 0;
    uint64_t ullMaxBitRate = 0;
    uint64_t ullAvgPacketSize = 0;
    uint32_t ulMaxPacketSize = 0;
    uint32_t ulDuration = 0;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        const CStreamRecord& stream = m_pStreams[i];
        ullAvgBitRate += stream.ulAvgBitRate;
        ullMaxBitRate += stream.ulMaxBitRate;
        ullAvgPacketSize += stream.ulAvgPacketSize;
        if (stream.ulMaxPacketSize > ulMaxPacketSize)
            ulMaxPacketSize = stream.ulMaxPacketSize;
        if (stream.ulDuration > ulDuration)
            ulDuration = stream.ulDuration;
    }
    const auto ulAvgBitRate = static_cast<uint32_t>(ullAvgBitRate);
    // The mean over the streams: 1000 and 2048 bytes give an opening packet of 1524.
    m_ulStartPacketSize = static_cast<uint32_t>(ullAvgPacketSize / m_ulStreamCount);
    m_ulMuxRate = static_cast<uint32_t>(static_cast<double>(ullMaxBitRate) / 1.3);

    QZReleaseAndNull(m_pMuxStreamHeader);
    QZRESULT res = m_pFactory->CreateInstance(IID_IQZValues, reinterpret_cast<void**>(&m_pMuxStreamHeader));
    // A factory that reports success but gives no object is treated as out of memory.
    if (QZ_FAILED(res) || !m_pMuxStreamHeader)
        return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
    IQZValues* pHeader = m_pMuxStreamHeader;
    pHeader->SetPropertyULONG32("AvgBitRate", ulAvgBitRate);
    pHeader->SetPropertyULONG32("MaxBitRate", static_cast<uint32_t>(ullMaxBitRate));
    pHeader->SetPropertyULONG32("AvgPacketSize", m_ulStartPacketSize);
    pHeader->SetPropertyULONG32("MaxPacketSize", ulMaxPacketSize);
    pHeader->SetPropertyULONG32("Duration", ulDuration);
    pHeader->SetPropertyULONG32("StreamNumber", 0);
    pHeader->SetPropertyULONG32("Preroll", 1500);
    pHeader->SetPropertyULONG32("StartTime", 0);
    if (const CStreamRecord* pVideo = LastOfKind(CStreamRecord::kVideo)) {
        pHeader->SetPropertyULONG32("Width", pVideo->ulWidth);
        pHeader->SetPropertyULONG32("Height", pVideo->ulHeight);
    }
    if (const CStreamRecord* pAudio = LastOfKind(CStreamRecord::kAudio)) {
        pHeader->SetPropertyULONG32("NumChannels", pAudio->ulNumChannels);
        pHeader->SetPropertyULONG32("SampleRate", pAudio->ulSampleRate);
    }
    // The longest text, with a ten-digit rate, is 61 characters and its terminator, well within
    // the array.
    char szRuleBook[96];
    snprintf(szRuleBook, sizeof(szRuleBook), "AverageBandwidth=%lu,AverageBandwidthStd=0,Priority=9;",
             static_cast<unsigned long>(ulAvgBitRate));
    res = SetCStringPropertyCCF(pHeader, "ASMRuleBook", szRuleBook, m_pFactory);
    if (QZ_SUCCEEDED(res))
        res = SetCStringPropertyCCF(pHeader, "MimeType", "video/x-qz-mp2ps", m_pFactory);
    return res;
}

// Writes an MPEG-2 pack header for the byte at ullBytePosition. Its clock reference is the time
// needed to send the bytes before it at ulMuxRate, in bits per second, and the same time is
// returned in milliseconds. Stuffing is limited to 7 because its count has three bits in the last
// fixed byte.
QZRESULT CMuxSourceHandler::FillPackHeader(uint8_t* pBuffer, uint32_t ulLength, uint64_t ullBytePosition,
                                           uint32_t ulMuxRate, uint32_t ulStuffing, uint32_t& ulMilliseconds)
{
    if (!pBuffer || ulStuffing > 7 || ulLength < kPackHeaderSize + ulStuffing || ulMuxRate == 0)
        return QZR_FAIL;
    const double seconds = static_cast<double>(ullBytePosition) * 8.0 / ulMuxRate;
    // The clock runs at 27 MHz and is split into a 90 kHz base and a remainder below 300. Position
    // 2048 at 3230769 bits per second is about 5.07 ms, or 136923 ticks: base 456, extension 123,
    // and 5 ms returned.
    const auto scr = static_cast<int64_t>(seconds * 27000000.0);
    const auto base = static_cast<uint64_t>(scr / 300);
    const auto ext = static_cast<uint32_t>(scr % 300);
    ulMilliseconds = static_cast<uint32_t>(seconds * 1000.0);
    // The field counts units of 50 bytes per second, which is 400 bits: 3230769 becomes 8076,
    // stored below as 00 7E 33.
    const uint32_t ulProgramMuxRate = ulMuxRate / 400;
    pBuffer[0] = 0x00;
    pBuffer[1] = 0x00;
    pBuffer[2] = 0x01;
    pBuffer[3] = 0xBA;
    // The 33 bits of the base are spread over five bytes, broken up by marker bits that must be 1,
    // here the 0x04 values and the final 0x01. Base 456 with extension 123 gives 44 00 04 0E 44
    // F7.
    pBuffer[4] = static_cast<uint8_t>(0x40 | ((base >> 30) & 0x07) << 3 | 0x04 | ((base >> 28) & 0x03));
    pBuffer[5] = static_cast<uint8_t>(base >> 20);
    pBuffer[6] = static_cast<uint8_t>(((base >> 15) & 0x1F) << 3 | 0x04 | ((base >> 13) & 0x03));
    pBuffer[7] = static_cast<uint8_t>(base >> 5);
    pBuffer[8] = static_cast<uint8_t>((base & 0x1F) << 3 | 0x04 | ((ext >> 7) & 0x03));
    pBuffer[9] = static_cast<uint8_t>((ext & 0x7F) << 1 | 0x01);
    pBuffer[10] = static_cast<uint8_t>(ulProgramMuxRate >> 14);
    pBuffer[11] = static_cast<uint8_t>(ulProgramMuxRate >> 6);
    pBuffer[12] = static_cast<uint8_t>((ulProgramMuxRate & 0x3F) << 2 | 0x03);
    pBuffer[13] = static_cast<uint8_t>(0xF8 | ulStuffing);
    memset(pBuffer + kPackHeaderSize, 0xFF, ulStuffing);
    return QZR_OK;
}

// Writes a system header with one entry per stream id that passes the tests below; an id of 0
// means there is no such stream. ulSize is set before the buffer is checked, so it is filled in
// even when the call fails.
QZRESULT CMuxSourceHandler::FillSystemHeader(uint8_t* pBuffer, uint32_t ulLength, uint32_t ulRate, uint8_t unVideoId,
                                             uint8_t unAudioId, uint32_t ulBufferRate, uint32_t& ulSize)
{
    const bool bVideo = (unVideoId & 0xE0) == 0xE0;
    // 0xBD, private stream 1, needs its own test, as its top two bits are 10 and it does not match
    // the audio mask.
    const bool bAudio = (unAudioId & 0xC0) == 0xC0 || unAudioId == 0xBD;
    const uint32_t ulEntries = (bVideo ? 1 : 0) + (bAudio ? 1 : 0);
    ulSize = 12 + 3 * ulEntries;
    if (!pBuffer || ulLength < ulSize)
        return QZR_FAIL;
    const uint32_t ulRateBound = ulRate / 400;
    // The length field leaves out the start code and itself, 6 bytes: with two entries the header
    // takes 18 bytes and states 12.
    const uint32_t ulHeaderLength = 6 + 3 * ulEntries;
    uint8_t* p = pBuffer;
    *p++ = 0x00;
    *p++ = 0x00;
    *p++ = 0x01;
    *p++ = 0xBB;
    *p++ = static_cast<uint8_t>(ulHeaderLength >> 8);
    *p++ = static_cast<uint8_t>(ulHeaderLength);
    *p++ = static_cast<uint8_t>(0x80 | ((ulRateBound >> 15) & 0x7F));
    *p++ = static_cast<uint8_t>(ulRateBound >> 7);
    *p++ = static_cast<uint8_t>((ulRateBound & 0x7F) << 1 | 0x01);
    *p++ = 0x04;
    *p++ = 0x21;
    *p++ = 0x7F;
    if (bVideo) {
        // Bit 0x20 in the entry says that the bound counts units of 1024 bytes. A rate of 2000000
        // gives 488, written as E1 E8 after the id.
        const uint32_t ulBound = (ulBufferRate >> 12) & 0x1FFF;
        *p++ = unVideoId;
        *p++ = static_cast<uint8_t>(0xC0 | 0x20 | (ulBound >> 8));
        *p++ = static_cast<uint8_t>(ulBound);
    }
    if (bAudio) {
        // Without bit 0x20 the bound counts units of 128 bytes, hence the different shift.
        const uint32_t ulBound = (ulBufferRate >> 11) & 0x1FFF;
        *p++ = unAudioId;
        *p++ = static_cast<uint8_t>(0xC0 | (ulBound >> 8));
        *p++ = static_cast<uint8_t>(ulBound);
    }
    return QZR_OK;
}

// Builds the opening packet, exactly ulSize bytes long: a pack header, the system header, and a
// padding packet that takes up the rest. On failure pPacket is null, so the caller has something
// to release only on success.
QZRESULT CMuxSourceHandler::CreateSystemHeaderPacket(IQZPacket*& pPacket, uint32_t ulSize)
{
    pPacket = nullptr;
    if (!m_pFactory)
        return QZR_FAIL;
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = CreateSizedBufferCCF(pBuffer, m_pFactory, ulSize, true, 0);
    if (QZ_FAILED(res) || !pBuffer || pBuffer->GetSize() == 0 || !pBuffer->GetBuffer()) {
        if (pBuffer)
            pBuffer->Release();
        return QZR_FAIL;
    }
    uint8_t* pData = pBuffer->GetBuffer();
    uint32_t ulMilliseconds = 0;
    res = FillPackHeader(pData, ulSize, m_ullBytePosition, m_ulMuxRate, 0, ulMilliseconds);
    uint32_t ulSystemSize = 0;
    if (QZ_SUCCEEDED(res)) {
        const CStreamRecord* pVideo = LastOfKind(CStreamRecord::kVideo);
        const bool bAudio = LastOfKind(CStreamRecord::kAudio) != nullptr;
        // The subtraction cannot wrap, because FillPackHeader has already refused a size smaller
        // than its header.
        res = FillSystemHeader(pData + kPackHeaderSize, ulSize - kPackHeaderSize, m_ulMuxRate,
                               pVideo ? kVideoStreamId : 0, bAudio ? kAudioStreamId : 0,
                               pVideo ? pVideo->ulAvgBitRate : 0, ulSystemSize);
    }
    const uint32_t ulUsed = kPackHeaderSize + ulSystemSize;
    // The system header fitted, so ulUsed is at most ulSize; what remains must still hold the
    // padding packet's own header.
    if (QZ_SUCCEEDED(res) && ulSize - ulUsed < kPaddingHeaderSize)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res)) {
        uint8_t* pPadding = pData + ulUsed;
        // The length counts what follows the 6-byte padding header. For 2048 bytes with video and
        // audio it is 2048 - 14 - 18 - 6 = 2010, written as 07 DA.
        const uint32_t ulPaddingLength = ulSize - ulUsed - kPaddingHeaderSize;
        pPadding[0] = 0x00;
        pPadding[1] = 0x00;
        pPadding[2] = 0x01;
        pPadding[3] = 0xBE;
        pPadding[4] = static_cast<uint8_t>(ulPaddingLength >> 8);
        pPadding[5] = static_cast<uint8_t>(ulPaddingLength);
        res = m_pFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pPacket));
        if (QZ_SUCCEEDED(res) && pPacket)
            res = pPacket->Set(pBuffer, 0, 0, kMuxedRuleFlags, 0);
        else if (QZ_SUCCEEDED(res))
            res = QZR_OUTOFMEMORY;
    }
    pBuffer->Release();
    if (QZ_FAILED(res))
        QZReleaseAndNull(pPacket);
    return res;
}

// Recognises a first video packet whose payload opens with a sequence header, which OnPacket then
// leaves out. The caller must have checked the stream number, as it indexes the table directly.
bool CMuxSourceHandler::IsGeneratedSequenceHeaderPacket(IQZPacket* pPacket)
{
    CStreamRecord& stream = m_pStreams[pPacket->GetStreamNumber()];
    if (stream.ulKind != CStreamRecord::kVideo || !stream.bFirstPacket)
        return false;
    // Cleared before the contents are looked at, so later packets of this stream are not tested,
    // whatever the answer is now.
    stream.bFirstPacket = false;
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    if (!pBuffer)
        return false;
    static const uint8_t kSequenceHeader[] = {0x00, 0x00, 0x01, 0xB3};
    // A PES header without optional fields is 9 bytes long, so the start code is looked for at
    // offset 9, and 13 bytes are needed to compare all four of its bytes.
    const bool bMatch = pBuffer->GetSize() >= 13 && pBuffer->GetBuffer() &&
                        memcmp(pBuffer->GetBuffer() + 9, kSequenceHeader, sizeof(kSequenceHeader)) == 0;
    pBuffer->Release();
    return bMatch;
}

// Copies the PES packet into a new buffer behind a pack header stamped with the current byte
// position. The source packet is left untouched, and pMuxed is null on failure.
QZRESULT CMuxSourceHandler::GeneratePackHeaderPacket(IQZPacket* pPacket, IQZPacket*& pMuxed)
{
    pMuxed = nullptr;
    if (!m_pFactory)
        return QZR_FAIL;
    IQZBuffer* pSource = pPacket->GetBuffer();
    if (!pSource)
        return QZR_FAIL;
    const uint32_t ulSourceSize = pSource->GetSize();
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = CreateSizedBufferCCF(pBuffer, m_pFactory, ulSourceSize + kPackHeaderSize, false, 0);
    if (QZ_SUCCEEDED(res) && (!pBuffer || pBuffer->GetSize() < ulSourceSize + kPackHeaderSize))
        res = QZR_FAIL;
    uint32_t ulMilliseconds = 0;
    if (QZ_SUCCEEDED(res))
        res = FillPackHeader(pBuffer->GetBuffer(), pBuffer->GetSize(), m_ullBytePosition, m_ulMuxRate, 0, ulMilliseconds);
    if (QZ_SUCCEEDED(res)) {
        // An empty source may have no data pointer, and memcpy must not be given a null one even
        // for 0 bytes.
        if (ulSourceSize)
            memcpy(pBuffer->GetBuffer() + kPackHeaderSize, pSource->GetBuffer(), ulSourceSize);
        res = m_pFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pMuxed));
        if (QZ_SUCCEEDED(res) && pMuxed)
            res = pMuxed->Set(pBuffer, ulMilliseconds, 0, kMuxedRuleFlags, 0);
        else if (QZ_SUCCEEDED(res))
            res = QZR_OUTOFMEMORY;
    }
    // Moves on only when a packet was made, and after its header was filled, so the clock counts
    // the bytes ahead of the pack. At position 2048, a 2034-byte PES packet makes a 2048-byte pack
    // and the next one starts at 4096.
    if (QZ_SUCCEEDED(res))
        m_ullBytePosition += pBuffer->GetSize();
    else
        QZReleaseAndNull(pMuxed);
    if (pBuffer)
        pBuffer->Release();
    pSource->Release();
    return res;
}

// Failed packets, and packets that come without a sink, are dropped and reported as success. In
// headers-only mode the packets are swallowed too.
QZRESULT CMuxSourceHandler::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    if (QZ_FAILED(status) || !pPacket || !m_pSink)
        return QZR_OK;
    if (m_ulMuxType == kPassThrough)
        return m_pSink->OnPacket(status, pPacket);
    if (m_ulMuxType == kHeadersOnly)
        return QZR_OK;
    if (m_bStartPacketPending) {
        m_bStartPacketPending = false;
        IQZPacket* pStart = nullptr;
        const QZRESULT res = CreateSystemHeaderPacket(pStart, m_ulStartPacketSize);
        if (QZ_FAILED(res))
            return res;
        // The opening packet counts towards the byte position, so the first real pack carries a
        // clock later than 0.
        m_ullBytePosition += m_ulStartPacketSize;
        m_pSink->OnPacket(status, pStart);
        pStart->Release();
        // Sending the opening packet may have led to the sink being cleared, so it is tested again
        // before the next use.
        if (!m_pSink)
            return QZR_OK;
    }
    if (!m_pStreams || pPacket->GetStreamNumber() >= m_ulStreamCount)
        return QZR_FAIL;
    // Comes after the opening packet, so that one is sent even when the packet that triggered it
    // is left out.
    if (IsGeneratedSequenceHeaderPacket(pPacket))
        return QZR_OK;
    IQZPacket* pMuxed = nullptr;
    QZRESULT res = GeneratePackHeaderPacket(pPacket, pMuxed);
    if (QZ_FAILED(res))
        return res;
    res = m_pSink->OnPacket(status, pMuxed);
    pMuxed->Release();
    return res;
}
