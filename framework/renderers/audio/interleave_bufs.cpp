#include "framework/renderers/audio/interleave_bufs.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kNoTime = 0xFFFFFFFF;

// Running and decoded times wrap like the 32-bit millisecond times they stand for.
double WrapTime(double t)
{
    // One subtraction is enough for a wrapped time plus a duration below 2^32 ms: 4294967395
    // becomes 99. A value just under 2^32 turns slightly negative and is raised to 0.
    if (t > 4294967295.0)
        t -= 4294967296.0;
    return t < 0 ? 0 : t;
}

uint32_t Truncated(double t)
{
    return uint32_t(WrapTime(t));
}

}  // namespace

// pParam is a borrowed pointer that is read throughout, so it must outlive this object.
CInterleaveBufs::CInterleaveBufs(CStreamParam* pParam, uint16_t unSubStream) : m_pParam(pParam), m_unSubStream(unSubStream)
{
}

CInterleaveBufs::~CInterleaveBufs()
{
    DeallocIBufs();
}

QZRESULT CInterleaveBufs::InitDeinterleaver()
{
    DeallocIBufs();
    m_pDeinterleaver.reset();
    m_bInPlace = false;
    m_bVBRInterleaver = false;
    const std::string& id = m_pParam->interleaverId;
    QZRESULT res = QZR_OK;
    if (id != "Int0") {
        m_pDeinterleaver.reset(CInterleave::Construct(id.c_str(), res, &m_pParam->usFlavorIndex));
        if (!m_pDeinterleaver && QZ_SUCCEEDED(res))
            return QZR_OUTOFMEMORY;
        if (m_pDeinterleaver && m_pDeinterleaver->GetProperties() != 0)
            m_bInPlace = true;
    }
    m_bVBRInterleaver = id == "vbrs" || id == "vbrf";
    if (QZ_FAILED(res))
        return res;
    if (m_pDeinterleaver) {
        const std::vector<uint16_t>& pattern = m_pParam->interleavePattern;
        res = m_pDeinterleaver->Init(&m_pParam->usCodecFrameSize, &m_pParam->usInterleaveBlockSize,
                                     &m_pParam->usInterleaveFactor, pattern.empty() ? nullptr : pattern.data(),
                                     uint32_t(pattern.size()));
    }
    // Computed after Init, which receives the addresses of the block size and the factor, so the
    // product uses the values as Init leaves them.
    m_ulSuperBlockLength = BlockSize() * uint32_t(Factor());
    if (QZ_FAILED(res))
        return res;
    const double bytesPerMs = double(m_pParam->usBitsPerSample / 8) * m_pParam->usNumChannels * m_pParam->ulSampleRate / 1000.0;
    m_dMsPerByte = bytesPerMs > 0 ? 1.0 / bytesPerMs : 0;
    if (m_pParam->ulBytesPerMinute)
        m_dBlockDuration = BlockSize() * 60000.0 / m_pParam->ulBytesPerMinute;
    // This is samples per second over all channels, hence the factor 1000 below: 2048 samples at 2
    // channels and 44,100 Hz last 23.2 ms.
    const double samplesPerMs = double(m_pParam->usNumChannels) * m_pParam->ulSampleRate;
    if (m_ulSamplesPerBlock && samplesPerMs > 0) {
        const double fromSamples = m_ulSamplesPerBlock * 1000.0 / samplesPerMs;
        // The duration from samples wins for VBR, when no other duration is set, or when both
        // agree within about 6 percent. With 30 ms against 23 ms the ratio is 1.30 and the earlier
        // value stays.
        const double r = m_dBlockDuration != 0 ? fromSamples / m_dBlockDuration : 1.0;
        if (m_bVBR || (r > 0.94 && r < 1.06))
            m_dBlockDuration = fromSamples;
    }
    return QZR_OK;
}

QZRESULT CInterleaveBufs::AllocIBufs()
{
    DeallocIBufs();
    const uint32_t size = m_bVBRInterleaver ? m_ulVBRBufferSize : m_ulSuperBlockLength;
    try {
        m_iBuffer.assign(size, 0);
        if (!m_bInPlace)
            m_dBuffer.assign(size, 0);
        m_iFlags.assign(Factor(), 0);
        m_dFlags.assign(Factor(), 0);
        m_iTimes.assign(Factor(), 0);
        m_dTimes.assign(Factor(), 0);
    } catch (const std::bad_alloc&) {
        // Leaves all vectors empty, so OnPacket answers QZR_NOT_INITIALIZED instead of writing
        // into a partial set.
        DeallocIBufs();
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

void CInterleaveBufs::DeallocIBufs()
{
    m_iBuffer = {};
    m_dBuffer = {};
    m_iFlags = {};
    m_dFlags = {};
    m_iTimes = {};
    m_dTimes = {};
}

// Lets the next packet define the base sequence. The flags are not cleared here but when that
// packet arrives, and m_bIFilled is left to the callers.
void CInterleaveBufs::AwaitSuperBlock()
{
    m_bAwaitingSuperBlock = true;
    m_unICount = 0;
    m_bITimesKnown = false;
}

// QZR_BUFFER_NOT_AVAILABLE means that the super block was closed and this packet was not stored:
// the caller runs DeInterleaveData, then offers the same packet again.
QZRESULT CInterleaveBufs::OnPacket(const uint8_t* pData, uint32_t ulLength, uint16_t unSequence, uint32_t ulTime,
                                   bool bLost, uint16_t unPacketFlags)
{
    const uint32_t n = Factor();
    if (m_iFlags.size() < n || n == 0)
        return QZR_NOT_INITIALIZED;
    if ((unPacketFlags & EW_RULE_FLAG_SUPER_BLOCK_START) && !m_bAwaitingSuperBlock) {
        AwaitSuperBlock();
        m_bIFilled = false;
    }
    m_bEndOfPackets = false;
    if (m_bAwaitingSuperBlock) {
        // A super block begins: slots of one given up half-filled are not received ones.
        m_ulIBase = unSequence;
        m_bAwaitingSuperBlock = false;
        std::fill(m_iFlags.begin(), m_iFlags.end(), 0);
    }
    // Taking the distance modulo 65536 carries it over the 16-bit sequence wrap: base 65534 and
    // sequence 1 give slot 3.
    const uint32_t d = uint32_t(unSequence) - m_ulIBase;
    uint32_t slot = d % 65536;
    QZRESULT res = QZR_OK;
    bool store = !bLost;
    // Closing the super block early: the slots skipped get times continuing from the running
    // time, as a missing tail does, rather than times left from an earlier super block.
    const auto closeEarly = [&] {
        // Stops before the last slot, which the common code below dates. With n = 4 and two slots
        // done, slot 2 gets its time here and slot 3 there.
        for (uint32_t k = m_unICount; k + 1 < n; ++k) {
            m_iTimes[k] = m_dRunningTime;
            m_dRunningTime = WrapTime(m_dRunningTime + m_dBlockDuration);
        }
        m_unICount = uint16_t(n);
        slot = n - 1;
    };
    if (slot < n) {
        m_unICount = uint16_t(slot + 1);
    } else if (bLost) {
        closeEarly();
    } else if ((unSequence & 0xFFFF) == (m_ulIBase & 0xFFFF) || m_iFlags[0] == 0) {
        // Slot 0 never came: the super block starts again at this block.
        slot = ((d - n) % 65536) % n;
        m_ulIBase = unSequence - slot;
        std::fill(m_iFlags.begin(), m_iFlags.end(), 0);
        m_bIFilled = false;
        m_unICount = uint16_t(slot + 1);
    } else {
        // A block of the next super block closes this one; it is to be offered again.
        res = QZR_BUFFER_NOT_AVAILABLE;
        store = false;
        closeEarly();
    }
    if (store) {
        if (m_bVBRInterleaver) {
            if (ulLength > m_iBuffer.size()) {
                // Joined frames make packets of up to 65535 bytes: the buffers grow to the packet.
                try {
                    m_iBuffer.resize(ulLength);
                    if (!m_bInPlace)
                        m_dBuffer.resize(ulLength);
                } catch (const std::bad_alloc&) {
                    return QZR_OUTOFMEMORY;
                }
            }
            if (ulLength)
                std::memcpy(m_iBuffer.data(), pData, ulLength);
            m_ulSuperBlockLength = ulLength;
        } else {
            if (ulLength != BlockSize() || !pData)
                return QZR_BAD_FORMAT;
            std::memcpy(m_iBuffer.data() + size_t(slot) * BlockSize(), pData, ulLength);
        }
        m_iFlags[slot] = 0xFFFFFFFF;
        // The packet's own time counts for slot 0 or while no time is known; other blocks are
        // dated by adding the block duration.
        if (slot == 0 || !m_bITimesKnown)
            m_dRunningTime = ulTime;
    }
    m_iTimes[slot] = m_dRunningTime;
    m_dRunningTime = WrapTime(m_dRunningTime + m_dBlockDuration);
    if (slot == n - 1) {
        // A super block with several slots, all of them lost, is abandoned instead of being passed
        // on.
        uint32_t last = n - 1;
        while (last > 0 && !m_iFlags[last])
            --last;
        if (m_iFlags[last] || n < 2) {
            m_bIFilled = true;
            m_ulIBase += n;
        } else {
            AwaitSuperBlock();
        }
    }
    if (!m_bITimesKnown) {
        if (store) {
            // Slots before the first received block are dated backwards: slot 2 at 1000 ms with
            // blocks of 75 ms gives 850 and 925.
            for (uint32_t k = 0; k < slot; ++k) {
                const double t = m_iTimes[slot] - double(slot - k) * m_dBlockDuration;
                m_iTimes[k] = t < 0 ? 0 : t;
            }
            m_bITimesKnown = true;
        } else if (n == 1) {
            AwaitSuperBlock();
            m_bIFilled = false;
        }
    }
    m_ulIStart = Truncated(m_iTimes[0]);
    m_ulIEnd = Truncated(m_iTimes[slot] + m_dBlockDuration);
    return res;
}

// If ErrorCorrection2 fails the result is still QZR_OK but the D side stays empty, so the caller
// learns of the drop from IsDSuperBlockEmpty or GetBlock.
QZRESULT CInterleaveBufs::DeInterleaveData()
{
    if (!m_bIFilled)
        return QZR_NO_DATA;
    const uint32_t n = Factor();
    m_bDEmpty = true;
    bool dropped = false;
    if (m_pDeinterleaver) {
        uint32_t outLength = 0;
        const QZRESULT res = m_pDeinterleaver->ErrorCorrection2(m_iBuffer.data(), m_ulSuperBlockLength, DBuffer(),
                                                                &outLength, m_iFlags.data(), m_pParam->ulGranularity);
        dropped = QZ_FAILED(res);
        if (!dropped && m_bVBRInterleaver)
            m_ulVBRDataLength = outLength;
    } else if (!m_bInPlace && m_ulSuperBlockLength) {
        // (A super block of no bytes has no buffers to copy between.)
        std::memcpy(m_dBuffer.data(), m_iBuffer.data(), m_ulSuperBlockLength);
    }
    if (!dropped) {
        // Slots missing at the tail, as when the stream ends early, are dated on from the running
        // time so that each slot has a value.
        for (uint32_t k = m_unICount; k < n; ++k) {
            m_iTimes[k] = m_dRunningTime;
            m_dRunningTime = WrapTime(m_dRunningTime + m_dBlockDuration);
        }
        m_dFlags = m_iFlags;
        m_dTimes = m_iTimes;
        std::fill(m_iFlags.begin(), m_iFlags.end(), 0);
        m_bDEmpty = false;
    }
    if (!m_bInPlace) {
        m_bIFilled = false;
        AwaitSuperBlock();
        m_unDIndex = 0;
    }
    if (m_bDEmpty) {
        m_ulDTime = kNoTime;
        m_ulDEnd = kNoTime;
    } else {
        m_ulDEnd = Truncated(m_dTimes[n - 1] + m_dBlockDuration);
        if (m_ulDTime == kNoTime) {
            // Slot 0 sets the decoded time once; after that it runs on across super blocks by
            // decoded bytes until DropBothSides invalidates it.
            if (!m_bDecodedTimeValid) {
                m_dDecodedTime = m_dTimes[0];
                m_bDecodedTimeValid = true;
            }
            m_ulDTime = Truncated(m_dDecodedTime);
        }
    }
    m_ulIStart = kNoTime;
    m_ulIEnd = kNoTime;
    return QZR_OK;
}

// pData points into the D buffer and is no copy, so it must be used before the next super block
// replaces the data. Repeated calls give the same block until NextBlock.
QZRESULT CInterleaveBufs::GetBlock(const uint8_t*& pData, uint32_t& ulSize, uint32_t& ulBlockFlags, uint32_t& ulTime) const
{
    if (m_bDEmpty)
        return QZR_NO_DATA;
    if (m_bVBRInterleaver) {
        pData = DBuffer();
        ulSize = m_ulVBRDataLength;
    } else {
        pData = DBuffer() + size_t(m_unDIndex) * BlockSize();
        ulSize = BlockSize();
    }
    ulBlockFlags = m_dFlags[m_unDIndex];
    ulTime = uint32_t(m_dTimes[m_unDIndex]);
    return QZR_OK;
}

// Stepping past the last block also returns QZR_OK; the end shows as QZR_NO_DATA in the call after
// it.
QZRESULT CInterleaveBufs::NextBlock()
{
    if (m_bDEmpty)
        return QZR_NO_DATA;
    if (++m_unDIndex < Factor())
        return QZR_OK;
    m_bDEmpty = true;
    m_ulDTime = kNoTime;
    m_ulDEnd = kNoTime;
    if (m_bInPlace) {
        m_bIFilled = false;
        AwaitSuperBlock();
        m_unDIndex = 0;
    }
    return QZR_OK;
}

// In states 1 to 4 a de-interleaved block is enough; in other states the next super block must
// also have begun to arrive.
bool CInterleaveBufs::DataAvailable(uint32_t ulAudioState) const
{
    if (ulAudioState >= 1 && ulAudioState <= 4)
        return !m_bDEmpty;
    return !m_bDEmpty && !m_bAwaitingSuperBlock;
}

// At 16 bits, 2 channels and 44,100 Hz, 1764 bytes add 10 ms. Without a valid start time the call
// does nothing; the overload with ulTime sets one.
void CInterleaveBufs::NumDecodedBytes(uint32_t ulBytes)
{
    if (!m_bDecodedTimeValid)
        return;
    m_dDecodedTime = WrapTime(m_dDecodedTime + ulBytes * m_dMsPerByte);
    m_ulDTime = uint32_t(m_dDecodedTime);
}

void CInterleaveBufs::NumDecodedBytes(uint32_t ulTime, uint32_t ulBytes)
{
    m_dDecodedTime = WrapTime(ulTime + ulBytes * m_dMsPerByte);
    m_bDecodedTimeValid = true;
    m_ulDTime = uint32_t(m_dDecodedTime);
}

// Rounds to the nearest byte, not to a whole sample frame, and gives 0 while the duration of a
// byte is unknown.
uint32_t CInterleaveBufs::CalcBytes(double dMs) const
{
    return m_dMsPerByte > 0 ? uint32_t(dMs / m_dMsPerByte + 0.5) : 0;
}

// Marks a partly filled super block as ready, since no further packet will complete it. With one
// slot, a stored block has already done so.
void CInterleaveBufs::OnEndofPackets()
{
    m_bEndOfPackets = true;
    if (Factor() > 1 && !m_bAwaitingSuperBlock)
        m_bIFilled = true;
}

// The buffers keep their size, so packets can follow without AllocIBufs. With the decoded time
// invalid, the next super block starts that timeline anew.
void CInterleaveBufs::DropBothSides()
{
    m_bIFilled = false;
    m_bITimesKnown = false;
    m_bAwaitingSuperBlock = true;
    m_bDEmpty = true;
    m_unICount = 0;
    m_dDecodedTime = 0;
    m_bDecodedTimeValid = false;
    m_ulIStart = m_ulIEnd = m_ulDTime = m_ulDEnd = kNoTime;
}

void CInterleaveBufs::OnSeek()
{
    DropBothSides();
}

void CInterleaveBufs::SwitchOff()
{
    DropBothSides();
}

void CInterleaveBufs::RestartISuperBlock()
{
    m_bIFilled = false;
    AwaitSuperBlock();
    m_ulIStart = m_ulIEnd = kNoTime;
}
