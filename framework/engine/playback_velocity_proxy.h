// Trick play for packet suppliers that know nothing of velocity: a proxy between a supplier
// (a file format or a record source) and its consumer. Towards the supplier it is the format
// response; towards the consumer it looks like the supplier. It keeps the velocity and the
// key-frame mode the player sets, drops delta frames in key-frame mode, re-stamps packets onto
// the warped timeline of the player's time regulator (thinning key frames to one per key-frame
// interval), plays backwards by reading the supplier forwards in steps and handing the packets
// out latest first, and turns a renderer's "SetKeyFrameMode: TRUE" into a request to the
// player. The variants supply the calls on the wrapped object. Nothing locks; everything runs
// on the engine thread.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/engine/source_interfaces.h"
#include "framework/interfaces/client_advise_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

// What the proxy keeps of one stream; times in ms.
struct CORE_CQZStreamInfo {
    explicit CORE_CQZStreamInfo(uint32_t ulNumber) : ulStreamNumber(ulNumber) {}
    ~CORE_CQZStreamInfo();
    CORE_CQZStreamInfo(const CORE_CQZStreamInfo&) = delete;
    CORE_CQZStreamInfo& operator=(const CORE_CQZStreamInfo&) = delete;

    // Releases the queued packets.
    void EmptyReversalQueue();

    uint32_t ulStreamNumber;
    uint32_t ulLastKeyFrameTime = 0;
    uint32_t ulLastReTimeStamp = 0;
    // The first packet read after the latest seek; packets at or after the step end belong to
    // the step already delivered.
    uint32_t ulStepStart = 0;
    uint32_t ulStepEnd = 0;
    uint32_t ulSamplesPerSecond = 20;
    uint32_t ulKeyFrameIntervalSamples = 0;
    uint32_t ulLastRTPTime = 0;
    // Held packets of a backwards step, latest at the front.
    std::deque<IQZPacket*> reversalQueue;
    // Per rule number: bit 1 marks the rule's packets as key frames.
    bool bHasRuleTable = false;
    std::vector<uint16_t> ruleFlags;
    bool bVideo = false;
    bool bEventStream = false;
    bool bHandlerReady = false;
    bool bWaitForKeyFrame = false;
    bool bRecordStepStart = false;
    bool bFetchOutstanding = false;
    bool bConsumerRequest = false;
    bool bCollecting = false;
};

class CQZPlaybackVelocityProxy : public IQZFormatResponse,
                                 public IQZBackChannel,
                                 public IQZPlaybackVelocity,
                                 public IQZPacketTimeOffsetHandlerResponse {
public:
    // The context (held) answers the class factory, the preferences and the time regulator.
    explicit CQZPlaybackVelocityProxy(IUnknown* pContext);
    virtual ~CQZPlaybackVelocityProxy();
    CQZPlaybackVelocityProxy(const CQZPlaybackVelocityProxy&) = delete;
    CQZPlaybackVelocityProxy& operator=(const CQZPlaybackVelocityProxy&) = delete;

    QZ_REFCOUNT_IMPL

    // IQZFormatResponse, called by the wrapped object.
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT SeekDone(QZRESULT status) override;
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    // Not passed on while backwards play reads the wrapped object forwards in steps.
    QZRESULT StreamDone(uint16_t unStreamNumber) override;
    // IQZBackChannel: a packet a renderer sends back.
    QZRESULT PacketReady(IQZPacket* pPacket) override;
    // IQZPlaybackVelocity.
    QZRESULT InitVelocityControl(IQZPlaybackVelocityResponse* pResponse) override;
    // Always QZR_NOTIMPL; learns whether the wrapped object plays backwards by itself.
    QZRESULT QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps) override;
    QZRESULT SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch) override;
    int32_t GetVelocity() override { return m_lVelocity; }
    QZRESULT SetKeyFrameMode(bool bKeyFrameMode) override;
    bool GetKeyFrameMode() override { return m_bKeyFrameMode; }
    uint32_t GetKeyFrameInterval() override { return m_ulKeyFrameInterval; }
    QZRESULT CloseVelocityControl() override;
    // IQZPacketTimeOffsetHandlerResponse.
    QZRESULT TimeOffsetPacketReady(IQZPacket* pPacket) override;

    // Keeps the consumer's response (held); QZR_FAIL for none.
    virtual QZRESULT Init(IQZFormatResponse* pResponse);
    virtual QZRESULT Close();

    // The stream records from a file header's "StreamCount".
    QZRESULT InitFileHeader(IQZValues* pHeader);
    // A stream's kind, samples per second and key-frame rule table; sets up the time-offset
    // handler for it.
    QZRESULT InitStreamHeader(IQZValues* pHeader);
    bool IsKeyFramePacket(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord);
    // The record of a stream number, or null.
    CORE_CQZStreamInfo* Record(uint32_t ulStreamNumber) const;
    uint32_t GetStreamCount() const { return m_ulStreamCount; }
    uint32_t GetBackwardsSeekInterval() const { return m_ulBackwardsSeekInterval; }

protected:
    // The wrapped object, not add-ref'd, or null.
    virtual IUnknown* Wrapped() const = 0;
    // The calls on the wrapped object's velocity and back channel, found by QueryInterface.
    virtual QZRESULT _SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch);
    virtual QZRESULT _SetKeyFrameMode(bool bKeyFrameMode);
    virtual QZRESULT _BackChannelPacketReady(IQZPacket* pPacket);
    virtual QZRESULT _GetOffsetHandler(IQZPacketTimeOffsetHandler*& pHandler);
    virtual QZRESULT _QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps);
    // The variant's own calls: the wrapped object's answer to Seek, what the consumer is told
    // of it, and the wrapped object's GetPacket.
    virtual QZRESULT _Seek(uint32_t ulTime) = 0;
    virtual QZRESULT SeekAnswer(QZRESULT wrappedResult) = 0;
    virtual QZRESULT _GetPacket(CORE_CQZStreamInfo* pRecord) = 0;
    // The wrapped object's interface (one reference for the caller), or QZR_NOINTERFACE.
    QZRESULT QueryWrapped(const GUID& iid, void** out);

    // The consumer's GetPacket and Seek.
    QZRESULT ExternalGetPacket(uint16_t unStreamNumber);
    QZRESULT ExternalSeek(uint32_t ulTime);
    // Answers the four proxy interfaces; QZR_NOINTERFACE for others.
    QZRESULT QueryProxyInterface(const GUID& iid, void** out);
    // Releases everything the proxy holds.
    void CloseProxy();

    IQZFormatResponse* m_pResponse = nullptr;

private:
    // Which wrapped seek a SeekDone answers.
    enum class SeekKind { Consumer, Step, SupersededStep };
    struct OutstandingSeek {
        SeekKind kind;
        uint64_t id;
    };

    void ReadVelocityPrefs(IQZPreferences* pPrefs);
    void DeleteRecords();
    QZRESULT PacketReadyFilterKeyFrame(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord);
    QZRESULT PacketReadyReversal(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord);
    QZRESULT PacketReadyReTimeStamp(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord);
    QZRESULT ReTimeStampAndSendPacket(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord, uint32_t ulNewTime);
    // A copy of the packet at the new time made through the class factory (an RTP packet when
    // pRTP, the packet's RTP face, is given).
    QZRESULT MakeReTimedPacket(IQZPacket* pPacket, IQZRTPPacket* pRTP, CORE_CQZStreamInfo* pRecord,
                               uint32_t ulNewTime, IQZPacket*& pNew);
    bool SendPacketFromAnyReversalQueue();
    // A stream other than an event stream still collects its backwards step.
    bool AnyStreamCollecting() const;
    // Once no stream collects, the outstanding step is over and its latest packet goes out;
    // false when the step is not over.
    bool CompleteStepWhenCollected();
    QZRESULT GetPacketReversal(CORE_CQZStreamInfo* pRecord);
    // Starts a wrapped seek of the kind, counted until its SeekDone.
    QZRESULT StartWrappedSeek(SeekKind kind, uint32_t ulTime);
    bool PlaysForwards() const { return m_lVelocity >= 0 || m_bWrappedPlaysBackwards; }

    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    uint32_t m_ulFrameRate = 5;
    uint32_t m_ulKeyFrameInterval = 200;
    uint32_t m_ulBackwardsSeekInterval = 15000;
    int32_t m_lVelocity = 100;
    uint32_t m_ulStreamCount = 0;
    CORE_CQZStreamInfo** m_ppRecords = nullptr;
    IQZPacketTimeOffsetHandler* m_pOffsetHandler = nullptr;
    IQZPlaybackVelocityResponse* m_pVelocityResponse = nullptr;
    IQZPlaybackVelocityTimeRegulator* m_pRegulator = nullptr;
    uint32_t m_ulReversalPosition = 0;
    uint32_t m_ulSeekTime = 0;
    uint32_t m_ulTierCount = 0;
    std::vector<uint32_t> m_tierFrameRates;
    std::vector<uint32_t> m_tierVelocities;
    bool m_bDraining = false;
    bool m_bReTimeStampDisabled = false;
    bool m_bKeyFrameMode = false;
    bool m_bStepOutstanding = false;
    bool m_bWrappedPlaysBackwards = false;
    // Wrapped seeks not yet answered, oldest first.
    std::deque<OutstandingSeek> m_outstandingSeeks;
    uint64_t m_ullNextSeekId = 0;
};
