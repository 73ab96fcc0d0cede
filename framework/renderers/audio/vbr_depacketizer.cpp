/*
 * Turns accepted payloads into single-frame packets that wait in m_output until GetPacket takes
 * them. PutPacket checks the payload first, then settles its time against m_ulExpectedTime, and
 * only then handles whole frames or a piece. Pieces wait in m_fragments until their sizes add up
 * to the frame. Both queues own one reference per packet. Init must have succeeded first, since
 * MakePacket builds everything through the factory fetched there.
 */
#include "framework/renderers/audio/vbr_depacketizer.h"

#include <cstring>

#include "framework/runtime/big_endian.h"
#include "framework/runtime/qz_guids.h"

namespace {

// What a payload holds: its frames (table and frame bytes) or one piece of a larger frame.
struct VBRPayload {
    bool fragment = false;
    uint32_t frames = 0;
    uint32_t tableBytes = 0;
};

// Tells whole frames from a piece by comparing the sizes in the table with the payload's length.
// With a 32-bit table and sizes 40 and 60, the payload must be exactly 2 + 4 + 100 = 106 bytes.
bool CheckPayload(const uint8_t* pData, uint32_t ulLength, VBRPayload& out)
{
    if (ulLength < 2)
        return false;
    const uint32_t bits = QZReadBE16(pData);
    // The length is in bits and rounds up to bytes: 16 gives one 16-bit size, while 8 gives a
    // 1-byte table, which cannot hold a size and is refused.
    const uint32_t tableBytes = (bits + 7) / 8;
    if (tableBytes == 0 || tableBytes % 2)
        return false;
    const uint32_t n = tableBytes / 2;
    uint64_t total = 2 + uint64_t(tableBytes);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t at = 2 + 2 * uint64_t(i);
        // A table may claim more entries than the payload holds, so those are not read. total
        // already counts the whole table, so with several entries such a payload fails the last
        // comparison.
        if (at + 2 <= ulLength)
            total += QZReadBE16(pData + at);
    }
    out.frames = n;
    out.tableBytes = tableBytes;
    // Only a lone frame may be split: 60 bytes of a 150-byte frame arrive in a 64-byte payload,
    // less than 2 + 2 + 150 = 154. Bytes left over after a lone whole frame are accepted.
    if (n == 1) {
        if (total <= ulLength)
            return true;
        // A piece of a frame: the table length, the whole frame's size, then the piece.
        if (ulLength < 4)
            return false;
        out.fragment = true;
        return true;
    }
    return total == ulLength;
}

}  // namespace

CVBRSimpleDepacketizer::~CVBRSimpleDepacketizer()
{
    ReleaseFragments();
    for (IQZPacket* packet : m_output)
        packet->Release();
    m_output.clear();
    if (m_pFactory)
        m_pFactory->Release();
}

QZRESULT CVBRSimpleDepacketizer::Init(IUnknown* pContext, double dFrameDuration, uint16_t unStreamNumber,
                                      uint16_t unRule, bool bLossPackets)
{
    if (!pContext)
        return QZR_FAIL;
    m_dFrameDuration = dFrameDuration;
    m_unStreamNumber = unStreamNumber;
    m_unRule = unRule;
    m_bLossPackets = bLossPackets;
    if (m_pFactory) {
        m_pFactory->Release();
        m_pFactory = nullptr;
    }
    const QZRESULT res = pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
    if (QZ_SUCCEEDED(res)) {
        m_ulExpectedTime = 0;
        m_bAfterSeek = false;
    }
    return res;
}

QZRESULT CVBRSimpleDepacketizer::GetPacket(IQZPacket*& pPacket)
{
    pPacket = nullptr;
    if (m_output.empty())
        return QZR_FAIL;
    pPacket = m_output.front();
    m_output.pop_front();
    return QZR_OK;
}

QZRESULT CVBRSimpleDepacketizer::OnSeek()
{
    // Only marks the seek. The next valid payload drops the held pieces and restarts the clock;
    // packets already in m_output stay there.
    m_bAfterSeek = true;
    return QZR_OK;
}

void CVBRSimpleDepacketizer::ReleaseFragments()
{
    for (IQZPacket* packet : m_fragments)
        packet->Release();
    m_fragments.clear();
}

QZRESULT CVBRSimpleDepacketizer::PutPacket(IQZPacket* pPacket)
{
    if (!pPacket)
        return QZR_FAIL;
    // Returns before the expected time or the seek flag is touched, so both still apply to the
    // next payload.
    if (pPacket->IsLost())
        return QZR_OK;
    IQZBuffer* buffer = pPacket->GetBuffer();
    if (!buffer)
        return QZR_FAIL;
    const uint8_t* data = buffer->GetBuffer();
    const uint32_t length = buffer->GetSize();
    VBRPayload payload;
    QZRESULT res = QZR_OK;
    if (!data || !CheckPayload(data, length, payload)) {
        buffer->Release();
        return QZR_FAIL;
    }
    const uint32_t t = pPacket->GetTime();
    bool gapFailed = false;
    // One unit of slack absorbs truncated frame durations: when 100 is expected, 101 is on time
    // and 102 is a gap.
    if (m_ulExpectedTime + 1 < t && !m_bAfterSeek) {
        if (m_bLossPackets)
            res = GenerateAndQueueLossPackets(m_ulExpectedTime, t);
        if (QZ_SUCCEEDED(res))
            m_ulExpectedTime = t;
        else
            gapFailed = true;
    }
    if (m_bAfterSeek) {
        ReleaseFragments();
        m_ulExpectedTime = t;
        m_bAfterSeek = false;
    }
    if (payload.fragment) {
        res = PutFragment(pPacket, t);
    } else if (!gapFailed) {
        // Whole frames end the wait for the pieces held so far.
        ReleaseFragments();
        const uint8_t* frame = data + 2 + payload.tableBytes;
        for (uint32_t i = 0; i < payload.frames && QZ_SUCCEEDED(res); ++i) {
            const uint32_t size = QZReadBE16(data + 2 + 2 * i);
            IQZPacket* made = nullptr;
            // Multiplying by the index keeps truncation from adding up: at 100.4 per frame, frame
            // 3 gets offset 301, where adding 100 three times would give 300.
            res = MakePacket(t + uint32_t(i * m_dFrameDuration), frame, size, false, made);
            if (QZ_SUCCEEDED(res))
                m_output.push_back(made);
            frame += size;
        }
        if (QZ_SUCCEEDED(res))
            m_ulExpectedTime = t + uint32_t(payload.frames * m_dFrameDuration);
    }
    buffer->Release();
    return res;
}

QZRESULT CVBRSimpleDepacketizer::PutFragment(IQZPacket* pPacket, uint32_t ulTime)
{
    // A piece of a later frame: the unfinished one will never be completed.
    if (!m_fragments.empty() && m_fragments.front()->GetTime() < ulTime)
        ReleaseFragments();
    // The piece must outlive this call, so the queue takes its own reference; the caller keeps the
    // one it has.
    pPacket->AddRef();
    m_fragments.push_back(pPacket);
    IQZBuffer* first = m_fragments.front()->GetBuffer();
    const uint32_t frameSize = QZReadBE16(first->GetBuffer() + 2);
    first->Release();
    uint64_t pieces = 0;
    for (IQZPacket* fragment : m_fragments) {
        IQZBuffer* piece = fragment->GetBuffer();
        // CheckPayload accepts a piece only with its 4 header bytes, so the subtraction cannot
        // wrap.
        pieces += piece->GetSize() - 4;
        piece->Release();
    }
    if (pieces > frameSize) {
        // Pieces past the frame's size can never make that frame.
        ReleaseFragments();
        return QZR_OK;
    }
    if (pieces < frameSize)
        return QZR_OK;
    IQZBuffer* joined = nullptr;
    QZRESULT res = m_pFactory ? m_pFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&joined)) : QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = joined->SetSize(frameSize);
    if (QZ_SUCCEEDED(res)) {
        uint8_t* out = joined->GetBuffer();
        // Pieces are copied in arrival order, and their total equals frameSize here, so they fill
        // the buffer exactly.
        for (IQZPacket* fragment : m_fragments) {
            IQZBuffer* piece = fragment->GetBuffer();
            std::memcpy(out, piece->GetBuffer() + 4, piece->GetSize() - 4);
            out += piece->GetSize() - 4;
            piece->Release();
        }
    }
    // Read before ReleaseFragments empties the queue; the joined frame takes the time of its first
    // piece.
    const uint32_t time = m_fragments.front()->GetTime();
    IQZPacket* made = nullptr;
    if (QZ_SUCCEEDED(res))
        res = MakePacket(time, joined->GetBuffer(), frameSize, false, made);
    if (joined)
        joined->Release();
    ReleaseFragments();
    if (QZ_SUCCEEDED(res)) {
        m_output.push_back(made);
        m_ulExpectedTime = time + uint32_t(m_dFrameDuration);
    }
    return res;
}

QZRESULT CVBRSimpleDepacketizer::GenerateAndQueueLossPackets(uint32_t ulFrom, uint32_t ulTo)
{
    if (ulFrom >= ulTo)
        return QZR_FAIL;
    if (m_dFrameDuration == 0)
        return QZR_OK;
    // Only whole frame durations are filled: from 1000 to 1250 at 100 gives k = 2, at 1000 and
    // 1100, and the last 50 get no packet.
    const auto k = uint32_t((ulTo - ulFrom) / m_dFrameDuration);
    for (uint32_t i = 0; i < k; ++i) {
        IQZPacket* made = nullptr;
        const QZRESULT res = MakePacket(ulFrom + uint32_t(i * m_dFrameDuration), nullptr, 0, true, made);
        if (QZ_FAILED(res))
            return res;
        m_output.push_back(made);
    }
    return QZR_OK;
}

QZRESULT CVBRSimpleDepacketizer::MakePacket(uint32_t ulTime, const uint8_t* pData, uint32_t ulLength, bool bLost,
                                            IQZPacket*& pPacket)
{
    pPacket = nullptr;
    // A lost packet needs no data and is made with a null buffer; a real one with no bytes is
    // refused.
    if (!m_pFactory || (!bLost && (!pData || ulLength == 0)))
        return QZR_FAIL;
    IQZBuffer* buffer = nullptr;
    QZRESULT res = QZR_OK;
    if (!bLost) {
        res = m_pFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&buffer));
        if (QZ_SUCCEEDED(res))
            res = buffer->Set(pData, ulLength);
    }
    if (QZ_SUCCEEDED(res))
        res = m_pFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pPacket));
    if (QZ_SUCCEEDED(res))
        res = pPacket->Set(buffer, ulTime, m_unStreamNumber, 1, m_unRule);
    if (QZ_SUCCEEDED(res) && bLost)
        res = pPacket->SetAsLost();
    if (buffer)
        buffer->Release();
    // On failure the half-made packet is released and pPacket is null again, so callers queue it
    // only on success.
    if (QZ_FAILED(res) && pPacket) {
        pPacket->Release();
        pPacket = nullptr;
    }
    return res;
}
