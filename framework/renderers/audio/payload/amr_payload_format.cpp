/*
 * Implements two payload formats with different packet handling. CAMRPayloadFormat configures an
 * AMRDepack from the stream header and feeds it packets, and finished blocks come back through the
 * OnFrame callback. CQZAMRPayloadFormat holds one packet at a time and cuts it into frames as
 * CreateMediaPacket is called. Both convert packet times from milliseconds to the sampling clock,
 * so SetSamplingRate must come before the first packet.
 */
#include "framework/renderers/audio/payload/amr_payload_format.h"

#include <optional>
#include <string>

#include "framework/renderers/audio/payload/amr_mime_info.h"
#include "framework/runtime/buffer_text_view.h"

namespace {

using Coord = CQZTimestampConverterFXP;

} // namespace

QZRESULT CAMRPayloadFormat::Build(IMP4APayloadFormat*& pOut) { return BuildPayloadFormat<CAMRPayloadFormat>(pOut); }

QZRESULT CAMRPayloadFormat::QueryInterface(const GUID& iid, void** out)
{
    return PayloadFormatQueryInterface(this, iid, out);
}

QZRESULT CAMRPayloadFormat::Reset()
{
    m_depack.Reset();
    DropQueuedPackets();
    return QZR_OK;
}

QZRESULT CAMRPayloadFormat::SetStreamHeader(IQZValues* pHeader)
{
    // Every failure becomes one code here: a missing property, another MIME type, a refused Init
    // or a failed write of the preroll.
    return QZ_SUCCEEDED(ReadHeader(pHeader)) ? QZR_OK : QZR_UNEXPECTED;
}

QZRESULT CAMRPayloadFormat::ReadHeader(IQZValues* pHeader)
{
    const std::optional<std::string> mime = CStringPropertyText(pHeader, "MimeType");
    // PayloadParameters must be present, but its text is not used here; the settings come from the
    // FMTP numbers below.
    if (!mime || !CStringPropertyText(pHeader, "PayloadParameters"))
        return QZR_FAIL;
    uint32_t flavor = AMR_NARROW_BAND;
    if (CAMRMimeInfo::IsWideBandAMR(mime->c_str()))
        flavor = AMR_WIDE_BAND;
    else if (!CAMRMimeInfo::IsNarrowBandAMR(mime->c_str()))
        return QZR_FAIL;
    const uint32_t maxPtime = PayloadHeaderNumber(pHeader, "FMTPmaxptime");
    const uint32_t interleaving = PayloadHeaderNumber(pHeader, "FMTPinterleaving");
    const uint32_t ptime = PayloadHeaderNumber(pHeader, "FMTPptime");
    uint32_t channels = PayloadHeaderNumber(pHeader, "FMTPchannels");
    if (channels == 0)
        channels = 1;
    // The this pointer is cast to the base class before it becomes void*, because a void pointer
    // may be turned back just into the type it came from.
    if (!m_depack.Init(flavor, PayloadHeaderNumber(pHeader, "FMTPoctet-align") == 1,
                       PayloadHeaderNumber(pHeader, "FMTPmode-set"), PayloadHeaderNumber(pHeader, "FMTPmode-change-period"),
                       PayloadHeaderNumber(pHeader, "FMTPmode-change-neighbor"), maxPtime,
                       PayloadHeaderNumber(pHeader, "FMTPcrc") == 1,
                       PayloadHeaderNumber(pHeader, "FMTProbust-sorting") == 1, interleaving, ptime, channels, &CFrameQueuePayloadFormat::OnFrame,
                       static_cast<CFrameQueuePayloadFormat*>(this)))
        return QZR_FAIL;
    // Milliseconds, the first setting present deciding: interleaving 4 gives 4 * 20 = 80, maxptime
    // 200 gives 400, ptime 60 gives 120, and none gives 100.
    const uint32_t preroll = interleaving ? interleaving * CAMRFrameInfo::zm_frameDuration
                             : maxPtime   ? maxPtime * 2
                             : ptime      ? ptime * 2
                                          : 100;
    return pHeader->SetPropertyULONG32("Preroll", preroll);
}

QZRESULT CAMRPayloadFormat::SetPacket(IQZPacket* pPacket)
{
    if (!pPacket)
        return QZR_POINTER;
    if (pPacket->IsLost()) {
        m_depack.OnLoss(1);
        return QZR_OK;
    }
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (!buffer)
        return QZR_UNEXPECTED;
    const uint32_t time = m_converter.timeConvert(pPacket->GetTime(), Coord::FIRST, Coord::SECOND);
    const bool taken = m_depack.OnPacket(time, buffer->GetBuffer(), buffer->GetSize());
    // The payload must stay valid during OnPacket. Afterwards it is no longer needed, since the
    // depacketizer has copied the frames into its own blocks.
    buffer->Release();
    return taken ? QZR_OK : QZR_UNEXPECTED;
}

QZRESULT CAMRPayloadFormat::Flush()
{
    m_depack.Flush();
    return QZR_OK;
}

QZRESULT CAMRPayloadFormat::SetSamplingRate(uint32_t ulRate)
{
    m_ulTimeBase = ulRate;
    m_converter.ReInit(Coord::CT_MILLISECONDS, ulRate, 0);
    // The converter and the frame duration must follow the same rate: 16000 makes a 20 ms frame
    // 320 units long.
    m_depack.SetTSSampleRate(ulRate);
    return QZR_OK;
}

QZRESULT CQZAMRPayloadFormat::Build(IMP4APayloadFormat*& pOut) { return BuildPayloadFormat<CQZAMRPayloadFormat>(pOut); }

CQZAMRPayloadFormat::~CQZAMRPayloadFormat() { ReleaseHeld(); }

QZRESULT CQZAMRPayloadFormat::QueryInterface(const GUID& iid, void** out)
{
    return PayloadFormatQueryInterface(this, iid, out);
}

// Can be called repeatedly, because the pointers are cleared. The running time is left alone so
// that it carries on into the next packet.
void CQZAMRPayloadFormat::ReleaseHeld()
{
    if (m_pHeldBuffer)
        m_pHeldBuffer->Release();
    if (m_pHeld)
        m_pHeld->Release();
    m_pHeldBuffer = nullptr;
    m_pHeld = nullptr;
    m_bStarted = false;
    m_ulReadPos = m_ulBytesLeft = 0;
}

QZRESULT CQZAMRPayloadFormat::Init(IUnknown*, int packetizeMode)
{
    if (packetizeMode)
        return QZR_UNEXPECTED;
    return Reset();
}

QZRESULT CQZAMRPayloadFormat::Reset()
{
    ReleaseHeld();
    m_bReAnchor = true;
    m_bFollowsLoss = false;
    return QZR_OK;
}

QZRESULT CQZAMRPayloadFormat::SetStreamHeader(IQZValues* pHeader)
{
    const std::optional<std::string> mime = CStringPropertyText(pHeader, "MimeType");
    if (!mime)
        return QZR_UNEXPECTED;
    if (CAMRMimeInfo::IsQZAMR(mime->c_str()))
        m_ulFlavor = AMR_NARROW_BAND;
    else if (CAMRMimeInfo::IsQZWideBandAMR(mime->c_str()))
        m_ulFlavor = AMR_WIDE_BAND;
    else
        return QZR_UNEXPECTED;
    return QZR_OK;
}

QZRESULT CQZAMRPayloadFormat::SetPacket(IQZPacket* pPacket)
{
    if (!pPacket)
        return QZR_POINTER;
    // The held packet must be drained through CreateMediaPacket before the next call, even one
    // that reports a loss.
    if (m_pHeld)
        return QZR_UNEXPECTED;
    if (pPacket->IsLost()) {
        m_bReAnchor = true;
        m_bFollowsLoss = true;
        return QZR_OK;
    }
    // The packet's own time counts just for the first packet after a reset or a loss; otherwise
    // time advances by the AU duration per frame.
    if (m_bReAnchor) {
        m_ulRunningTime = m_converter.timeConvert(pPacket->GetTime(), Coord::FIRST, Coord::SECOND);
        m_bReAnchor = false;
    }
    pPacket->AddRef();
    m_pHeld = pPacket;
    m_bStarted = false;
    return QZR_OK;
}

QZRESULT CQZAMRPayloadFormat::CreateMediaPacket(CMediaPacket*& pOut)
{
    pOut = nullptr;
    if (!m_pHeld)
        return QZR_NO_DATA;
    if (!m_bStarted) {
        m_bStarted = true;
        m_pHeldBuffer = m_pHeld->GetBuffer();
        m_ulReadPos = 0;
        // A packet without a buffer is treated like an empty one: it is released and reported as
        // no data.
        m_ulBytesLeft = m_pHeldBuffer ? m_pHeldBuffer->GetSize() : 0;
    }
    if (m_ulBytesLeft == 0) {
        ReleaseHeld();
        return QZR_NO_DATA;
    }
    uint8_t* data = m_pHeldBuffer->GetBuffer() + m_ulReadPos;
    // The frame's header byte gives its length: 0x3C holds type 7, which is 32 bytes in narrow
    // band. The size is at least 1, so the loop over a packet moves forward.
    const uint32_t size = CAMRFrameInfo::StorageFrameSize(m_ulFlavor, (data[0] >> 3) & 15);
    // A frame that is cut short drops the rest of the packet, so the next SetPacket is accepted.
    if (m_ulBytesLeft < size) {
        ReleaseHeld();
        return QZR_FAIL;
    }
    auto* packet = new (std::nothrow) CMediaPacket;
    // The read position has not moved yet, so a later call can try the same frame again.
    if (!packet)
        return QZR_OUTOFMEMORY;
    // The frame is not copied: the media packet points into the held buffer, and must be set up
    // before ReleaseHeld drops this object's reference.
    packet->SetBuffer(m_pHeldBuffer, data, m_pHeldBuffer->GetSize(), size, MDPCKT_USES_IQZBUFFER_FLAG);
    packet->time = m_ulRunningTime;
    if (m_bFollowsLoss)
        packet->flags |= MP4A_FOLLOWS_LOSS;
    m_bFollowsLoss = false;
    m_ulReadPos += size;
    m_ulBytesLeft -= size;
    m_ulRunningTime += m_ulAUDuration;
    // Releasing with the last frame lets the caller set the next packet without first asking for
    // one more frame.
    if (m_ulBytesLeft == 0)
        ReleaseHeld();
    pOut = packet;
    return QZR_OK;
}

QZRESULT CQZAMRPayloadFormat::SetSamplingRate(uint32_t ulRate)
{
    m_ulTimeBase = ulRate;
    m_converter.ReInit(Coord::CT_MILLISECONDS, ulRate, 0);
    return QZR_OK;
}

QZRESULT CQZAMRPayloadFormat::SetAUDuration(uint32_t ulDuration)
{
    m_ulAUDuration = ulDuration;
    return QZR_OK;
}

QZRESULT CQZAMRPayloadFormat::SetTimeAnchor(uint32_t ulMs)
{
    m_converter.setQZAnchor(ulMs);
    return QZR_OK;
}
