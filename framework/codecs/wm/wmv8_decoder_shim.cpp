/*
 * Drives a decoder kit that pulls its input through a callback and turns its pictures into frame
 * records for a data callback. Init validates the format, opens the kit and fixes the picture
 * size; SetDataCallback then asks the output allocator for buffers of that size, so it has to come
 * after Init. Input parks the record's bytes as pending data, lets the kit fetch them through
 * WMV8_WMVDecCBGetData while it decodes, and sends out each picture with SendOutputFrame. The
 * pending pointer is borrowed and is set only while Init or Input runs.
 */
#include "framework/codecs/wm/wmv8_decoder_shim.h"

#include <cstring>

#include "framework/codecs/wm/asf_type_specific_data.h"
#include "framework/runtime/qz_log.h"

namespace {

const char* const kLogSource = "wmv8_decoder_shim";

// Keeps the low 32 bits of a pointer, enough for the log's 0x%08x fields; the result cannot be
// turned back into a pointer on a 64-bit build.
uint32_t Word(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

void SetLogLine(int32_t lLine) { QZLog_Set_FileAndLine(kLogSource, lLine); }

}  // namespace

const char* WMV8StatusName(tWMVDecodeStatus status)
{
    // The status value is the index, so the names have to stay in the numeric order of the enum.
    // There are 12 names, so values 0 to 11 have one and others, negative ones included, get the
    // fallback text.
    static const char* const kNames[] = {"WMV_Succeeded",          "WMV_Failed",
                                         "WMV_BadMemory",          "WMV_NoKeyFrameDecoded",
                                         "WMV_CorruptedBits",      "WMV_UnSupportedOutputPixelFormat",
                                         "WMV_UnSupportedCompressedFormat", "WMV_InValidArguments",
                                         "WMV_BadSource",          "WMV_NoMoreOutput",
                                         "WMV_EndOfFrame",         "WMV_BrokenFrame"};
    if (status < 0 || status >= int32_t(sizeof kNames / sizeof kNames[0]))
        return "Unknown tWMVDecodeStatus";
    return kNames[status];
}

QZRESULT QZCreateWMVDecoderShim(CQZWMV8DecoderShimBase** ppShim)
{
    if (!ppShim)
        return QZR_FAIL;
    *ppShim = new CQZWMV8DecoderShim;
    return QZR_OK;
}

// Init passes the shim's own pointer to the kit as user data, and it comes back here as pUserData.
// Success is reported as WMV_EndOfFrame, not WMV_Succeeded, since the whole input is handed over
// in one piece.
tWMVDecodeStatus WMV8_WMVDecCBGetData(void* pUserData, uint32_t, uint8_t** ppData, uint32_t, uint32_t* pulLength,
                                      int32_t* plFlag)
{
    auto* shim = static_cast<CQZWMV8DecoderShim*>(pUserData);
    if (!shim || !ppData || !pulLength)
        return WMV_Failed;
    const tWMVDecodeStatus status = shim->GetPendingData(ppData, pulLength);
    if (status == WMV_EndOfFrame && plFlag)
        *plFlag = 0;
    return status;
}

CQZWMV8DecoderShim::~CQZWMV8DecoderShim() { Close(); }

// The pending data is not consumed: a second call during the same Init or Input gets the same
// bytes again. With nothing pending the out-parameters stay untouched.
tWMVDecodeStatus CQZWMV8DecoderShim::GetPendingData(uint8_t** ppData, uint32_t* pulLength)
{
    if (!m_pPendingData || !m_ulPendingLength)
        return WMV_Failed;
    *ppData = const_cast<uint8_t*>(m_pPendingData);
    *pulLength = m_ulPendingLength;
    return WMV_EndOfFrame;
}

QZRESULT CQZWMV8DecoderShim::Init(QZCODEC_INIT* pInit)
{
    if (!pInit)
        return QZR_FAIL;
    // The new reference is taken before the old one is released, so passing the object already
    // held cannot destroy it in between. The context below follows the same order.
    if (pInit->inputAllocator)
        pInit->inputAllocator->AddRef();
    if (m_pInputAllocator)
        m_pInputAllocator->Release();
    m_pInputAllocator = pInit->inputAllocator;
    if (pInit->context)
        pInit->context->AddRef();
    if (m_pContext)
        m_pContext->Release();
    m_pContext = pInit->context;
    QZEnableLogging(m_pContext);
    SetLogLine(173);
    QZLog2(kWMV8LogCategory, "Init(0x%08x)", Word(pInit));

    const QZ_MOF* input = pInit->inputFormat;
    // The length is tested against sizeof(QZ_MOF) before the type-specific data is located, which
    // keeps the subtraction below from wrapping around. The input length counts the header and the
    // data behind it.
    if (!input || input->length < sizeof(QZ_MOF) || input->tag != kQZTagNTVE || input->subTag != kQZTagWMV8)
        return QZR_FAIL;
    const auto* typeSpecific = reinterpret_cast<const uint8_t*>(input) + sizeof(QZ_MOF);
    const uint32_t typeSpecificLength = input->length - uint32_t(sizeof(QZ_MOF));
    QZ_ASFVideoTypeSpecificData video{};
    QZRESULT res = ParseVideoTypeSpecificData(typeSpecific, typeSpecificLength, &video);
    if (QZ_FAILED(res))
        return res;
    // The kit writes whole pictures of this size into the output buffers: only sizes it can
    // hold are taken.
    const auto width = int32_t(video.ulBitmapWidth);
    const auto height = int32_t(video.ulBitmapHeight);
    // A 32-bit size with the top bit set turns negative in the cast and is caught by the test for
    // zero or less.
    if (width <= 0 || height <= 0 || uint32_t(width) > kWMV8MaxSide || uint32_t(height) > kWMV8MaxSide)
        return QZR_FAIL;
    // The sum is made in 64 bits so that it cannot wrap: an offset of 0xFFFFFFFF plus a length of
    // 2 would be 1 in 32 bits and would pass.
    if (uint64_t(video.ulCodecDataOffset) + video.ulCodecDataLength > typeSpecificLength)
        return QZR_FAIL;

    // The kit reads the codec data (the sequence header) through the callback while it opens.
    m_pPendingData = typeSpecific + video.ulCodecDataOffset;
    m_ulPendingLength = video.ulCodecDataLength;
    // A repeated Init closes the earlier decoder first, so its handle is not lost when the kit
    // writes a new one.
    if (m_hDecoder) {
        WMV8_WMVideoDecClose(m_hDecoder);
        m_hDecoder = nullptr;
    }
    tWMVDecodeStatus status =
        WMV8_WMVideoDecInit(&m_hDecoder, this, video.ulCompression, 0.0, 0.0, width, height, -1);
    SetLogLine(225);
    QZLog2(kWMV8LogCategory, "CQZWMV8DecoderShim::Init() eRet of WMVideoDecInit(): %s ", WMV8StatusName(status));
    // The separate sequence header call has to happen while the codec data is still pending, and
    // its status replaces that of the open, so a failure here fails Init as well.
    if (status == WMV_Succeeded && WMV8Kit().codecVersion(m_hDecoder) == 5) {
        status = WMV8_WMVideoDecDecodeSequenceHeader(m_hDecoder);
        SetLogLine(247);
        QZLog2(kWMV8LogCategory, "\tCalled WMVideoDecDecodeSequenceHeader(0x%08x) returned %s", Word(m_hDecoder),
               WMV8StatusName(status));
    }
    // The pending pointer refers to the caller's format block, which need not outlive this call,
    // so it is cleared before any of the returns below.
    m_pPendingData = nullptr;
    m_ulPendingLength = 0;
    if (status == WMV_UnSupportedCompressedFormat)
        return QZR_UNSUPPORTED_VIDEO;
    if (status != WMV_Succeeded)
        return QZR_FAIL;

    SetLogLine(257);
    QZLog2(kWMV8LogCategory, "Init() TranslateColor4CCWMToQz, retVal:%ul ", 0u);
    m_outputFormat = {};
    m_outputFormat.header = {sizeof(QZWMImageFormat), kQZTagIMGB, kWMFourCC_I420};
    m_outputFormat.width = uint16_t(width);
    m_outputFormat.height = uint16_t(height);
    m_outputFormat.bitCount = 12;
    // The frame size sets both the buffer request and the length of each record. A 160x120 picture
    // takes 28800 bytes: 19200 of luma and twice 4800 of chroma.
    m_ulFrameSize = uint32_t(WMV8I420Size(uint32_t(width), uint32_t(height)));
    return QZR_OK;
}

// Can run more than once, as the stream close entry calls it and the destructor calls it again;
// each pointer is nulled after its release, so the second run releases nothing.
QZRESULT CQZWMV8DecoderShim::Close()
{
    SetLogLine(292);
    QZLog2(kWMV8LogCategory, "Close()");
    // The kit goes first, because it was opened with this shim as its callback user data.
    if (m_hDecoder) {
        WMV8_WMVideoDecClose(m_hDecoder);
        m_hDecoder = nullptr;
    }
    m_outputFormat = {};
    if (m_pContext) {
        m_pContext->Release();
        m_pContext = nullptr;
    }
    if (m_pInputAllocator) {
        m_pInputAllocator->Release();
        m_pInputAllocator = nullptr;
    }
    if (m_pOutputAllocator) {
        m_pOutputAllocator->Release();
        m_pOutputAllocator = nullptr;
    }
    m_pCallback = nullptr;
    m_pPendingData = nullptr;
    m_ulPendingLength = 0;
    m_ulFrameSize = 0;
    m_ulGrantedSize = 0;
    return QZR_OK;
}

QZRESULT CQZWMV8DecoderShim::SetDataCallback(void* pUserData, IQZ20MemoryAllocator* pAllocator,
                                             QJDataCallback pCallback)
{
    SetLogLine(313);
    QZLog2(kWMV8LogCategory, "SetDataCallback(0x%08x,0x%08x,0x%08x)", Word(pUserData), Word(pAllocator),
           Word(reinterpret_cast<void*>(pCallback)));
    if (!pAllocator || !pCallback)
        return QZR_FAIL;
    m_pUserData = pUserData;
    pAllocator->AddRef();
    if (m_pOutputAllocator)
        m_pOutputAllocator->Release();
    m_pOutputAllocator = pAllocator;
    // The request uses the frame size found by Init and asks for a single buffer.
    allocatorProps request{m_ulFrameSize, 1};
    allocatorProps granted{};
    m_pOutputAllocator->SetProperties(&request, &granted);
    // The granted size starts at zero, so an allocator that grants nothing, or less than a
    // picture, makes SendOutputFrame refuse to produce frames.
    m_ulGrantedSize = granted.uBufferSize;
    m_pCallback = pCallback;
    return QZR_OK;
}

QZRESULT CQZWMV8DecoderShim::GetStreamHeaderSize(uint32_t* pulSize)
{
    if (pulSize)
        *pulSize = sizeof(QZWMImageFormat);
    SetLogLine(349);
    QZLog2(kWMV8LogCategory, "GetStreamHeaderSize(0x%08x) size=%lu", Word(pulSize),
           static_cast<unsigned long>(sizeof(QZWMImageFormat)));
    return pulSize ? QZR_OK : QZR_FAIL;
}

QZRESULT CQZWMV8DecoderShim::GetStreamHeader(QZ_MOF* pFormat)
{
    SetLogLine(357);
    QZLog2(kWMV8LogCategory, "GetStreamHeader(0x%08x)", Word(pFormat));
    if (!pFormat)
        return QZR_FAIL;
    // The full QZWMImageFormat is copied, not just the QZ_MOF part the parameter type names. The
    // caller must supply at least the number of bytes GetStreamHeaderSize reports.
    std::memcpy(pFormat, &m_outputFormat, sizeof m_outputFormat);
    return QZR_OK;
}

// Decodes one record and sends its pictures before returning. A decoding or output failure still
// yields QZR_OK, so one bad record does not end the stream; only a missing record, null data or
// zero length is refused.
QZRESULT CQZWMV8DecoderShim::Input(QZCODEC_DATA* pData)
{
    if (!pData || !pData->data || !pData->length)
        return QZR_FAIL;
    m_pPendingData = pData->data;
    m_ulPendingLength = pData->length;
    // A reset asked for through SetProperty is carried out here, ahead of the new data. Several
    // requests between two inputs lead to one reset.
    if (m_bResetPending) {
        SetLogLine(394);
        QZLog2(kWMV8LogCategory, "\tCalling WMVideoDecReset(0x%08x)", Word(m_hDecoder));
        WMV8_WMVideoDecReset(m_hDecoder);
        m_bResetPending = false;
    }
    uint16_t frames = 0;
    if (WMV8_WMVideoDecDecodeData(m_hDecoder, &frames, 0) == WMV_Succeeded) {
        // The pictures of one record share its timestamp. The first one that cannot be sent ends
        // the loop, so the rest of that record's pictures are not fetched.
        for (uint16_t i = 0; i < frames; ++i) {
            if (SendOutputFrame(pData->timestamp) != 0)
                break;
        }
    }
    // The input packet is given back only now, since the kit reads it through the callback during
    // decoding. Callers must not release an accepted packet themselves.
    if (m_pInputAllocator)
        m_pInputAllocator->ReleasePacketPtr(pData->data);
    m_pPendingData = nullptr;
    m_ulPendingLength = 0;
    return QZR_OK;
}

uint32_t CQZWMV8DecoderShim::SendOutputFrame(uint32_t ulTimestamp)
{
    // A buffer smaller than a whole picture is never handed to the kit.
    if (!m_pOutputAllocator || !m_hDecoder || !m_pCallback || m_ulGrantedSize < m_ulFrameSize)
        return 1;
    // From here on, each early return has to give this buffer back to the output allocator.
    uint8_t* buffer = m_pOutputAllocator->GetPacketBuffer(nullptr);
    if (!buffer)
        return 1;
    const tWMVDecodeStatus status = WMV8_WMVideoDecGetOutput(m_hDecoder, kWMFourCC_I420, 12, 0, 0, buffer);
    if (status != WMV_Succeeded) {
        m_pOutputAllocator->ReleasePacketPtr(buffer);
        return uint32_t(status);
    }
    // The image description needs a record with three segments; an ordinary frame uses one.
    const uint32_t segments = m_bSegmentInfoPending ? 3 : 1;
    QZCODEC_DATA* record = QZCodecDataAlloc(segments);
    if (!record) {
        m_pOutputAllocator->ReleasePacketPtr(buffer);
        return 2;
    }
    record->length = m_ulFrameSize;
    record->data = buffer;
    record->timestamp = ulTimestamp;
    record->sequence = m_unFrameCounter;
    record->lastPacket = 0;
    record->segmentCount = segments;
    record->segments[0] = {1, 0};
    if (m_bSegmentInfoPending) {
        record->flags = kQZFrameDescribesImage;
        *FrameImageInfo(record) = {m_outputFormat.height, m_outputFormat.width, m_outputFormat.bitCount,
                                   m_outputFormat.header.subTag};
        // The request is cleared only once a record carries the description. If fetching the
        // picture or allocating the record fails, the next frame that succeeds describes the image
        // instead.
        m_bSegmentInfoPending = false;
    }
    // Only frames that reach the callback are counted, so dropped pictures leave no gap. The
    // 16-bit counter goes from 65535 back to 0.
    ++m_unFrameCounter;
    // The receiver keeps its own use of the buffer; this one goes when the call returns.
    m_pOutputAllocator->AddRefPacketPtr(buffer);
    m_pCallback(m_pUserData, this, record);
    m_pOutputAllocator->ReleasePacketPtr(buffer);
    // The record lives only for the duration of the callback, so a receiver has to copy the fields
    // it wants to keep.
    QZCodecDataFree(record);
    return 0;
}

QZRESULT CQZWMV8DecoderShim::GetProperty(uint32_t, void*) { return QZR_NOTIMPL; }

// Ids other than kWMPropResequence are accepted without effect, and the value pointer is not read.
// The count restarts at once, while the reset and the description wait for the next input and the
// next frame.
QZRESULT CQZWMV8DecoderShim::SetProperty(uint32_t ulId, void*)
{
    if (ulId == kWMPropResequence) {
        m_bSegmentInfoPending = true;
        m_bResetPending = true;
        m_unFrameCounter = 0;
    }
    return QZR_OK;
}
