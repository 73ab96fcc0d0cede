// What the MPEG-4 audio payload formats that hold the stream's packets share: the class factory,
// the stream header, the packets held and the media packets made, and the clock that turns the
// packets' times (RTP times, once the first packet is an RTP one) into the format's time base.
#pragma once

#include <cstdint>
#include <deque>

#include "framework/renderers/audio/payload/mp4a_payload_format.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/timestamp_converter_fxp.h"

// ulValue from the clock ulFrom into the clock ulTo, rounded; unchanged from a clock of 0.
uint32_t PayloadRescale(uint64_t ulValue, uint32_t ulTo, uint32_t ulFrom);

class CPacketClockPayloadFormat : public IMP4APayloadFormat {
public:
    CPacketClockPayloadFormat(const CPacketClockPayloadFormat&) = delete;
    CPacketClockPayloadFormat& operator=(const CPacketClockPayloadFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    // Takes the context's class factory.
    QZRESULT Init(IUnknown* pContext, int packetizeMode) override;
    QZRESULT GetStreamHeader(IQZValues*& pHeader) override;
    QZRESULT SetTimeAnchor(uint32_t ulMs) override;
    uint32_t GetTimeBase() override { return m_ulTimeBase; }

protected:
    CPacketClockPayloadFormat() = default;
    virtual ~CPacketClockPayloadFormat();

    // Keeps the header in place of the one before; QZR_FAIL without one.
    QZRESULT KeepStreamHeader(IQZValues* pHeader);
    // On the first packet: whether the stream is RTP, its clock, and the converter between the
    // packet clock and the time base (the anchor given before it stays). A clock of 0 cannot
    // scale anything: such times stay milliseconds.
    void NoteFirstPacket(IQZPacket* pPacket);
    // The packet's time in the time base.
    uint32_t PacketTime(IQZPacket* pPacket);
    // Releases the held packets and deletes the media packets not taken.
    void FreeHeldPackets();

    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZValues* m_pHeader = nullptr;
    bool m_bPacketizer = false;
    std::deque<IQZPacket*> m_input;
    std::deque<CMediaPacket*> m_output;
    bool m_bFlushed = false;
    bool m_bRTP = false;
    bool m_bFirstPacketSeen = false;
    uint32_t m_ulTimeBase = 1000;
    uint32_t m_ulPacketClock = 1000;
    CQZTimestampConverterFXP m_converter;
};
