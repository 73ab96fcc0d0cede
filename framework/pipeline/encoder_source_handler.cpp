/*
 * Routes each incoming stream either into the input pins of an encoding library or unchanged to an
 * output proxy, and decides which once all stream headers are in. InitSourceHandler has to come
 * first, as it stores the options and makes the proxy. OnFileHeader then sizes the stream table,
 * OnStreamHeader fills it, and the last header runs SetupEncode. After that OnPacket and
 * OnStreamDone look up the stream's entry and forward the event or turn it into a media sample.
 * m_bAllPassThrough overrides the per-stream flags. Terminate ends the job and gives up the proxy;
 * Close also releases what remains.
 */
#include "framework/pipeline/encoder_source_handler.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "framework/pipeline/encoding_rules.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kEncoderCategory = QZLogFuncArea("DTDR");

// The do/while wrapper makes the two calls one statement, so the macro also works as the body of
// an unbraced if. __LINE__ expands to the line where the macro is used.
#define ENCODER_LOG(...)                              \
    do {                                              \
        QZLog_Set_FileAndLine("cencsrchdlr", __LINE__); \
        QZLog2(kEncoderCategory, __VA_ARGS__);        \
    } while (0)

// Returns an empty string for a null header, a missing property or an empty buffer. SetupEncode
// matches that against neither prefix, so such a stream passes through.
std::string MimeTypeOf(IQZValues* pHeader)
{
    IQZBuffer* pMime = nullptr;
    if (!pHeader || QZ_FAILED(pHeader->GetPropertyCString("MimeType", pMime)) || !pMime)
        return {};
    const char* pszMime = reinterpret_cast<const char*>(pMime->GetBuffer());
    // strnlen stops at the buffer's size, so text without a terminating zero is not read past its
    // end. The copy has to be made before the Release below.
    std::string mime = pszMime ? std::string(pszMime, strnlen(pszMime, pMime->GetSize())) : std::string();
    pMime->Release();
    return mime;
}

// The lookup's result is not checked: ulDefault is returned only as long as a failed lookup leaves
// ulValue untouched.
uint32_t HeaderNumber(IQZValues* pHeader, const char* pszName, uint32_t ulDefault = 0)
{
    uint32_t ulValue = ulDefault;
    if (pHeader)
        pHeader->GetPropertyULONG32(pszName, ulValue);
    return ulValue;
}

}  // namespace

CEncoderSourceHandler::CEncoderSourceHandler(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CEncoderSourceHandler::~CEncoderSourceHandler()
{
    Close();
    QZReleaseAndNull(m_pContext);
}

QZRESULT CEncoderSourceHandler::Create(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    auto* pHandler = new (std::nothrow) CEncoderSourceHandler(pContext);
    if (!pHandler)
        return QZR_OUTOFMEMORY;
    QZEnableLogging(pContext);
    // This temporary reference keeps the handler alive through QueryInterface. Dropping it
    // afterwards leaves the caller's reference as the only one, or destroys the handler if none
    // was handed out.
    pHandler->AddRef();
    QZRESULT res = QZR_OK;
    if (ppHandler)
        res = pHandler->QueryInterface(IID_IQZSourceHandler, reinterpret_cast<void**>(ppHandler));
    pHandler->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::QueryInterface(const GUID& iid, void** out)
{
    // All three interface ids resolve through this one pointer, so callers comparing identities
    // get the same address. The log listener base is not offered here.
    IQZSourceHandler* pHandler = this;
    const QZInterfaceEntry entries[] = {
        {&IID_IUnknown, pHandler}, {&IID_IQZSourceHandler, pHandler}, {&IID_IQZSourceInput, pHandler}};
    return QIFindChecked(entries, iid, out);
}

// Tells a missing option from an empty one through pResult: a failed lookup or a null buffer
// object gives a failure code, while a present but empty text gives success and an empty string.
std::string CEncoderSourceHandler::TextOption(const char* pszName, QZRESULT* pResult)
{
    IQZBuffer* pText = nullptr;
    QZRESULT res = m_pOptions ? m_pOptions->GetPropertyCString(pszName, pText) : QZR_UNEXPECTED;
    if (QZ_SUCCEEDED(res) && !pText)
        res = QZR_FAIL;
    if (pResult)
        *pResult = res;
    if (QZ_FAILED(res))
        return {};
    const char* pszText = reinterpret_cast<const char*>(pText->GetBuffer());
    std::string text = pszText ? std::string(pszText, strnlen(pszText, pText->GetSize())) : std::string();
    pText->Release();
    return text;
}

// Zero is returned both for an absent option and for one set to 0; a caller that must tell them
// apart passes pPresent.
uint32_t CEncoderSourceHandler::NumberOption(const char* pszName, bool* pPresent)
{
    uint32_t ulValue = 0;
    const bool bPresent = m_pOptions && QZ_SUCCEEDED(m_pOptions->GetPropertyULONG32(pszName, ulValue));
    if (pPresent)
        *pPresent = bPresent;
    return bPresent ? ulValue : 0;
}

QZRESULT CEncoderSourceHandler::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    ENCODER_LOG("CEncoderSourceHandler::InitSourceHandler(pSink=%p,pOptions=%p)", static_cast<void*>(pSink),
                static_cast<void*>(pOptions));
    if (!pSink || !pOptions)
        return QZR_INVALID_PARAMETER;
    // The new reference is taken before the old one is dropped, so passing in the options object
    // already held does not destroy it.
    pOptions->AddRef();
    QZReleaseAndNull(m_pOptions);
    m_pOptions = pOptions;
    QZLogHeader(QZLOG_LEVEL1, kEncoderCategory, "Encoder Source Handler Options", pOptions);

    // Cleared before the preferences are read, so that a value from an earlier initialisation
    // cannot carry over.
    m_bDisableResizePadding = false;
    m_bPacketLogging = false;
    m_bLegacyChannels = false;
    ReadPrefBOOL(m_pContext, "DTDriveDisableResizePadding", m_bDisableResizePadding);
    ReadPrefBOOL(m_pContext, "DTDriveEnablePacketLogging", m_bPacketLogging);
    ReadPrefBOOL(m_pContext, "DTDriveUseBren10Interface", m_bLegacyChannels);
    bool bPresent = false;
    // Read after the preferences because the option wins when present: EncodeLegacyAPI of 0 turns
    // the flag off even if the preference turned it on.
    const uint32_t ulLegacy = NumberOption("EncodeLegacyAPI", &bPresent);
    if (bPresent)
        m_bLegacyChannels = ulLegacy != 0;
    m_bVideoDisabled = TextOption("EncodeVideoFormat").empty();
    // Raises the output sample depth to at least 16 bits: an absent value or 8 becomes 16, while
    // 24 stays. The change is written into the caller's own options object, which is also what the
    // proxy receives below.
    const uint32_t ulBits = NumberOption("MinOutputBitsPerSample", &bPresent);
    if (!bPresent || ulBits < 16)
        m_pOptions->SetPropertyULONG32("MinOutputBitsPerSample", 16);

    // The library, when one is handed in, comes only through the context.
    QZReleaseAndNull(m_pObjectFactory);
    QZReleaseAndNull(m_pSampleProvider);
    // The results are not checked, so either pointer may stay null. Sample creation tests the
    // provider before using it.
    if (m_pContext) {
        m_pContext->QueryInterface(IID_IQZTObjectFactory, reinterpret_cast<void**>(&m_pObjectFactory));
        m_pContext->QueryInterface(IID_IQZTSampleProvider, reinterpret_cast<void**>(&m_pSampleProvider));
    }

    // On a repeated initialisation the earlier proxy is closed before its reference goes, so two
    // proxies are never held at once.
    if (m_pProxy) {
        m_pProxy->Close();
        QZReleaseAndNull(m_pProxy);
    }
    m_pProxy = new (std::nothrow) CEncoderSrcInputProxy(m_pContext);
    if (!m_pProxy)
        return QZR_OUTOFMEMORY;
    m_pProxy->AddRef();
    m_pProxy->SetPacketLogging(m_bPacketLogging);
    return m_pProxy->InitSourceHandler(pSink, pOptions);
}

// The entries hold plain pointers and have no destructor, so their references must be dropped
// before the array is freed. With the count back at zero, later bounds checks refuse every stream
// number.
void CEncoderSourceHandler::FreeStreams()
{
    if (m_pStreams) {
        for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
            QZReleaseAndNull(m_pStreams[i].pHeader);
            QZReleaseAndNull(m_pStreams[i].pInputPin);
        }
    }
    m_pStreams.reset();
    m_ulStreamCount = 0;
}

// A good header is only stored, not sent on, because SetupEncode has yet to decide whether the
// proxy gets it. A failed or null one switches everything to pass-through and reaches the proxy as
// QZR_FAIL, whatever the original status was.
QZRESULT CEncoderSourceHandler::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    ENCODER_LOG("CEncoderSourceHandler::OnFileHeader(status=0x%08x,pValues=%p)", static_cast<unsigned>(status),
                static_cast<void*>(pHeader));
    if (QZ_FAILED(status) || !pHeader) {
        m_bAllPassThrough = true;
        return m_pProxy ? m_pProxy->OnFileHeader(QZR_FAIL, nullptr) : QZR_UNEXPECTED;
    }
    pHeader->AddRef();
    QZReleaseAndNull(m_pFileHeader);
    m_pFileHeader = pHeader;
    QZLogHeader(QZLOG_LEVEL1, kEncoderCategory, "Encoder Input File Header", pHeader);
    FreeStreams();
    const uint32_t ulCount = HeaderNumber(pHeader, "StreamCount");
    // Stream numbers travel in 16 bits, so 0x10000 entries, numbered 0 to 65535, are the most that
    // can be addressed.
    if (ulCount == 0 || ulCount > 0x10000)
        return QZR_UNEXPECTED;
    m_pStreams.reset(new (std::nothrow) CStreamState[ulCount]);
    if (!m_pStreams)
        return QZR_UNEXPECTED;
    m_ulStreamCount = ulCount;
    m_ulHeadersReceived = 0;
    return QZR_OK;
}

// Precondition: m_pProxy is not null. Callers test it first, as there is no check here.
void CEncoderSourceHandler::EnsureProxyFileHeader()
{
    // The proxy takes one file header; a refused second one changes nothing.
    m_pProxy->OnFileHeader(QZR_FAIL, nullptr);
}

QZRESULT CEncoderSourceHandler::PassHeader(QZRESULT status, IQZValues* pHeader)
{
    if (!m_pProxy)
        return QZR_UNEXPECTED;
    EnsureProxyFileHeader();
    return m_pProxy->OnStreamHeader(status, pHeader);
}

QZRESULT CEncoderSourceHandler::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    ENCODER_LOG("CEncoderSourceHandler::OnStreamHeader(status=0x%08x,pValues=%p)", static_cast<unsigned>(status),
                static_cast<void*>(pHeader));
    if (m_bAllPassThrough)
        return PassHeader(status, pHeader);
    if (QZ_FAILED(status) || !pHeader) {
        m_bAllPassThrough = true;
        return PassHeader(status, pHeader);
    }
    QZLogHeader(QZLOG_LEVEL1, kEncoderCategory, "Encoder Input Stream Header", pHeader);
    uint32_t ulNumber = 0;
    QZRESULT res = pHeader->GetPropertyULONG32("StreamNumber", ulNumber);
    // A header without a number, or with one outside the table, counts as a set-up failure and
    // must not index the array.
    if (QZ_SUCCEEDED(res) && (!m_pStreams || ulNumber >= m_ulStreamCount))
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res)) {
        CStreamState& stream = m_pStreams[ulNumber];
        pHeader->AddRef();
        QZReleaseAndNull(stream.pHeader);
        stream.pHeader = pHeader;
        // Holds back until the table is complete: with three streams the first two headers return
        // here and the third goes on to SetupEncode.
        if (++m_ulHeadersReceived < m_ulStreamCount)
            return QZR_OK;
        res = SetupEncode();
        // On success nothing is sent from here, because SetupEncode has already passed on the
        // headers of the streams that are not encoded.
        if (QZ_SUCCEEDED(res))
            return res;
    }
    // Any failure above ends here: later events go straight to the proxy, and the header in hand
    // is sent with the failure code as its status so that the next stage learns of it.
    m_bAllPassThrough = true;
    if (!m_pProxy)
        return res;
    EnsureProxyFileHeader();
    return m_pProxy->OnStreamHeader(res, pHeader);
}

QZRESULT CEncoderSourceHandler::SetupAudioStream(const char* pszMime, CStreamState& stream)
{
    IQZValues* pHeader = stream.pHeader;
    stream.ulDuration = HeaderNumber(pHeader, "Duration");
    stream.ulSamplesPerSecond = HeaderNumber(pHeader, "SamplesPerSecond", 44100);
    const uint32_t ulChannels = HeaderNumber(pHeader, "Channels", 1);
    // Zero means the channel count has no matching library format. Failing here makes only this
    // stream pass through.
    stream.ulChannelFormat = EncoderChannelFormat(ulChannels);
    if (stream.ulChannelFormat == 0)
        return QZR_FAIL;
    EQZTAudioSampleFormat format = eAudioSampleFormatUnknown;
    QZRESULT res = EncoderSampleFormat(pszMime, format, stream.ulBytesPerSample);
    if (QZ_FAILED(res))
        return res;
    stream.ulSampleFormat = format;
    // The basis of all audio timing: 2 bytes per sample at 44100 samples per second in 2 channels
    // gives 176400 bytes per second.
    stream.ulBytesPerSecond = stream.ulBytesPerSample * stream.ulSamplesPerSecond * ulChannels;
    stream.bIsAudio = true;
    return QZR_OK;
}

QZRESULT CEncoderSourceHandler::SetupVideoStream(const char* pszMime, CStreamState& stream)
{
    IQZValues* pHeader = stream.pHeader;
    stream.ulDuration = HeaderNumber(pHeader, "Duration");
    stream.ulWidth = HeaderNumber(pHeader, "Width");
    stream.ulHeight = HeaderNumber(pHeader, "Height");
    stream.ulFrameWidth = HeaderNumber(pHeader, "FrameWidth");
    stream.ulFrameHeight = HeaderNumber(pHeader, "FrameHeight");
    stream.ulBitsPerPixel = HeaderNumber(pHeader, "BitsPerPixel");
    stream.ulFrameRateValue = HeaderNumber(pHeader, "FramesPerMSecond");
    // A header without frame dimensions falls back to the display size: Width 640 with FrameWidth
    // 0 gives a frame width of 640. The video pin is set up from the frame size.
    if (stream.ulFrameWidth == 0)
        stream.ulFrameWidth = stream.ulWidth;
    if (stream.ulFrameHeight == 0)
        stream.ulFrameHeight = stream.ulHeight;
    EQZTVideoColorFormat format = eColorFormatI420;
    QZRESULT res = EncoderColorFormat(pszMime, HeaderNumber(pHeader, "ImageFormat"), stream.ulBitsPerPixel, format);
    if (QZ_FAILED(res))
        return res;
    stream.ulColorFormat = format;
    // Set before the last checks, which can still fail; SetupEncode clears the flag again for a
    // stream that ends in failure.
    stream.bIsVideo = true;
    const std::string codec = TextOption("EncodeVideoFormat", &res);
    if (QZ_FAILED(res))
        return res;
    uint32_t ulWidth = 0;
    uint32_t ulHeight = 0;
    bool bResize = false;
    res = GetDesiredEncodedVideoDimensions(ulWidth, ulHeight, bResize);
    // A resize is noted only for codecs that do not scale by themselves.
    if (QZ_SUCCEEDED(res) && bResize && !IsSelfResizingVideoCodec(codec.c_str()))
        stream.bNeedsResize = true;
    return res;
}

// Works in two passes: the first classifies every stream, the second creates pins or forwards
// headers. The job and its input are created in between, because the pins need them and they are
// wanted only if something is to be encoded.
QZRESULT CEncoderSourceHandler::SetupEncode()
{
    if (!m_pStreams || m_ulStreamCount == 0)
        return QZR_FAIL;
    bool bAllPass = true;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        CStreamState& stream = m_pStreams[i];
        const std::string mime = MimeTypeOf(stream.pHeader);
        QZRESULT res = QZR_FAIL;
        if (mime.size() >= 6 && strncasecmp(mime.c_str(), "audio/", 6) == 0) {
            res = SetupAudioStream(mime.c_str(), stream);
            m_bHasAudio = m_bHasAudio || QZ_SUCCEEDED(res);
        } else if (mime.size() >= 6 && strncasecmp(mime.c_str(), "video/", 6) == 0) {
            res = SetupVideoStream(mime.c_str(), stream);
            m_bHasVideo = m_bHasVideo || QZ_SUCCEEDED(res);
        }
        // A stream that cannot be encoded is no error for the others. Its type flags are cleared
        // so that timing and logging do not treat it as audio or video.
        stream.bPassThrough = QZ_FAILED(res);
        if (stream.bPassThrough) {
            stream.bIsAudio = false;
            stream.bIsVideo = false;
        }
        bAllPass = bAllPass && stream.bPassThrough;
    }
    m_bAllPassThrough = bAllPass;
    m_inputURL = TextOption("EncodeFromURL");
    // A source URL overrides the classification: both flags are set, so incoming packets are
    // refused and the library's own reading supplies the data.
    if (!m_inputURL.empty()) {
        m_bEncodeFromURL = true;
        m_bAllPassThrough = true;
    }
    if (!m_pProxy)
        return QZR_UNEXPECTED;
    m_pProxy->SetStreamCount(m_ulStreamCount);

    QZRESULT res = QZR_OK;
    // The real file header goes out only when nothing is encoded, and before any stream header.
    if (m_bAllPassThrough && !m_bEncodeFromURL) {
        m_pProxy->OnFileHeader(m_pFileHeader ? QZR_OK : QZR_FAIL, m_pFileHeader);
    } else {
        res = CreateJob();
        if (QZ_SUCCEEDED(res))
            res = CreateInput();
        if (QZ_FAILED(res))
            return res;
    }
    // A file the library cannot read fails the set-up.
    if (m_bEncodeFromURL)
        res = SetupDirectInput();
    for (uint32_t i = 0; i < m_ulStreamCount && QZ_SUCCEEDED(res); ++i) {
        CStreamState& stream = m_pStreams[i];
        m_pProxy->SetDuration(i, stream.ulDuration);
        if (stream.bPassThrough) {
            if (!m_bEncodeFromURL) {
                // If some streams are encoded, the proxy has had no file header yet and gets a
                // failed one first. If all pass through, it already holds the real one and this
                // call has no effect.
                EnsureProxyFileHeader();
                m_pProxy->OnStreamHeader(QZR_OK, stream.pHeader);
            }
        } else if (stream.bIsAudio) {
            res = SetupAudioPin(stream.ulSamplesPerSecond, stream.ulSampleFormat, stream.ulChannelFormat,
                                stream.ulDuration, stream.pInputPin);
        } else if (stream.bIsVideo) {
            res = SetupVideoPin(stream.ulFrameWidth, stream.ulFrameHeight, stream.ulFrameRateValue,
                                stream.ulColorFormat, stream.ulDuration, stream.pInputPin);
        }
    }
    if (QZ_FAILED(res) || (m_bAllPassThrough && !m_bEncodeFromURL))
        return res;
    // Each step runs only if the one before it succeeded, and encoding starts last, once output,
    // profile and audience are in place. A failure returns to OnStreamHeader, which falls back to
    // pass-through.
    res = SetupPreFilter();
    if (QZ_SUCCEEDED(res))
        res = SetupDestination();
    if (QZ_SUCCEEDED(res))
        res = SetupMediaProfile();
    if (QZ_SUCCEEDED(res))
        res = SetupAudience();
    if (QZ_SUCCEEDED(res))
        res = StartEncode();
    return res;
}

QZRESULT CEncoderSourceHandler::GetSampleStartEndTimes(IQZPacket* pPacket, int64_t& llStart, int64_t& llEnd)
{
    if (!pPacket || !m_pStreams || pPacket->GetStreamNumber() >= m_ulStreamCount)
        return QZR_FAIL;
    CStreamState& stream = m_pStreams[pPacket->GetStreamNumber()];
    if (stream.bIsAudio) {
        // Audio ignores the packet's own time: each sample starts where the previous one ended. At
        // 176400 bytes per second, two packets of 100000 bytes get 0 to 566 ms and 566 to 1133 ms.
        llStart = CurrentEndTime(stream);
        IQZBuffer* pBuffer = pPacket->GetBuffer();
        const uint32_t ulSize = pBuffer ? pBuffer->GetSize() : 0;
        if (pBuffer)
            pBuffer->Release();
        stream.ulRemainderBytes += ulSize;
        // Moves full seconds out of the byte count, so the remainder stays below one second of
        // data. A rate of zero skips the loop, which otherwise would not end.
        while (stream.ulBytesPerSecond != 0 && stream.ulRemainderBytes >= stream.ulBytesPerSecond) {
            ++stream.ulWholeSeconds;
            stream.ulRemainderBytes -= stream.ulBytesPerSecond;
        }
        llEnd = CurrentEndTime(stream);
        return QZR_OK;
    }
    if (stream.bIsVideo) {
        llStart = pPacket->GetTime();
        llEnd = llStart + 1;
        stream.ulLastVideoTime = pPacket->GetTime();
        return QZR_OK;
    }
    return QZR_FAIL;
}

int64_t CEncoderSourceHandler::CurrentEndTime(CStreamState& stream)
{
    if (stream.bIsVideo)
        return int64_t{stream.ulLastVideoTime} + 1;
    const uint64_t b = stream.ulBytesPerSecond;
    const uint64_t r = stream.ulRemainderBytes;
    if (b == 0)
        return int64_t{stream.ulWholeSeconds} * 1000;
    // Computed in 64 bits, since the products with 1000 can exceed 32. Two whole seconds plus
    // 88200 bytes at 176400 bytes per second give 2000 + 500 = 2500 ms. Rounding does not build
    // up, because the byte count itself is kept.
    return static_cast<int64_t>((stream.ulWholeSeconds + r / b) * 1000 + (r % b) * 1000 / b);
}

QZRESULT CEncoderSourceHandler::PacketToMediaSample(IQZPacket* pPacket, IQZTMediaSample*& pSample)
{
    pSample = nullptr;
    // Lost packets are turned away before the timing step, so they do not advance the audio clock.
    if (!pPacket || !m_pSampleProvider || pPacket->IsLost())
        return QZR_UNEXPECTED;
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    if (!pBuffer)
        return QZR_UNEXPECTED;
    const uint32_t ulSize = pBuffer->GetSize();
    QZRESULT res = m_pSampleProvider->GetSample(ulSize, pSample);
    if (QZ_SUCCEEDED(res) && (!pSample || !pSample->GetWritableData()))
        res = QZR_FAIL;
    int64_t llStart = 0;
    int64_t llEnd = 0;
    if (QZ_SUCCEEDED(res)) {
        if (ulSize)
            memcpy(pSample->GetWritableData(), pBuffer->GetBuffer(), ulSize);
        // Called only once a writable sample exists, because for audio it advances the stream's
        // position; a failed allocation leaves the clock as it was.
        res = GetSampleStartEndTimes(pPacket, llStart, llEnd);
    }
    if (QZ_SUCCEEDED(res))
        res = pSample->SetTimes(llStart, llEnd);
    pBuffer->Release();
    if (QZ_FAILED(res))
        QZReleaseAndNull(pSample);
    return res;
}

QZRESULT CEncoderSourceHandler::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    if (m_bPacketLogging && pPacket) {
        const uint16_t unStream = pPacket->GetStreamNumber();
        const CStreamState* pStream = m_pStreams && unStream < m_ulStreamCount ? &m_pStreams[unStream] : nullptr;
        const char* pszKind = pStream && pStream->bIsAudio ? "Audio" : pStream && pStream->bIsVideo ? "Video" : "Unknown";
        QZLogPacket(QZLOG_LEVEL2, kEncoderCategory, (std::string(pszKind) + " packet IN").c_str(), pPacket);
    }
    // With a source URL the library reads its own input, so packets arriving here have no place to
    // go.
    if (m_bEncodeFromURL)
        return QZR_UNEXPECTED;
    // A failed status or a null packet goes to the proxy even when its stream is being encoded,
    // since there is no data to make a sample from.
    if (m_bAllPassThrough || QZ_FAILED(status) || !pPacket)
        return m_pProxy ? m_pProxy->OnPacket(status, pPacket) : QZR_UNEXPECTED;
    if (!m_pStreams || pPacket->GetStreamNumber() >= m_ulStreamCount)
        return QZR_UNEXPECTED;
    CStreamState& stream = m_pStreams[pPacket->GetStreamNumber()];
    if (stream.bPassThrough)
        return m_pProxy ? m_pProxy->OnPacket(status, pPacket) : QZR_UNEXPECTED;
    if (!stream.pInputPin || !m_bEncodingStarted)
        return QZR_UNEXPECTED;
    IQZTMediaSample* pSample = nullptr;
    QZRESULT res = PacketToMediaSample(pPacket, pSample);
    if (QZ_FAILED(res))
        return res;
    res = stream.pInputPin->SubmitSample(pSample);
    pSample->Release();
    return res;
}

// For an encoded stream the end is signalled by an empty sample submitted to the pin; the status
// is not used on that path.
QZRESULT CEncoderSourceHandler::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    ENCODER_LOG("CEncoderSourceHandler::OnStreamDone(status=0x%08x,unStreamNumber=%u)", static_cast<unsigned>(status),
                static_cast<unsigned>(unStreamNumber));
    if (m_bAllPassThrough) {
        if (m_bEncodeFromURL)
            return QZR_UNEXPECTED;
        return m_pProxy ? m_pProxy->OnStreamDone(status, unStreamNumber) : QZR_UNEXPECTED;
    }
    if (!m_pStreams || unStreamNumber >= m_ulStreamCount)
        return QZR_UNEXPECTED;
    CStreamState& stream = m_pStreams[unStreamNumber];
    if (stream.bPassThrough)
        return m_pProxy ? m_pProxy->OnStreamDone(status, unStreamNumber) : QZR_UNEXPECTED;
    if (!m_pSampleProvider || !stream.pInputPin)
        return QZR_UNEXPECTED;
    IQZTMediaSample* pSample = nullptr;
    QZRESULT res = m_pSampleProvider->GetSample(0, pSample);
    if (QZ_SUCCEEDED(res) && !pSample)
        res = QZR_FAIL;
    if (QZ_FAILED(res))
        return res;
    // Start and end are both the stream's current end. After a last video packet at 4000 ms this
    // is 4001, the end that packet was given.
    const int64_t llTime = CurrentEndTime(stream);
    pSample->SetFlags(4);
    pSample->SetTimes(llTime, llTime);
    res = stream.pInputPin->SubmitSample(pSample);
    pSample->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::OnTermination(QZRESULT status)
{
    ENCODER_LOG("CEncoderSourceHandler::OnTermination(status=0x%08x)", static_cast<unsigned>(status));
    // The termination reaching the next stage may close and release this handler.
    IQZSourceHandler* pSelf = this;
    pSelf->AddRef();
    const QZRESULT res = Terminate(status);
    pSelf->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::Terminate(QZRESULT status)
{
    QZRESULT res = QZR_OK;
    if (m_bAllPassThrough) {
        // The proxy must stay open here, because the library is still delivering output through
        // it. A later Close comes back with QZR_CLOSED and does the full shutdown.
        if (status == QZR_OK && m_bEncodeFromURL)
            return QZR_OK;  // the library ends its own output
        if (m_pProxy)
            res = m_pProxy->OnTermination(status);
    }
    // Anything but QZR_OK cancels, including the QZR_CLOSED that Close passes. The cancel comes
    // before the wait below, so the wait is for a job already told to stop.
    const bool bCancel = status != QZR_OK;
    if (bCancel && m_pJob && m_bEncodingStarted)
        m_pJob->CancelEncode();
    // The library reports the end on its own thread: block until it does, without spinning.
    if (!m_bAllPassThrough && m_bEncodingStarted && m_pEventSink && m_pEventSink->Started())
        m_pEventSink->WaitUntilFinished();
    if (bCancel)
        m_bEncodingStarted = false;
    // The member is cleared before the proxy is closed, so a call coming back in during Close
    // finds no proxy and does not close it twice.
    CEncoderSrcInputProxy* pProxy = m_pProxy;
    m_pProxy = nullptr;
    if (!pProxy)
        return res;
    res = pProxy->Close();
    pProxy->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::Close()
{
    ENCODER_LOG("CEncoderSourceHandler::Close()");
    IQZSourceHandler* pSelf = this;
    // In the destructor the count is already zero, and an AddRef and Release pair would bring it
    // to zero a second time. The extra reference is therefore taken only while others exist.
    const bool bAlive = m_lRefCount.load() > 0;
    if (bAlive)
        pSelf->AddRef();
    // Has to run before the releases below, as it still uses the job and the event sink to cancel
    // and wait.
    const QZRESULT res = Terminate(QZR_CLOSED);
    QZReleaseAndNull(m_pOptions);
    QZReleaseAndNull(m_pFileHeader);
    FreeStreams();
    QZReleaseAndNull(m_pJob);
    QZReleaseAndNull(m_pEventSink);
    QZReleaseAndNull(m_pObjectFactory);
    QZReleaseAndNull(m_pSampleProvider);
    m_bAllPassThrough = false;
    m_bHasAudio = false;
    m_bHasVideo = false;
    m_ulHeadersReceived = 0;
    if (bAlive)
        pSelf->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::ReceiveMsg(const char*, EQZTLogCode, uint32_t, const char*, int32_t, uint32_t,
                                           const char* pszMessage, const char*)
{
    if (!pszMessage)
        return QZR_OK;
    std::string text = "BrennicSDK: ";
    // Line breaks are removed so that each library message takes one line in the log.
    for (const char* p = pszMessage; *p; ++p) {
        if (*p != '\n' && *p != '\r')
            text += *p;
    }
    // Messages about the audio queue size are dropped; the rest are logged through "%s", so a
    // percent sign in the text is not read as a format.
    if (text.find("Audio pin current queue size") == std::string::npos) {
        QZLog_Set_FileAndLine("cencsrchdlr", __LINE__);
        QZLog1(kEncoderCategory, "%s", text.c_str());
    }
    return QZR_OK;
}
