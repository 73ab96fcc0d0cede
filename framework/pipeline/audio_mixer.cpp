/*
 * Input blocks wait in a queue until the mix engine pulls their samples as 32-bit values and turns
 * them into output. MixIntoBuffer works out how many output bytes the queue plus the new block can
 * supply, appends the block and runs the engine, which calls back into ConvertIntoBuffer on the
 * same object. That callback drains the queue and reports its outcome through m_deliveryStatus,
 * which MixIntoBuffer reads afterwards. Init has to succeed first: with the initial rates of 0,
 * any input is refused.
 */
#include "framework/pipeline/audio_mixer.h"

#include <cstring>
#include <limits>
#include <new>

#include "framework/video/media_packet.h"

CAudioMixer::~CAudioMixer()
{
    FreeQueue();
}

void CAudioMixer::FreeQueue()
{
    while (!m_queue.IsEmpty())
        CMediaPacket::DeletePacket(m_queue.RemoveHead());
    m_ulQueuedBytes = 0;
}

QZRESULT CAudioMixer::Init(uint32_t ulInRate, uint32_t ulOutRate, uint32_t ulInChannels, uint32_t ulOutChannels,
                           uint32_t ulInBytes, uint32_t ulOutBytes)
{
    m_ulInRate = ulInRate;
    m_ulOutRate = ulOutRate;
    m_ulInChannels = ulInChannels;
    m_ulOutChannels = ulOutChannels;
    m_ulInBytes = ulInBytes;
    m_ulOutBytes = ulOutBytes;
    const bool bInWidth = ulInBytes == 1 || ulInBytes == 2 || ulInBytes == 4;
    const bool bOutWidth = ulOutBytes == 2 || ulOutBytes == 4;
    // Rates of 0 are refused: the frame limit and the size products divide by them.
    if (!bInWidth || !bOutWidth || ulInChannels == 0 || ulOutChannels == 0 || ulInRate == 0 || ulOutRate == 0)
        return QZR_FAIL;
    // The engine takes these values as int32_t, so anything larger would turn negative in the
    // casts below.
    constexpr uint32_t kMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    if (ulInRate > kMax || ulOutRate > kMax || ulInChannels > kMax || ulOutChannels > kMax)
        return QZR_FAIL;
    // Largest frame count whose product with the output rate still fits 32 bits, for example
    // 194783 frames at 22050 Hz.
    m_ulFrameLimit = 0xFFFFFFFFu / ulOutRate;

    QZRESULT res = m_engine.Init(static_cast<int32_t>(ulInRate), static_cast<int32_t>(ulOutRate),
                                 static_cast<int32_t>(ulInChannels), static_cast<int32_t>(ulOutChannels));
    if (QZ_SUCCEEDED(res))
        res = m_engine.SetOutputBytesPerSample(static_cast<int32_t>(ulOutBytes));
    if (QZ_SUCCEEDED(res))
        res = m_engine.SetSampleConverter(this);
    if (QZ_FAILED(res))
        return res;
    m_engine.ResetTimeLineInMillis(0);
    return m_engine.SetVolume(0, true);
}

QZRESULT CAudioMixer::MixIntoBuffer(IQZBuffer* pInput, uint8_t* pDestination, uint32_t& ulSize, bool& bDirty)
{
    const uint32_t ulInputSize = pInput ? pInput->GetSize() : 0;
    const uint64_t n = uint64_t{m_ulQueuedBytes} + ulInputSize;
    if (n == 0 || m_ulOutRate == 0 || m_ulInRate == 0) {
        ulSize = 0;
        return n == 0 ? QZR_OK : QZR_FAIL;
    }
    const uint64_t samples = n / m_ulInBytes;
    const uint64_t frames = samples / m_ulInChannels;
    if (frames > m_ulFrameLimit)
        return QZR_FAIL;

    const uint64_t outFrameBytes = uint64_t{m_ulOutChannels} * m_ulOutBytes;
    // First estimate, rounded down to whole output frames. 4410 bytes of 16-bit stereo at 44100 Hz
    // are 2205 samples or 1102 frames, giving 551 frames or 1102 bytes of 16-bit mono at 22050 Hz.
    uint64_t g = (frames * m_ulOutRate / m_ulInRate) * outFrameBytes;
    // The engine counts bytes in 32 bits.
    if (g > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return QZR_FAIL;
    // The engine may need more input samples for g bytes than there are, so g is cut by the output
    // worth of the missing ones and asked again. A pass that repeats has 0 < t < g, so g strictly
    // shrinks and the loop ends; t is a multiple of the frame size, so g stays in whole frames.
    while (g > 0) {
        int64_t start = 0;
        int64_t end = 0;
        m_engine.GetMixRange(static_cast<int32_t>(g), start, end);
        const int64_t need = end - start;
        if (need <= static_cast<int64_t>(samples))
            break;
        const uint64_t missing = static_cast<uint64_t>(need) - samples;
        const uint64_t t = outFrameBytes * ((uint64_t{m_ulOutRate} * (missing / m_ulInChannels)) / m_ulInRate);
        if (t == 0 || t >= g) {
            g = t > g ? 0 : g - t;
            break;
        }
        g -= t;
    }

    if (pDestination && g > 0) {
        // Checked before queuing, so the same input can be offered again with a larger buffer.
        if (ulSize < g)
            return QZR_BUFFERTOOSMALL;
        if (ulInputSize > 0) {
            auto* pRecord = new (std::nothrow) CMediaPacket;
            if (!pRecord)
                return QZR_OUTOFMEMORY;
            pRecord->SetBuffer(pInput, pInput->GetBuffer(), ulInputSize, ulInputSize, MDPCKT_USES_IQZBUFFER_FLAG);
            if (!m_queue.AddTail(pRecord)) {
                CMediaPacket::DeletePacket(pRecord);
                return QZR_OUTOFMEMORY;
            }
            m_ulQueuedBytes += ulInputSize;
        }
        // Stays a failure unless ConvertIntoBuffer runs and overwrites it.
        m_deliveryStatus = QZR_FAIL;
        const QZRESULT res = m_engine.MixIntoBuffer(pDestination, static_cast<int32_t>(g), bDirty, false);
        if (QZ_FAILED(res))
            return res;
        if (QZ_FAILED(m_deliveryStatus))
            return m_deliveryStatus;
    }
    ulSize = static_cast<uint32_t>(g);
    return QZR_OK;
}

int32_t CAudioMixer::ConvertIntoBuffer(int32_t* pBuffer, int32_t count, int64_t)
{
    // Tested before anything is consumed, so a request beyond the queued bytes leaves the queue as
    // it was. The count is in samples, not frames.
    if (count <= 0 || uint64_t{m_ulQueuedBytes} < uint64_t(count) * m_ulInBytes) {
        m_deliveryStatus = count == 0 ? QZR_OK : QZR_FAIL;
        return 0;
    }
    if (m_ulInBytes != 1 && m_ulInBytes != 2 && m_ulInBytes != 4) {
        m_deliveryStatus = QZR_FAIL;
        return 0;
    }
    int32_t done = 0;
    while (done < count && !m_queue.IsEmpty()) {
        auto* pRecord = static_cast<CMediaPacket*>(m_queue.GetHead());
        const uint32_t ulWhole = pRecord->dataSize / m_ulInBytes;
        const uint32_t ulTake = std::min<uint32_t>(ulWhole, static_cast<uint32_t>(count - done));
        const uint8_t* p = pRecord->data;
        for (uint32_t i = 0; i < ulTake; ++i, p += m_ulInBytes) {
            int32_t value = 0;
            if (m_ulInBytes == 4) {
                memcpy(&value, p, 4);
            } else if (m_ulInBytes == 2) {
                int16_t s = 0;
                memcpy(&s, p, 2);
                // The sample fills the upper half, shifted as unsigned so that negative values are
                // well defined: 0x1234 becomes 0x12340000.
                value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(s)) << 16);
            } else {
                // 8-bit PCM is unsigned around 0x80; flipping the top bit makes it signed, so 0xFF
                // becomes 0x7F000000.
                value = static_cast<int32_t>((static_cast<uint32_t>(*p) << 24) ^ 0x80000000u);
            }
            pBuffer[done++] = value;
        }
        const uint32_t ulBytes = ulTake * m_ulInBytes;
        pRecord->data += ulBytes;
        pRecord->dataSize -= ulBytes;
        m_ulQueuedBytes -= ulBytes;
        // A record whose rest is shorter than one sample cannot give any more.
        if (pRecord->dataSize < m_ulInBytes) {
            // The leftover bytes are discarded with the record, so they must leave the total too,
            // or it would promise samples that no record holds.
            m_ulQueuedBytes -= pRecord->dataSize;
            CMediaPacket::DeletePacket(m_queue.RemoveHead());
        }
    }
    // Reached when discarded tails made the byte total too optimistic: two 3-byte blocks of 16-bit
    // input pass the check for 3 samples but yield 2.
    if (done < count) {
        m_deliveryStatus = QZR_FAIL;
        return 0;
    }
    m_deliveryStatus = QZR_OK;
    return 1;
}
