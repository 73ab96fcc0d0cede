// The QCELP depacketizer (RFC 2658): each payload's header byte gives the interleave length and
// index; its frames go into slots of the interleave group, which are delivered in slot order
// once the group is complete (at once without interleaving). Frames that did not arrive flag the
// frame after them as following a loss.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_packet.h"

class QcelpDepack {
public:
    static constexpr uint32_t kSlots = 60;
    static constexpr uint32_t kMaxFramesPerPayload = 10;
    using FrameCallback = void (*)(void* pUser, uint32_t ulTime, const uint8_t* pFrame, uint32_t ulSize,
                                   bool bFollowsLoss);

    QcelpDepack() = default;
    ~QcelpDepack();
    QcelpDepack(const QcelpDepack&) = delete;
    QcelpDepack& operator=(const QcelpDepack&) = delete;

    QZRESULT Init(FrameCallback callback, void* pUser, IQZCommonClassFactory* pFactory);
    QZRESULT OnPacket(uint32_t ulTime, const uint8_t* pPayload, uint32_t ulSize);
    // Lost packets count toward their group.
    void OnLoss(uint32_t ulCount);
    void Flush();
    QZRESULT Reset();
    void SetFrameDuration(uint32_t ulDuration) { m_ulFrameDuration = ulDuration; }
    void SetSampleRate(uint32_t ulRate) { m_ulSampleRate = ulRate; }

    // Bytes of a frame (its rate byte included) by rate byte; 0 for no valid rate.
    static uint32_t FrameSize(uint8_t ucRate);

private:
    void CountTowardGroup();
    void ClearSlots();

    uint8_t m_ucGroupCount = 0;
    uint8_t m_ucInterleave = 0;
    uint32_t m_ulFrameSize = 0;
    uint32_t m_ulFrameDuration = 0;
    uint32_t m_ulSampleRate = 8000;
    FrameCallback m_callback = nullptr;
    void* m_pUser = nullptr;
    bool m_bLoss = false;
    IQZPacket** m_ppSlots = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
};
