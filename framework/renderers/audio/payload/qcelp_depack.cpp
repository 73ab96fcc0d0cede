/*
 * Splits payloads into QCELP frames, puts interleaved frames back in time order and hands them to
 * a callback. OnPacket stores each frame as a packet in the slot for its place in the group, and
 * Flush delivers the slots in order. Without interleaving each payload is flushed at once;
 * otherwise a group goes out when the next one starts or when Flush is called. Init must succeed
 * first, as it creates the slots.
 */
#include "framework/renderers/audio/payload/qcelp_depack.h"

#include <new>

#include "framework/renderers/audio/payload/mp4a_payload_format.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

QcelpDepack::~QcelpDepack()
{
    ClearSlots();
    delete[] m_ppSlots;
    if (m_pFactory)
        m_pFactory->Release();
}

uint32_t QcelpDepack::FrameSize(uint8_t ucRate)
{
    // Sizes include the rate byte itself, so a frame of rate 0 is that byte alone. The 0 for rates
    // from 5 up marks an invalid frame.
    static const uint32_t kSizes[] = {1, 4, 8, 17, 35};
    return ucRate < 5 ? kSizes[ucRate] : 0;
}

QZRESULT QcelpDepack::Init(FrameCallback callback, void* pUser, IQZCommonClassFactory* pFactory)
{
    if (!callback || !pUser || !pFactory)
        return QZR_FAIL;
    m_callback = callback;
    m_pUser = pUser;
    pFactory->AddRef();
    if (m_pFactory)
        m_pFactory->Release();
    m_pFactory = pFactory;
    if (!m_ppSlots) {
        // The parentheses set the slots to null, which the other methods read as empty.
        m_ppSlots = new (std::nothrow) IQZPacket*[kSlots]();
        if (!m_ppSlots)
            return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}

void QcelpDepack::ClearSlots()
{
    if (!m_ppSlots)
        return;
    for (uint32_t i = 0; i < kSlots; ++i) {
        if (m_ppSlots[i])
            m_ppSlots[i]->Release();
        m_ppSlots[i] = nullptr;
    }
}

QZRESULT QcelpDepack::Reset()
{
    ClearSlots();
    m_bLoss = false;
    m_ucGroupCount = 0;
    return QZR_OK;
}

void QcelpDepack::Flush()
{
    if (m_ppSlots) {
        for (uint32_t i = 0; i < kSlots; ++i) {
            IQZPacket* packet = m_ppSlots[i];
            if (!packet) {
                // An empty slot flags the next frame delivered. With interleave 2 and the packet
                // of index 1 missing, slots 1, 4 and 7 are empty, so the frames in 2, 5 and 8
                // carry the flag.
                m_bLoss = true;
                continue;
            }
            IQZBuffer* buffer = packet->GetBuffer();
            if (buffer) {
                m_callback(m_pUser, packet->GetTime(), buffer->GetBuffer(), buffer->GetSize(), m_bLoss);
                buffer->Release();
            }
            m_bLoss = false;
            packet->Release();
            m_ppSlots[i] = nullptr;
        }
    }
    // Empty slots after the last frame are no loss; without this, they would flag the next group's
    // first frame.
    m_bLoss = false;
    m_ucGroupCount = 0;
}

void QcelpDepack::CountTowardGroup()
{
    // A group is interleave + 1 packets. With interleave 2 the fourth call flushes the first three
    // and counts itself as 1.
    if (m_ucInterleave > 0 && m_ucGroupCount >= m_ucInterleave + 1) {
        Flush();
        m_ucGroupCount = 0;
    }
    ++m_ucGroupCount;
}

void QcelpDepack::OnLoss(uint32_t ulCount)
{
    // Without interleaving the next frame follows the loss; with it, the lost packet's slots
    // stay empty, which flags the frames after them.
    if (m_ucInterleave == 0) {
        m_bLoss = true;
        return;
    }
    for (uint32_t i = 0; i < ulCount; ++i)
        CountTowardGroup();
}

QZRESULT QcelpDepack::OnPacket(uint32_t ulTime, const uint8_t* pPayload, uint32_t ulSize)
{
    if (!pPayload || ulSize == 0 || !m_ppSlots)
        return QZR_FAIL;
    // For a first byte of 0x11 the interleave is 2 and the index 1.
    const uint8_t interleave = (pPayload[0] >> 3) & 7;
    const uint8_t index = pPayload[0] & 7;
    QZRESULT res = QZR_OK;
    if (m_ulFrameSize == 0 && index <= interleave) {
        m_ulFrameSize = ulSize > 1 ? FrameSize(pPayload[1]) : 0;
        if (m_ulFrameSize == 0)
            res = QZR_INVALID_INTERLEAVER;
    }
    // Each frame is cut at the size its own rate byte gives.
    uint32_t offsets[kMaxFramesPerPayload + 1];
    uint32_t sizes[kMaxFramesPerPayload + 1];
    uint32_t count = 0;
    if (QZ_SUCCEEDED(res) && index > interleave)
        res = QZR_FAIL;
    for (uint32_t pos = 1; QZ_SUCCEEDED(res) && pos < ulSize;) {
        const uint32_t size = FrameSize(pPayload[pos]);
        if (size == 0 || pos + size > ulSize)
            break;
        if (count == kMaxFramesPerPayload) {
            res = QZR_FAIL;
            break;
        }
        offsets[count] = pos;
        sizes[count] = size;
        ++count;
        pos += size;
    }
    // Every slot the payload addresses must lie inside the group.
    if (QZ_SUCCEEDED(res) && count > 0 && index + (count - 1) * (interleave + 1u) >= kSlots)
        res = QZR_FAIL;
    if (QZ_FAILED(res)) {
        if (interleave == 0)
            Flush();
        return res;
    }
    m_ucInterleave = interleave;
    // Counting comes before storing, so a full group is delivered before its slots are reused.
    if (interleave > 0)
        CountTowardGroup();
    for (uint32_t k = 0; k < count; ++k) {
        IQZBuffer* buffer = nullptr;
        IQZPacket* packet = nullptr;
        res = CreateAndSetBufferCCF(buffer, pPayload + offsets[k], sizes[k], m_pFactory);
        if (QZ_SUCCEEDED(res) && buffer)
            res = m_pFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&packet));
        if (QZ_SUCCEEDED(res) && packet)
            res = packet->Set(buffer, ulTime + k * (interleave + 1u) * m_ulFrameDuration, 0, 0, 0);
        if (buffer)
            buffer->Release();
        if (QZ_FAILED(res) || !packet) {
            if (packet)
                packet->Release();
            if (QZ_SUCCEEDED(res))
                res = QZR_OUTOFMEMORY;
            continue;
        }
        // With interleave 2 and index 1, frames 0, 1 and 2 go to slots 1, 4 and 7, their times
        // three frame durations apart. A repeated packet replaces the earlier one.
        IQZPacket*& slot = m_ppSlots[index + k * (interleave + 1u)];
        if (slot)
            slot->Release();
        slot = packet;
    }
    if (interleave == 0)
        Flush();
    return res;
}
