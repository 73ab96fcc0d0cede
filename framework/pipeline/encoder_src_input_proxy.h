// The output end of the encoder stage. Every event for the next stage, whether the encoder's
// own pass-through or the encoded presentation arriving on the encoding library's threads,
// is queued here and delivered to the sink on the scheduler's thread every 100 ms, in
// arrival order. While the encoder reads a URL by itself, a producer more than 128 events
// ahead waits for the next delivery.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/pipeline/callback_queue.h"
#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

// One queued event for the sink.
class CSrcInputCallback final : public IQZCallback {
public:
    enum Kind : uint32_t { kNone = 0, kFileHeader = 1, kStreamHeader = 2, kStreamDone = 3, kPacket = 4, kTermination = 5 };

    // Holds the sink, the values and the packet.
    CSrcInputCallback(Kind kind, IQZSourceInput* pSink, QZRESULT status, IQZValues* pValues, uint16_t unStreamNumber,
                      IQZPacket* pPacket, uint32_t ulDuration, bool bPacketLogging);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    // Gives the event to the sink; the sink's answer.
    QZRESULT Func() override;

private:
    ~CSrcInputCallback();

    Kind m_kind;
    IQZSourceInput* m_pSink;
    QZRESULT m_status;
    IQZValues* m_pValues;
    uint16_t m_unStreamNumber;
    IQZPacket* m_pPacket;
    uint32_t m_ulDuration;
    bool m_bPacketLogging;
};

class CEncoderSrcInputProxy final : public IQZSourceHandler, public IQZCallback {
public:
    static constexpr uint32_t kThrottleLimit = 128;
    static constexpr uint32_t kDeliveryInterval = 100;

    // Takes the context's scheduler and arms the first delivery; without one the proxy stays
    // unusable and InitSourceHandler fails.
    explicit CEncoderSrcInputProxy(IUnknown* pContext);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // One file header per life; a second one answers QZR_FAIL.
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    // Names the stream and gives it the duration set for it.
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    // Also stops the throttle, so that no producer waits after the end.
    QZRESULT OnTermination(QZRESULT status) override;
    // Holds the sink; throttles only when the options name a URL to encode from.
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;
    // Delivers everything queued on the calling thread, then lets go of the sink.
    QZRESULT Close() override;
    // The scheduled delivery.
    QZRESULT Func() override;

    // A count of 0 changes nothing; another makes both per-stream arrays anew.
    void SetStreamCount(uint32_t ulCount);
    void SetStreamName(uint32_t ulIndex, const char* pszName);
    void SetDuration(uint32_t ulIndex, uint32_t ulMilliseconds);
    void SetPacketLogging(bool bOn) { m_bPacketLogging = bOn; }
    // The stream's name, or "Unknown".
    const char* StreamName(uint32_t ulIndex) const;

private:
    ~CEncoderSrcInputProxy();

    QZRESULT Queue(CSrcInputCallback::Kind kind, QZRESULT status, IQZValues* pValues, uint16_t unStreamNumber,
                   IQZPacket* pPacket, uint32_t ulDuration);
    void Cleanup();

    std::atomic<IQZSourceInput*> m_pSink{nullptr};
    CQZCallbackQueue m_queue{kThrottleLimit};
    IQZScheduler* m_pScheduler = nullptr;
    std::atomic<uint32_t> m_ulPendingHandle{0};
    std::vector<uint32_t> m_durations;
    std::vector<std::optional<std::string>> m_names;
    std::atomic<bool> m_bPacketLogging{false};
    std::atomic<bool> m_bFileHeaderSent{false};
};
