// The stage that shifts stream times before decoding: audio against video, the whole source,
// and video sped up or slowed down by a time scale, optionally thinned to key frames spaced
// by a frame rate.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "framework/pipeline/source_handler.h"
#include "framework/runtime/qz_class_factory_interfaces.h"

class CSourceSyncHandler final : public virtual CSourceHandler {
public:
    struct CStreamStatus {
        enum Kind : uint32_t { kNeither = 0, kAudio = 1, kVideo = 2 };
        uint32_t ulMediaKind = kNeither;
        bool bIsRTP = false;
        bool bPacketKindUnknown = true;
        bool bKeyFramesOnly = false;
        bool bMinRateMode = false;
        bool bFirstKeyFramePending = true;
        int32_t lTimeOffset = 0;
        uint32_t ulTimeScale = 100;
        uint32_t ulClockRate = 1000;
        uint32_t ulRTPTimeOffset = 0;
        uint32_t ulLastKeyFrameTime = 0;
        uint32_t ulLastAcceptedInputTime = 0;
        uint32_t ulLastAcceptedOutputTime = 0;
        std::vector<uint16_t> ruleFlags;  // one flags word per rule; empty without a map
        bool bHasRuleFlags = false;
        uint32_t ulFrameInterval = 33;
        uint32_t ulLookAhead = 0;
        uint32_t ulNextOutputTime = 0;
        std::unique_ptr<std::deque<IQZPacket*>> pLookAheadQueue;  // held packets
    };

    static QZRESULT Create(IQZSourceHandler** ppHandler, IUnknown* pContext);

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    // Always answers 0.
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;
    QZRESULT Close() override;

    // The packet with the wanted time: the same one (one more reference) when it already has
    // it, else a new plain packet with the same fields. Null without packet or factory.
    static IQZPacket* ChangePacketTimestamp(IQZPacket* pPacket, uint32_t ulTime, IQZCommonClassFactory* pFactory);

private:
    explicit CSourceSyncHandler(IUnknown* pContext);
    ~CSourceSyncHandler() override;

    QZRESULT DetermineStreamProperties(CStreamStatus& stream, IQZValues* pHeader);
    QZRESULT ApplyVideoScale(CStreamStatus& stream, IQZValues* pHeader);
    IQZPacket* OffsetPacket(CStreamStatus& stream, IQZPacket* pPacket);
    IQZPacket* OffsetRTPPacket(CStreamStatus& stream, IQZPacket* pPacket);
    // Whether the outgoing packet goes on now; it may be replaced (re-stamped) or taken away.
    bool CheckKeyFramePacket(CStreamStatus& stream, IQZPacket* pPacket, IQZPacket*& pOutgoing);
    bool IsKeyFrame(CStreamStatus& stream, IQZPacket* pPacket);
    bool CheckKeyFrameMax(CStreamStatus& stream, IQZPacket* pPacket, IQZPacket* pOutgoing);
    bool CheckKeyFrameMin(CStreamStatus& stream, IQZPacket* pPacket, IQZPacket*& pOutgoing);
    bool CheckKeyFrameLookAhead(CStreamStatus& stream, IQZPacket*& pOutgoing);
    void SendHeadKeyFrame(CStreamStatus& stream, uint32_t ulTime);
    void RemoveHeadKeyFrame(CStreamStatus& stream);
    static void ClearPacketQueue(CStreamStatus& stream);
    void FreeStreams();

    IQZCommonClassFactory* m_pFactory = nullptr;
    uint32_t m_ulStreamCount = 0;
    int32_t m_lVideoOffset = 0;
    int32_t m_lAudioOffset = 0;
    int32_t m_lOtherOffset = 0;
    uint32_t m_ulVideoTimeScale = 100;
    std::unique_ptr<CStreamStatus[]> m_pStreams;
};
