// The network source's statistics, options and information log, apart from the source so
// that each can be checked on its own: the per-stream statistics summed into the source's
// entries, the transport and buffering mode in words and numbers, the options the protocol
// learns from the server, the short text log sent with the statistics, and the timer that
// sends the statistics (or starts a reconnect) on the engine's scheduler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/interfaces/network_services.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/statistics_sets.h"

// "TransportMode": "Multicast" ("Scalable Multicast" for a scalable multicast URL), "UDP",
// "TCP", "RTSPvHTTP" (cloaked RTSP) or "QJAvHTTP" (cloaked otherwise), "Unknown" for none.
const char* NetTransportModeName(int32_t lMode, bool bRTSP, bool bScalableMulticast);

// "BufferingMode" from the Palomir flag, option word 4 (nonzero or not), the reduced-preroll
// mark and whether play is buffered.
int32_t NetBufferingMode(bool bPalomir, bool bOptionWord4, bool bReducedPreroll, bool bBufferedPlay);

// One stream's protocol statistics and the loss correction its stream info holds.
struct QZNetStreamStatistics {
    STREAM_STATS* pStats = nullptr;
    uint32_t ulCorrection = 0;
};

// What the source's summing needs besides the streams.
struct QZNetSourceFigures {
    int32_t transport = kTransportNone;
    bool bRTSP = true;
    bool bScalableMulticast = false;
    bool bDone = false;
    bool bLossCorrection = false;
    bool bPalomir = false;
    bool bOptionWord4 = false;
    bool bReducedPreroll = false;
    bool bBufferedPlay = false;
};

// Sums the valid stream statistics into the source's entries of the same names (entries that
// do not exist are skipped), with the largest "HighLatency", the smallest "LowLatency" (65535
// without streams) and no bandwidth once the source is done; sets "TransportMode" and
// "BufferingMode". With loss correction, a stream's correction count moves from the running
// received and normal sums to the lost sum and the stream's own entries take the running sums.
void UpdateNetSourceStatistics(SOURCE_STATS* pSource, const std::vector<QZNetStreamStatistics>& streams,
                               const QZNetSourceFigures& figures);

// Clip bandwidth of every valid stream: its average bandwidth when the mark is set, else 0.
void AdjustNetClipBandwidth(const std::vector<QZNetStreamStatistics>& streams,
                            const std::vector<uint32_t>& averageBandwidths, bool bMark);

// The options a protocol passes to its source.
struct QZNetSourceOptions {
    bool bPalomirSupported = false;
    uint32_t ulStatsMask = 0;
    uint32_t ulStatsInterval = 0;
    uint8_t words[10][4] = {};
    uint32_t ulServerBandwidthLimit = 0;
    // 0 not set, 1 allowed, 2 refused.
    uint32_t ulFastStartPermission = 0;

    // What the source has to do after SetOption.
    struct Effects {
        // Option 4 nonzero: Palomir on and allowed, "PalomirAllowed" written, the protocol
        // told TCP and Palomir.
        bool bForcePalomir = false;
        // Option 10 changed the interval: re-schedule a running timer (0: cancel it).
        bool bIntervalChanged = false;
    };

    // QZR_INVALID_PARAMETER for an unknown option, QZR_POINTER without a value.
    QZRESULT SetOption(uint16_t unOption, const void* pValue, Effects& effects);
    bool OptionWord4() const;
    // A new set-up forgets the words of options 5, 7, 8 and 9, the mask and the interval.
    void ClearForReSetup();
};

// The information log: "ms since start|player time|name|(text);" entries up to a little over
// 2048 bytes, then one "..." entry and nothing more.
class QZNetInfoLog {
public:
    void Create(uint32_t ulStartTick);
    void Free();
    bool Exists() const { return m_bExists; }
    // QZR_FAIL without a name, QZR_UNEXPECTED before the log is made; a full log drops the
    // entry with QZR_OK.
    QZRESULT Log(const char* pszName, const char* pszText, uint32_t ulNowTick, uint32_t ulPlayerTime);
    const std::vector<std::string>& Entries() const { return m_entries; }
    uint32_t Size() const { return m_ulSize; }

private:
    bool m_bExists = false;
    uint32_t m_ulStart = 0;
    uint32_t m_ulSize = 0;
    std::vector<std::string> m_entries;
};

// What the source's timer calls.
class IQZNetTimerTarget {
public:
    virtual void ReportStats() = 0;
    virtual void StartReconnect() = 0;

protected:
    ~IQZNetTimerTarget() = default;
};

// A timer on the engine's scheduler, in statistics mode (it calls ReportStats) or reconnect
// mode (StartReconnect). The source cancels it before it goes away.
class QZNetSourceTimer final : public IQZCallback {
public:
    // With one reference for the caller.
    static QZNetSourceTimer* Make(IQZNetTimerTarget* pTarget, IQZScheduler* pScheduler, bool bStatistics,
                                  std::function<uint32_t()> ticks = {});

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override;

    // Cancels a pending call and schedules one after ulDelayMs.
    void Schedule(uint32_t ulDelayMs);
    // Cancels a pending call and keeps what remained of its delay.
    void Suspend();
    void Cancel();

    bool IsPending() const { return m_ulHandle != 0; }
    bool IsSuspended() const { return m_bSuspended; }
    uint32_t Delay() const { return m_ulDelay; }

private:
    QZNetSourceTimer(IQZNetTimerTarget* pTarget, IQZScheduler* pScheduler, bool bStatistics,
                     std::function<uint32_t()> ticks);
    ~QZNetSourceTimer();
    void RemovePending();

    IQZNetTimerTarget* m_pTarget;
    IQZScheduler* m_pScheduler;
    bool m_bStatistics;
    std::function<uint32_t()> m_ticks;
    uint32_t m_ulHandle = 0;
    uint32_t m_ulScheduledAt = 0;
    uint32_t m_ulDelay = 0;
    bool m_bSuspended = false;
};
