/*
 * Drives a Windows Media video codec through the codec library. Init parses the stream's init
 * buffer and maps its FourCC to a codec tag, and Open then loads that codec and opens a stream on
 * it, so Init must succeed first. Decode feeds packets in; pictures come back through the static
 * OnNewImage callback, which passes them to the format object and saves the timing that the next
 * Decode reports to the codec. Close undoes everything and also runs at the start of Init and in
 * the destructor.
 */
#include "framework/renderers/wm/wm_video_decoder.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/codecs/wm/wm_codec_records.h"
#include "framework/renderers/wm/wm_video_format.h"
#include "framework/renderers/wm/wm_video_renderer.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_preferences_interface.h"

namespace {

// Packs the first character into the lowest byte, as a little-endian read of the same text gives:
// "WMV1" becomes 0x31564D57.
constexpr uint32_t LEFourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// The init buffer has an 11-byte head: width at 0, height at 4, a byte that is not read here, and
// a 16-bit length at 9. The 40 bytes of bitmap header after it make the minimum of 51, and put the
// compression field at 11 + 16 = 27.
constexpr uint32_t kInitBufferHead = 11;
constexpr uint32_t kInitBufferMinimum = 51;
constexpr uint32_t kCompressionOffset = kInitBufferHead + 16;

uint32_t ReadLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Codec tags hold their first character in the highest byte, the reverse of LEFourCC, so the text
// is read from the top down.
std::string TagText(uint32_t ulTag)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char(ulTag >> (24 - 8 * i));
    return text;
}

}  // namespace

// Row order matters: Init takes the first row matching the FourCC, and Open tries later rows with
// the same FourCC if that codec fails. The zero row ends both searches and must stay last.
const QZWMFourCCRow CWMVideoDecoder::m_WM2QZFourCC[] = {
    {LEFourCC("WMV1"), kQZTagWMV8, "(wmv8) WM Video 7/8"},
    {LEFourCC("WMV2"), kQZTagWMV8, "(wmv8) WM Video 7/8"},
    {LEFourCC("WMV3"), kQZTagWMV9, "(wmv9) WM Video 9"},
    {LEFourCC("MSS1"), kQZTagWMV9, "(wmv9) WM Video Screen"},
    {LEFourCC("MSS2"), kQZTagWMV9, "(wmv9) WM Video Screen"},
    {LEFourCC("WMVA"), kQZTagWMV9, "(wmv9) WM Video Advanced Profile"},
    {LEFourCC("WVC1"), kQZTagWMV9, "(wmv9) WM VC-1"},
    {LEFourCC("MP42"), kQZTagWMV8, "(wmv8) Microsoft MPEG-4 Version 2"},
    {LEFourCC("MP43"), kQZTagWMV8, "(wmv8) Microsoft MPEG-4 Version 3"},
    {LEFourCC("MP4S"), kQZTagWMV8, "(wmv8) Microsoft ISO MPEG-4 Version 1.1"},
    {0, 0, ""},
};

CWMVideoDecoder::~CWMVideoDecoder() { Close(); }

CEWDynamicCodecLibrary* CWMVideoDecoder::CreateCodecLibrary()
{
    return new (std::nothrow) CEWDynamicCodecLibrary(m_pContext, 0);
}

QZRESULT CWMVideoDecoder::Init(IUnknown* pContext, CWMVideoRenderer* pRenderer, CWMVideoFormat* pFormat,
                               IQZBuffer* pInitData, IQZ20MemoryAllocator* pInputAllocator,
                               IQZ20MemoryAllocator* pOutputAllocator, int32_t, int32_t)
{
    if (!pContext || !pRenderer || !pFormat || !pInitData || !pInputAllocator || !pOutputAllocator)
        return QZR_FAIL;
    // Drops what an earlier Init took, so that the pointers below are not overwritten while still
    // holding references.
    Close();
    pContext->AddRef();
    m_pContext = pContext;
    // The renderer and the format are kept without a reference, unlike the other arguments, so
    // both must outlive their use here, including use from the codec's callbacks.
    m_pRenderer = pRenderer;
    m_pFormat = pFormat;
    pInitData->AddRef();
    m_pInitData = pInitData;
    pInputAllocator->AddRef();
    m_pInputAllocator = pInputAllocator;
    pOutputAllocator->AddRef();
    m_pOutputAllocator = pOutputAllocator;
    QZRESULT res = ParseInitBuffer();
    if (QZ_FAILED(res))
        return res;
    for (const QZWMFourCCRow* row = m_WM2QZFourCC; row->windowsFourCC; ++row) {
        if (row->windowsFourCC == m_ulCompression)
            return SetCodecTag(row->codecTag);
    }
    return QZR_NO_FILEFORMAT;
}

QZRESULT CWMVideoDecoder::SetCodecTag(uint32_t ulTag)
{
    // The decoder counts as initialised once the name buffer exists, and Open refuses to run
    // before that.
    m_ulCodecTag = ulTag;
    const QZRESULT res = CreateStringBufferCCF(m_pCodecName, TagText(ulTag).c_str(), m_pContext);
    m_bInitialised = QZ_SUCCEEDED(res);
    return res;
}

// Reads the fields byte by byte, since the bitmap header starts at the odd offset 11. The size
// check up front covers all the fixed offsets used below.
QZRESULT CWMVideoDecoder::ParseInitBuffer()
{
    if (!m_pInitData || !m_pInitData->GetBuffer() || m_pInitData->GetSize() < kInitBufferMinimum)
        return QZR_FAIL;
    uint8_t* data = m_pInitData->GetBuffer();
    const uint32_t length = m_pInitData->GetSize();
    m_ulEncodedWidth = ReadLE32(data);
    m_ulEncodedHeight = ReadLE32(data + 4);
    // The declared length must fit behind the head: a 51-byte buffer allows at most 40.
    if (ReadLE16(data + 9) > length - kInitBufferHead)
        return QZR_FAIL;
    const uint8_t* bitmap = data + kInitBufferHead;
    m_ulBitmapSize = ReadLE32(bitmap);
    m_ulWidth = ReadLE32(bitmap + 4);
    m_ulHeight = ReadLE32(bitmap + 8);
    m_unPlanes = ReadLE16(bitmap + 12);
    m_unBitCount = ReadLE16(bitmap + 14);
    m_ulCompression = ReadLE32(bitmap + 16);
    m_ulImageSize = ReadLE32(bitmap + 20);
    m_ulXPelsPerMeter = ReadLE32(bitmap + 24);
    m_ulYPelsPerMeter = ReadLE32(bitmap + 28);
    m_ulColorsUsed = ReadLE32(bitmap + 32);
    m_ulColorsImportant = ReadLE32(bitmap + 36);
    // DIV2 streams are Microsoft MPEG-4 version 2; the decoder's own copy of the data says so.
    if (m_ulCompression == LEFourCC("DIV2")) {
        m_ulCompression = LEFourCC("MP42");
        // Patching the held init buffer as well as the field matters because OpenStream copies
        // that buffer to the codec.
        std::memcpy(data + kCompressionOffset, "MP42", 4);
    }
    return QZR_OK;
}

QZRESULT CWMVideoDecoder::Open()
{
    if (!m_bInitialised)
        return QZR_FAIL;
    // Each pass first closes what the last one left half open, then tries the current tag. On
    // failure the search finds the row just tried, steps past it and looks for the next with the
    // same FourCC. With WMV3, which has one row, a failed first pass reaches the end row and
    // returns QZR_NO_FILEFORMAT.
    for (;;) {
        CloseCodec();
        QZRESULT res = OpenCodec(m_ulCodecTag);
        if (QZ_SUCCEEDED(res))
            res = OpenStream();
        if (QZ_SUCCEEDED(res))
            return res;
        // Another codec for the same FourCC, further down the table.
        const QZWMFourCCRow* row = m_WM2QZFourCC;
        while (row->windowsFourCC && !(row->windowsFourCC == m_ulCompression && row->codecTag == m_ulCodecTag))
            ++row;
        if (row->windowsFourCC)
            ++row;
        while (row->windowsFourCC && row->windowsFourCC != m_ulCompression)
            ++row;
        if (!row->windowsFourCC)
            return QZR_NO_FILEFORMAT;
        res = SetCodecTag(row->codecTag);
        if (QZ_FAILED(res))
            return res;
    }
}

QZRESULT CWMVideoDecoder::OpenCodec(uint32_t ulTag)
{
    m_pCodecLibrary = CreateCodecLibrary();
    if (!m_pCodecLibrary)
        return QZR_FAIL;
    QZRESULT res = m_pCodecLibrary->LoadCodecLib(ulTag, nullptr);
    if (QZ_SUCCEEDED(res))
        res = m_pCodecLibrary->QJCodec_Open(ulTag, &m_pCodec);
    if (QZ_FAILED(res)) {
        // Records the missing codec's name for an upgrade request. The library object stays in its
        // member for CloseCodec to delete.
        AddToAutoUpgradeCollection(TagText(ulTag).c_str(), m_pContext);
        return QZR_REQUEST_UPGRADE;
    }
    return res;
}

QZRESULT CWMVideoDecoder::OpenStream()
{
    if (!m_pFormat || !m_pInitData)
        return QZR_FAIL;
    const uint32_t initSize = m_pInitData->GetSize();
    // Leaves at least 57 zeroed bytes beyond the init data, room for the QZ_MOF placed in front:
    // 51 bytes give 111 / 4 * 4 = 108. Allocating as uint32_t keeps that header aligned.
    const size_t bufferSize = (size_t(initSize) + 60) / 4 * 4;
    auto* input = new (std::nothrow) uint32_t[bufferSize / 4]();
    if (!input)
        return QZR_OUTOFMEMORY;
    auto* inputFormat = reinterpret_cast<QZ_MOF*>(input);
    *inputFormat = {initSize + uint32_t(sizeof(QZ_MOF)), kQZTagNTVE, m_ulCodecTag};
    std::memcpy(reinterpret_cast<uint8_t*>(input) + sizeof(QZ_MOF), m_pInitData->GetBuffer(), initSize);
    QZWMImageFormat output{};
    output.header = {sizeof(QZWMImageFormat), kQZTagIMGB, kQZTagYUV2};
    m_ulRequestedSubFormat = kQZTagYUV2;
    QZCODEC_INIT init{inputFormat, &output.header, m_pInputAllocator, m_pContext};
    QZRESULT res = m_pCodecLibrary->QJCodec_StreamOpen(m_pCodec, &m_pStream, &init);
    // The input block is gone once the stream is open, whether or not opening worked, so the codec
    // cannot rely on this memory later.
    delete[] input;
    if (QZ_FAILED(res))
        return res;
    // The codec hands this pointer back as the first callback argument, which is how the static
    // OnNewImage finds its decoder.
    res = m_pCodecLibrary->QJStream_SetDataCallback(m_pStream, this, m_pOutputAllocator, &CWMVideoDecoder::OnNewImage);
    if (QZ_FAILED(res))
        return res;
    // The default of 4 stands when there are no preferences. A quality of 2 or more switches on
    // post filter, upsampling and B decoding together; 0 or 1 switches them off.
    uint16_t quality = 4;
    IQZPreferences* prefs = nullptr;
    if (QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&prefs))) && prefs) {
        ReadPrefUINT16(prefs, "Quality", quality);
        prefs->Release();
    }
    uint32_t highQuality = quality > 1 ? 1 : 0;
    m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropPostFilter, &highQuality);
    m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropUpsampling, &highQuality);
    m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropBDecoding, &highQuality);
    uint32_t one = 1;
    m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropAttachSize, &one);
    // The callback record is a member because its address goes to the codec, and a local would be
    // gone when this method returns.
    m_idle = {&CWMVideoDecoder::OnProcIdleRequest, this};
    m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropIdleCallback, &m_idle);
    return res;
}

void CWMVideoDecoder::CloseCodec()
{
    // The stream goes before its codec, and both before the library whose calls close them.
    // Nulling the pointers lets this run again, or after a partial open.
    if (m_pCodecLibrary) {
        if (m_pStream)
            m_pCodecLibrary->QJStream_Close(m_pStream);
        if (m_pCodec)
            m_pCodecLibrary->QJCodec_Close(m_pCodec);
    }
    m_pStream = nullptr;
    m_pCodec = nullptr;
    delete m_pCodecLibrary;
    m_pCodecLibrary = nullptr;
}

QZRESULT CWMVideoDecoder::Close()
{
    // The codec closes first, since it was given the context and both allocators released below.
    CloseCodec();
    // Looping over the addresses of the members lets each be nulled after its release, so a second
    // Close finds nothing to release.
    for (IUnknown** held : {&m_pContext, reinterpret_cast<IUnknown**>(&m_pInitData),
                            reinterpret_cast<IUnknown**>(&m_pCodecName)}) {
        if (*held)
            (*held)->Release();
        *held = nullptr;
    }
    for (IQZ20MemoryAllocator** held : {&m_pInputAllocator, &m_pOutputAllocator}) {
        if (*held)
            (*held)->Release();
        *held = nullptr;
    }
    delete[] m_pLastImageFormat;
    m_pLastImageFormat = nullptr;
    m_ulCodecTag = 0;
    m_ulRequestedSubFormat = 0;
    m_bInitialised = false;
    m_ulBitmapSize = m_ulWidth = m_ulHeight = m_ulCompression = m_ulImageSize = 0;
    m_unPlanes = m_unBitCount = 0;
    m_ulXPelsPerMeter = m_ulYPelsPerMeter = m_ulColorsUsed = m_ulColorsImportant = 0;
    return QZR_OK;
}

QZRESULT CWMVideoDecoder::Decode(CMediaPacket* pPacket, uint32_t)
{
    if (!m_pFormat || !m_pRenderer || !pPacket || !pPacket->data || !m_pCodecLibrary)
        return QZR_FAIL;
    uint32_t state[7] = {};
    m_pFormat->GetQueueState(state);
    // Slot 3 of the format's queue state is replaced by the timestamp of the last picture
    // delivered. Both timing properties are set before the input call, so the codec has them when
    // it takes this packet.
    state[3] = m_ulLastTimestamp;
    m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropQueueState, state);
    m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropTimeAhead, &m_lLastTimeAhead);
    // The packet's data must be a QZCODEC_DATA record, not bare payload bytes.
    auto* record = reinterpret_cast<QZCODEC_DATA*>(pPacket->data);
    const QZRESULT res = m_pCodecLibrary->QJStream_Input(m_pStream, nullptr, record);
    // The payload memory now belongs to the codec, which gives it back to the input allocator.
    record->data = nullptr;
    return res;
}

QZRESULT CWMVideoDecoder::GetImageInfo(QZ_MOF** ppFormat)
{
    if (!ppFormat || !m_pCodecLibrary)
        return QZR_FAIL;
    uint32_t size = 0;
    QZRESULT res = m_pCodecLibrary->QJStream_GetStreamHeaderSize(m_pStream, &size);
    if (QZ_FAILED(res))
        return res;
    // The size comes from the codec, so it is bounded on both sides before allocating; the
    // allocation then rounds up to whole words, 45 bytes to 48.
    if (size < sizeof(QZ_MOF) || size > 4096)
        return QZR_FAIL;
    auto* format = new (std::nothrow) uint8_t[(size + 3) / 4 * 4]();
    if (!format)
        return QZR_OUTOFMEMORY;
    res = m_pCodecLibrary->QJStream_GetStreamHeader(m_pStream, reinterpret_cast<QZ_MOF*>(format));
    if (QZ_FAILED(res)) {
        delete[] format;
        return res;
    }
    // The old format is freed after the new one has been read, so a failed call leaves it intact.
    // The caller gets a borrowed pointer, valid until the next successful call or Close.
    delete[] m_pLastImageFormat;
    m_pLastImageFormat = format;
    *ppFormat = reinterpret_cast<QZ_MOF*>(format);
    return res;
}

QZRESULT CWMVideoDecoder::GetProperty(uint32_t ulId, void* pValue)
{
    return m_pCodecLibrary ? m_pCodecLibrary->QJStream_GetProperty(m_pStream, ulId, pValue) : QZR_FAIL;
}

QZRESULT CWMVideoDecoder::SetSeek(uint32_t ulTime)
{
    return m_pCodecLibrary ? m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropResequenceOrSeek, &ulTime)
                           : QZR_FAIL;
}

// Uses the same property as SetSeek, where a null value in place of a time marks this request. It
// reports success even with no codec open.
QZRESULT CWMVideoDecoder::ProvideSegmentInfoOnNextDecodedFrame()
{
    if (m_pCodecLibrary)
        m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropResequenceOrSeek, nullptr);
    return QZR_OK;
}

QZRESULT CWMVideoDecoder::ProcessOutputFrames()
{
    uint32_t zero = 0;
    return m_pCodecLibrary ? m_pCodecLibrary->QJStream_SetProperty(m_pStream, kWMPropProcessOutput, &zero)
                           : QZR_FAIL;
}

QZRESULT CWMVideoDecoder::ReleaseBuffer(uint8_t* pFrame)
{
    if (!m_pCodecLibrary)
        return QZR_FAIL;
    // The release call takes a record, so the bare frame pointer is wrapped in one with a single
    // segment.
    QZCODEC_DATA record{};
    record.data = pFrame;
    record.segmentCount = 1;
    return m_pCodecLibrary->QJStream_ReleaseFrame(m_pStream, &record);
}

QZRESULT CWMVideoDecoder::GetAvgBitRate(uint32_t* pulBitRate)
{
    if (!m_bInitialised || !pulBitRate)
        return QZR_FAIL;
    *pulBitRate = m_ulAvgBitRate;
    return QZR_OK;
}

// Saves the picture's timestamp and how far ahead of time the renderer says it is, for the next
// Decode, then passes the record on. A null record leaves the saved timing alone but still reaches
// DecodeDone.
long CWMVideoDecoder::OnNewImage(void* pDecoder, void*, QZCODEC_DATA* pRecord)
{
    auto* decoder = static_cast<CWMVideoDecoder*>(pDecoder);
    if (!decoder || !decoder->m_pFormat)
        return QZR_FAIL;
    if (pRecord) {
        decoder->m_ulLastTimestamp = pRecord->timestamp;
        decoder->m_lLastTimeAhead = decoder->m_pRenderer ? decoder->m_pRenderer->TimeAhead(pRecord->timestamp) : 0;
    }
    return decoder->m_pFormat->DecodeDone(pRecord);
}

// The codec calls this through m_idle, and the work is left to the renderer's decoder thread,
// which is merely signalled here.
long CWMVideoDecoder::OnProcIdleRequest(void* pDecoder)
{
    auto* decoder = static_cast<CWMVideoDecoder*>(pDecoder);
    if (!decoder || !decoder->m_pRenderer)
        return 0;
    decoder->m_pRenderer->SignalDecoderThread();
    return QZR_OK;
}
