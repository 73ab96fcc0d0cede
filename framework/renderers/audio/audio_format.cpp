/*
 * Turns packets from the engine into timed PCM frames. Init derives the format from header values,
 * Enqueue stores whatever CreateAssembledPacket builds in a queue that owns its packets, and
 * CreateAudioFrame calls DecodeAudioData until a frame survives trimming at the discard time.
 * DiscardAudioUntil sets that time, and the first frame reaching past it clears it again. The
 * conversions read m_pFormat directly, so Init has to come before them and before frame
 * production.
 */
#include "framework/renderers/audio/audio_format.h"

#include <algorithm>
#include <new>

#include "framework/renderers/audio/audio_renderer.h"
#include "framework/runtime/qz_guids.h"

namespace {

void DeleteMediaPacket(CMediaPacket* pPacket)
{
    CMediaPacket::DeletePacket(pPacket);
}

// Orders two 32-bit times by their signed difference, so the order holds across wraparound:
// Signed(5, 0xFFFFFFFB) is 10, and 5 counts as the later time. The times must lie less than 2^31
// apart.
int32_t Signed(uint32_t a, uint32_t b)
{
    return int32_t(a - b);
}

}  // namespace

// Takes its own references on the factory and on the renderer's context, either of which may be
// null. The renderer itself is not kept.
CAudioFormat::CAudioFormat(IQZCommonClassFactory* pFactory, CAudioRenderer* pRenderer) : m_pFactory(pFactory)
{
    if (m_pFactory)
        m_pFactory->AddRef();
    m_pContext = pRenderer ? pRenderer->GetContext() : nullptr;
    if (m_pContext)
        m_pContext->AddRef();
}

CAudioFormat::~CAudioFormat()
{
    delete m_pFormat;
    ClearQueue();
    if (m_pFactory)
        m_pFactory->Release();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT CAudioFormat::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {{&IID_IUnknown, this}};
    return QIFind(entries, iid, out);
}

QZRESULT CAudioFormat::Init(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_FAIL;
    delete m_pFormat;
    m_pFormat = new (std::nothrow) QZAudioFormat;
    if (!m_pFormat)
        return QZR_FAIL;
    uint32_t channels = 1;
    uint32_t bits = 16;
    uint32_t rate = 8000;
    pHeader->GetPropertyULONG32("Channels", channels);
    pHeader->GetPropertyULONG32("BitsPerSample", bits);
    pHeader->GetPropertyULONG32("SamplesPerSecond", rate);
    const uint32_t p = rate * bits * channels;
    // P x 200 must fit in 32 bits.
    if (p > 21474835)
        return QZR_FAIL;
    m_pFormat->uChannels = uint16_t(channels);
    m_pFormat->uBitsPerSample = uint16_t(bits);
    m_pFormat->ulSamplesPerSec = rate;
    // The bytes of 200 ms plus one sample frame, modulo 65536. The defaults give 128000 * 200 /
    // 8000 = 3200, plus 2, so 3202; six 32-bit channels at 96000 give 460824, which becomes 2072.
    m_pFormat->ulMaxBlockSize = ((p * 200) / 8000 + (channels * bits) / 8) % 65536;
    return QZR_OK;
}

QZRESULT CAudioFormat::GetAudioFormat(QZAudioFormat& format) const
{
    if (!m_pFormat)
        return QZR_NOT_INITIALIZED;
    format = *m_pFormat;
    return QZR_OK;
}

// Succeeds even when CreateAssembledPacket returns null and nothing is queued. The caller keeps
// its own reference on pPacket.
QZRESULT CAudioFormat::Enqueue(IQZPacket* pPacket)
{
    if (CMediaPacket* assembled = CreateAssembledPacket(pPacket))
        m_queue.push_back(assembled);
    return QZR_OK;
}

CMediaPacket* CAudioFormat::PeekAudioPacket() const
{
    return m_queue.empty() ? nullptr : m_queue.front();
}

// Hands ownership of the head to the caller, who deletes it or gives it back with PutAudioPacket.
// PeekAudioPacket leaves the packet owned by the queue.
CMediaPacket* CAudioFormat::GetAudioPacket()
{
    if (m_queue.empty())
        return nullptr;
    CMediaPacket* head = m_queue.front();
    m_queue.pop_front();
    return head;
}

// Takes ownership of the packet and puts it at the tail, not back at the head.
QZRESULT CAudioFormat::PutAudioPacket(CMediaPacket* pPacket)
{
    if (!pPacket)
        return QZR_FAIL;
    m_queue.push_back(pPacket);
    return QZR_OK;
}

void CAudioFormat::DiscardAudioUntil(uint32_t ulTime)
{
    // The discard time is never the none value.
    m_ulDiscardTime = ulTime == AUDIO_NO_TIME ? 0 : ulTime;
    // Packets go by their start time alone and stop at the first one not before the discard time.
    // With 100, 120 and 140 queued, a discard time of 121 leaves only 140.
    while (!m_queue.empty() && m_queue.front()->time < m_ulDiscardTime) {
        DeleteMediaPacket(m_queue.front());
        m_queue.pop_front();
    }
}

void CAudioFormat::ClearQueue()
{
    for (CMediaPacket* packet : m_queue)
        DeleteMediaPacket(packet);
    m_queue.clear();
}

void CAudioFormat::Reset()
{
    m_ulDiscardTime = AUDIO_NO_TIME;
    ClearQueue();
}

uint32_t CAudioFormat::GetDefaultPreroll(IQZValues*)
{
    return 2000;
}

uint32_t CAudioFormat::GetMaximumPreroll(IQZValues*)
{
    return 7500;
}

bool CAudioFormat::CanChangeAudioStream()
{
    return false;
}

CMediaPacket* CAudioFormat::CreateAssembledPacket(IQZPacket*)
{
    return nullptr;
}

QZRESULT CAudioFormat::DecodeAudioData(QZAudioData&, bool)
{
    return QZR_NOTIMPL;
}

void CAudioFormat::OverrideFactory(IQZCommonClassFactory* pFactory)
{
    if (!pFactory)
        return;
    // The new reference is taken before the old one is dropped, so passing the factory already
    // held does not destroy it.
    pFactory->AddRef();
    if (m_pFactory)
        m_pFactory->Release();
    m_pFactory = pFactory;
}

// Returns the first frame that has data left after trimming, or the first result of
// DecodeAudioData other than QZR_OK. The loop ends only if each QZR_OK from the decoder means
// progress. The caller owns record.pData afterwards.
QZRESULT CAudioFormat::CreateAudioFrame(QZAudioData& record, uint32_t ulAudioState)
{
    const bool bFlush = ulAudioState == AUDIO_STATE_END_OF_PACKETS;
    for (;;) {
        // A buffer left by the caller or by a dropped frame is released before decoding writes a
        // new one.
        if (record.pData) {
            record.pData->Release();
            record.pData = nullptr;
        }
        record.ulAudioTime = 0;
        const QZRESULT res = DecodeAudioData(record, bFlush);
        if (res != QZR_OK)
            return res;
        if (!record.pData)
            continue;
        if (!AdjustAudioData(record))
            continue;
        // Once a frame ends at least 1 ms past the discard time, later frames need no trimming.
        // With a discard time of 120, the frame 120..140 clears it.
        if (m_ulDiscardTime != AUDIO_NO_TIME &&
            Signed(record.ulAudioTime + ConvertBytesToMs(record.pData->GetSize()), m_ulDiscardTime) >= 1)
            m_ulDiscardTime = AUDIO_NO_TIME;
        return QZR_OK;
    }
}

// False tells CreateAudioFrame to drop the frame: it ended by the discard time or could not be
// clipped.
bool CAudioFormat::AdjustAudioData(QZAudioData& record)
{
    if (m_ulDiscardTime == AUDIO_NO_TIME || Signed(record.ulAudioTime, m_ulDiscardTime) >= 0)
        return true;
    return ClipAudioBuffer(record, m_ulDiscardTime, true);
}

// Cuts the part before ulTime (bFromStart) or after it, replacing record.pData with a new buffer.
// On false the record is unchanged. Clipping from the start expects ulTime not to precede the
// frame, which AdjustAudioData ensures.
bool CAudioFormat::ClipAudioBuffer(QZAudioData& record, uint32_t ulTime, bool bFromStart)
{
    if (!record.pData || !m_pFormat || !m_pFactory)
        return false;
    const uint32_t c = m_pFormat->uChannels;
    const uint32_t b = m_pFormat->uBitsPerSample;
    const uint32_t r = m_pFormat->ulSamplesPerSec;
    const uint32_t start = record.ulAudioTime;
    const uint32_t length = record.pData->GetSize();
    const uint32_t duration = ConvertBytesToMs(length);
    const uint32_t frameBytes = (c * b) / 8;
    const auto bytesOf = [&](uint32_t ms) {
        // Rounds to the nearest byte, then down to a whole sample frame so channels stay aligned.
        // For 5 ms of 16-bit stereo at 44100, 882.5 bytes become 882, then 880.
        const uint64_t bytes = (uint64_t(ms) * c * b * r + 4000) / 8000;
        return frameBytes ? uint32_t(bytes - bytes % frameBytes) : uint32_t(bytes);
    };
    uint32_t keepFrom = 0;
    uint32_t keepLength = 0;
    if (bFromStart) {
        if (Signed(start + duration, ulTime) < 1)
            return false;
        keepFrom = std::min(bytesOf(ulTime - start), length);
        keepLength = length - keepFrom;
    } else {
        if (Signed(start, ulTime) >= 0)
            return false;
        keepLength = length - std::min(bytesOf(start + duration - ulTime), length);
    }
    IQZBuffer* cut = nullptr;
    if (QZ_FAILED(m_pFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&cut))) || !cut)
        return false;
    if (QZ_FAILED(cut->Set(record.pData->GetBuffer() + keepFrom, keepLength))) {
        cut->Release();
        return false;
    }
    // The old buffer is the source for Set, so it is released only once Set has succeeded.
    record.pData->Release();
    record.pData = cut;
    if (bFromStart)
        record.ulAudioTime = ulTime;
    return true;
}

uint32_t CAudioFormat::ConvertBytesToMs(uint32_t ulBytes) const
{
    const uint32_t d = m_pFormat->uChannels * m_pFormat->ulSamplesPerSec * m_pFormat->uBitsPerSample;
    if (d == 0)
        return 0;
    const uint32_t n = ulBytes * 8000;
    // Adding d / 2 rounds to nearest. 4500 bytes of 16-bit stereo at 44100 give 36000000 / 1411200
    // = 25, remainder 720000, which rounds up to 26.
    return n / d + (n % d + d / 2) / d;
}

uint32_t CAudioFormat::ConvertSamplesToMs(uint32_t ulSamples) const
{
    const uint32_t d = m_pFormat->uChannels * m_pFormat->ulSamplesPerSec;
    if (d == 0)
        return 0;
    // Samples count per channel, so stereo at 44100 has 88200 a second. Taking whole seconds out
    // first keeps the product with 1000 small.
    return (ulSamples / d) * 1000 + ((ulSamples % d) * 1000 + 500) / d;
}

uint32_t CAudioFormat::ConvertBytesToSamples(uint32_t ulBytes) const
{
    const uint32_t b = m_pFormat->uBitsPerSample;
    if (b == 0)
        return 0;
    // At 16 bits, 7 bytes give (7 * 8 + 8) / 16 = 4 samples.
    return (ulBytes / b) * 8 + ((ulBytes % b) * 8 + b / 2) / b;
}

uint32_t CAudioFormat::ConvertSamplesToBytes(uint32_t ulSamples) const
{
    const uint32_t b = m_pFormat->uBitsPerSample;
    return (ulSamples / 8) * b + ((ulSamples % 8) * b + 4) / 8;
}

uint32_t CAudioFormat::ConvertMsToTime(uint32_t ulMs) const
{
    const uint32_t r = m_pFormat->ulSamplesPerSec;
    // At 44100, 1500 ms is 44100 + 22050 = 66150 ticks, counted per sample frame whatever the
    // channel count.
    return (ulMs / 1000) * r + (r * (ulMs % 1000) + 500) / 1000;
}

uint32_t CAudioFormat::ConvertTimeToMs(uint32_t ulTime) const
{
    const uint32_t r = m_pFormat->ulSamplesPerSec;
    if (r == 0)
        return 0;
    // At 44100, 22 ticks give 44050 / 44100 = 0 and 23 give 45050 / 44100 = 1.
    return (ulTime / r) * 1000 + ((ulTime % r) * 1000 + r / 2) / r;
}
