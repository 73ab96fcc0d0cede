// Turns the packets of a variable-bit-rate audio-family sub-stream into one packet per coded
// frame: a packet holds a table of frame sizes and the frames, or one piece of a frame too
// large for one packet. Every frame leaves stamped with its own time; gaps in the packet times
// can be filled with lost packets. Used by the Auvela renderer on the engine thread.
#pragma once

#include <cstdint>
#include <deque>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_packet.h"

class CVBRSimpleDepacketizer {
public:
    CVBRSimpleDepacketizer() = default;
    virtual ~CVBRSimpleDepacketizer();
    CVBRSimpleDepacketizer(const CVBRSimpleDepacketizer&) = delete;
    CVBRSimpleDepacketizer& operator=(const CVBRSimpleDepacketizer&) = delete;

    QZRESULT Init(IUnknown* pContext, double dFrameDuration, uint16_t unStreamNumber, uint16_t unRule,
                  bool bLossPackets);
    QZRESULT PutPacket(IQZPacket* pPacket);
    // The oldest packet made, with its reference; QZR_FAIL when there is none.
    QZRESULT GetPacket(IQZPacket*& pPacket);
    QZRESULT OnSeek();

    uint32_t ExpectedTime() const { return m_ulExpectedTime; }
    size_t HeldFragments() const { return m_fragments.size(); }

private:
    QZRESULT PutFragment(IQZPacket* pPacket, uint32_t ulTime);
    QZRESULT GenerateAndQueueLossPackets(uint32_t ulFrom, uint32_t ulTo);
    QZRESULT MakePacket(uint32_t ulTime, const uint8_t* pData, uint32_t ulLength, bool bLost, IQZPacket*& pPacket);
    void ReleaseFragments();

    IQZCommonClassFactory* m_pFactory = nullptr;
    std::deque<IQZPacket*> m_fragments;
    std::deque<IQZPacket*> m_output;
    double m_dFrameDuration = 0;
    uint16_t m_unStreamNumber = 0;
    uint16_t m_unRule = 0;
    uint32_t m_ulExpectedTime = 0;
    bool m_bAfterSeek = false;
    bool m_bLossPackets = true;
};
