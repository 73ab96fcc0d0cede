// The decode-only audio stage's converter of decoded PCM to the wanted sample rate, channel
// count and sample width, over the audio services' mix engine. Input blocks are queued
// until the engine pulls their samples.
#pragma once

#include <cstdint>

#include "framework/audio/mix_engine.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/simple_list.h"

class CAudioMixer final : public CAudioSvcSampleConverter {
public:
    CAudioMixer() = default;
    ~CAudioMixer();
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    // QZR_FAIL unless the input width is 1, 2 or 4 bytes, the output width 2 or 4, both channel
    // counts and both rates non-zero; then the engine's set-up, stopping at its first failure.
    QZRESULT Init(uint32_t ulInRate, uint32_t ulOutRate, uint32_t ulInChannels, uint32_t ulOutChannels,
                  uint32_t ulInBytes, uint32_t ulOutBytes);

    // Without a destination: the output size that the queued bytes and the input would give,
    // nothing queued. With one: the input is queued and that many bytes are mixed into the
    // destination (QZR_BUFFERTOOSMALL when ulSize is smaller). ulSize is the size out.
    QZRESULT MixIntoBuffer(IQZBuffer* pInput, uint8_t* pDestination, uint32_t& ulSize, bool& bDirty);

    // The engine's pull: count input samples as 32-bit values; 1 when all were delivered.
    int32_t ConvertIntoBuffer(int32_t* pBuffer, int32_t count, int64_t position) override;

    uint32_t QueuedBytes() const { return m_ulQueuedBytes; }

private:
    void FreeQueue();

    QZAudioSvcMixEngine m_engine;
    uint32_t m_ulInRate = 0;
    uint32_t m_ulOutRate = 0;
    uint32_t m_ulInChannels = 1;
    uint32_t m_ulOutChannels = 0;
    uint32_t m_ulInBytes = 1;
    uint32_t m_ulOutBytes = 0;
    uint32_t m_ulFrameLimit = 0;
    CQZSimpleList m_queue;  // CMediaPacket records, each holding its input buffer
    uint32_t m_ulQueuedBytes = 0;
    QZRESULT m_deliveryStatus = QZR_OK;
};
