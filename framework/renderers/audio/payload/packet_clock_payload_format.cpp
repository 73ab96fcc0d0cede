/*
 * Holds the packets, stream header and class factory by reference count and turns packet times
 * into the format's time base. NoteFirstPacket must run before PacketTime, because it settles
 * whether times are RTP and sets up the converter. In that converter FIRST is the time base and
 * SECOND the packet clock. The destructor gives back whatever is still held.
 */
#include "framework/renderers/audio/payload/packet_clock_payload_format.h"

#include "framework/runtime/qz_guids.h"

namespace {

using Coord = CQZTimestampConverterFXP;

}  // namespace

uint32_t PayloadRescale(uint64_t ulValue, uint32_t ulTo, uint32_t ulFrom)
{
    if (ulFrom == 0)
        return uint32_t(ulValue);
    // Adding half of ulFrom rounds to the nearest tick: 5 ms into a 44100 clock is (220500 + 500)
    // / 1000 = 221. The product is formed in 64 bits, since it would soon overflow 32.
    return uint32_t((ulValue * ulTo + ulFrom / 2) / ulFrom);
}

CPacketClockPayloadFormat::~CPacketClockPayloadFormat()
{
    FreeHeldPackets();
    if (m_pHeader)
        m_pHeader->Release();
    if (m_pFactory)
        m_pFactory->Release();
}

QZRESULT CPacketClockPayloadFormat::QueryInterface(const GUID& iid, void** out)
{
    return PayloadFormatQueryInterface(this, iid, out);
}

QZRESULT CPacketClockPayloadFormat::Init(IUnknown* pContext, int packetizeMode)
{
    if (m_pFactory) {
        m_pFactory->Release();
        m_pFactory = nullptr;
    }
    m_bPacketizer = packetizeMode != 0;
    if (!pContext)
        return QZR_FAIL;
    return pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
}

QZRESULT CPacketClockPayloadFormat::GetStreamHeader(IQZValues*& pHeader)
{
    pHeader = m_pHeader;
    if (!pHeader)
        return QZR_FAIL;
    pHeader->AddRef();
    return QZR_OK;
}

QZRESULT CPacketClockPayloadFormat::SetTimeAnchor(uint32_t ulMs)
{
    m_converter.setAnchor(PayloadRescale(ulMs, m_ulTimeBase, 1000), PayloadRescale(ulMs, m_ulPacketClock, 1000));
    return QZR_OK;
}

QZRESULT CPacketClockPayloadFormat::KeepStreamHeader(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_FAIL;
    // The new reference is taken before the old one goes, so passing the header already held
    // cannot destroy it.
    pHeader->AddRef();
    if (m_pHeader)
        m_pHeader->Release();
    m_pHeader = pHeader;
    return QZR_OK;
}

void CPacketClockPayloadFormat::NoteFirstPacket(IQZPacket* pPacket)
{
    if (m_bFirstPacketSeen)
        return;
    m_bFirstPacketSeen = true;
    IQZRTPPacket* rtp = nullptr;
    m_bRTP = QZ_SUCCEEDED(pPacket->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&rtp))) && rtp;
    if (rtp)
        rtp->Release();
    if (!m_bRTP)
        m_ulPacketClock = 1000;
    else if (m_ulPacketClock == 0)
        m_ulPacketClock = m_ulTimeBase;
    const uint32_t base = m_ulTimeBase ? m_ulTimeBase : 1000;
    const uint32_t clock = m_ulPacketClock ? m_ulPacketClock : 1000;
    // The anchor is read before ReInit and set again afterwards, its packet-clock side worked out
    // anew because the clock may just have changed. With base 1000 and clock 8000, an anchor of
    // 500 pairs with 4000.
    const uint32_t first = m_converter.Get(Coord::FIRST).m_ulAnchor;
    m_converter.ReInit(Coord::CT_EXPLICIT, base, clock);
    m_converter.setAnchor(first, PayloadRescale(first, clock, base));
}

uint32_t CPacketClockPayloadFormat::PacketTime(IQZPacket* pPacket)
{
    uint32_t time = pPacket->GetTime();
    if (m_bRTP) {
        IQZRTPPacket* rtp = nullptr;
        if (QZ_SUCCEEDED(pPacket->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&rtp))) && rtp) {
            time = rtp->GetRTPTime();
            rtp->Release();
        }
    }
    return m_converter.timeConvert(time, Coord::SECOND, Coord::FIRST);
}

void CPacketClockPayloadFormat::FreeHeldPackets()
{
    for (IQZPacket* packet : m_input)
        packet->Release();
    m_input.clear();
    for (CMediaPacket* packet : m_output)
        CMediaPacket::DeletePacket(packet);
    m_output.clear();
}
