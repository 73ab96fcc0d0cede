// Puts the packets of several streams back into one time order: one queue per stream, and the
// earliest head leaves once no stream that is still running could send an earlier one, or
// when a queue limit forces it out.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/runtime/qz_packet.h"
#include "framework/runtime/simple_list.h"

class CStreamMergeSorter {
public:
    // Stream numbers are 16 bits: no presentation has more streams.
    static constexpr uint32_t kMaxStreams = 0x10000;

    // One stream's queue of held packets. Lost packets count for neither time nor bytes.
    class StreamBuffer : public CQZSimpleList {
    public:
        StreamBuffer() = default;
        ~StreamBuffer() override;
        void Enqueue(IQZPacket* pPacket);
        // The head packet with the queue's reference, or null.
        IQZPacket* Dequeue();

        uint32_t m_ulHeadTime = 0;
        uint32_t m_ulTailTime = 0;
        uint32_t m_ulBytes = 0;
        bool m_bTerminated = false;
        bool m_bHeadTimeSet = false;
    };

    CStreamMergeSorter() = default;
    CStreamMergeSorter(const CStreamMergeSorter&) = delete;
    CStreamMergeSorter& operator=(const CStreamMergeSorter&) = delete;

    // Empty queues for the streams (earlier ones are freed with their packets).
    QZRESULT Init(uint32_t ulStreamCount, uint32_t ulMaxDepth, int32_t lMaxTimespan, uint32_t ulMaxBytes);
    QZRESULT SetPacket(IQZPacket* pPacket);
    // The stream has ended: nothing earlier can come from it.
    QZRESULT Terminate(uint16_t unStream);
    // The earliest packet when it can be told (0), QZR_NO_DATA while a running stream might
    // still send an earlier one, QZR_STREAM_DONE once every stream has ended and drained. The
    // flags say which limits forced the packet out.
    QZRESULT GetPacket(IQZPacket*& pPacket, bool bRemove, bool* pbDepthLimitReached = nullptr,
                       bool* pbTimespanLimitReached = nullptr, bool* pbByteLimitReached = nullptr);

    uint32_t GetStreamCount() const { return m_ulStreamCount; }
    bool IsTerminated(uint16_t unStream) const;

private:
    uint32_t m_ulStreamCount = 0;
    uint32_t m_ulMaxDepth = 0;
    int32_t m_lMaxTimespan = 0;
    uint32_t m_ulMaxBytes = 0;
    std::unique_ptr<StreamBuffer[]> m_pBuffers;
};
