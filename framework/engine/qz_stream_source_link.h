// What a stream object (QZStream) and its rule-subscription stream (QZASMStream) ask of the
// source that owns them. QZSource derives from it, so its own operations of these names
// answer; tests give a small stand-in.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_result.h"
#include "framework/runtime/unknown.h"

class STREAM_INFO;

class QZStreamSourceLink {
public:
    // The source's own: answers IQZStreamSource, IQZASMSource while it has one and, for a
    // network source, IQZAtomicRuleChange when its transport offers it.
    virtual QZRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

    // The player, add-ref'd; QZR_OK with null when none. The rule stream asks it for
    // IQZRegistry, IQZScheduler, IQZCommonClassFactory, IQZErrorMessages and IQZRegistryID.
    virtual QZRESULT GetPlayer(IQZPlayer*& pPlayer) = 0;
    // The registry id of the source's statistics key.
    virtual QZRESULT GetID(uint32_t& ulRegistryId) = 0;
    // The record of the stream with that number; a failure when there is none.
    virtual QZRESULT GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pRecord) = 0;
    virtual QZRESULT ReportRebufferStatus(uint16_t unStreamNumber, bool bAudio, uint8_t unNeeded,
                                          uint8_t unAvailable) = 0;
    virtual QZRESULT SetGranularity(uint16_t unStreamNumber, uint32_t ulGranularity) = 0;
    // Re-run the clip times with the new delay or duration (ms).
    virtual QZRESULT UpdateDelay(uint32_t ulDelay) = 0;
    virtual QZRESULT UpdateDuration(uint32_t ulDuration) = 0;
    virtual bool IsLocalSource() = 0;
    virtual bool IsQJAProtocol() = 0;
    virtual bool IsSimulatedNetworkPlayback() = 0;
    // The clip-bandwidth statistics flag that AdjustClipBandwidthStats switches.
    virtual bool IsClipBandwidthStatsOn() = 0;

protected:
    ~QZStreamSourceLink() = default;
};
