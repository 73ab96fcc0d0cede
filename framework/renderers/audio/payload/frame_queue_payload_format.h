// What the payload formats whose depacketizer hands over whole frames share: the class factory
// they copy frames with, the queue of media packets waiting for the renderer, and the clock that
// turns the stream's times into the sampling clock.
#pragma once

#include <cstdint>
#include <deque>

#include "framework/renderers/audio/payload/mp4a_payload_format.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/timestamp_converter_fxp.h"

class CFrameQueuePayloadFormat : public IMP4APayloadFormat {
public:
    CFrameQueuePayloadFormat(const CFrameQueuePayloadFormat&) = delete;
    CFrameQueuePayloadFormat& operator=(const CFrameQueuePayloadFormat&) = delete;

    // Depacketizing only (no packetize mode); takes the context's class factory.
    QZRESULT Init(IUnknown* pContext, int packetizeMode) override;
    QZRESULT CreateMediaPacket(CMediaPacket*& pOut) override;
    QZRESULT SetAUDuration(uint32_t ulDuration) override;
    QZRESULT SetTimeAnchor(uint32_t ulMs) override;
    uint32_t GetTimeBase() override { return m_ulTimeBase; }

protected:
    explicit CFrameQueuePayloadFormat(uint32_t ulTimeBase) : m_ulTimeBase(ulTimeBase) {}
    virtual ~CFrameQueuePayloadFormat();
    // The depacketizer's frame callback; pUser is the format.
    static void OnFrame(void* pUser, uint32_t ulTime, const uint8_t* pFrame, uint32_t ulSize, bool bFollowsLoss);
    void DropQueuedPackets();

    IQZCommonClassFactory* m_pFactory = nullptr;
    uint32_t m_ulTimeBase;
    uint32_t m_ulAUDuration = 0;
    CQZTimestampConverterFXP m_converter;

private:
    std::deque<CMediaPacket*> m_queue;
};
