/*
 * Payloads enter through AddASFPacket, and AddASFPayload looks up each one's group and sub-stream
 * and applies the subscription and seek checks. A payload that holds its whole object goes
 * straight to ProcessCompletePayload, while a fragment is copied into m_Pending and
 * CheckForCompletePayload decides whether its object can be built yet. Built packets and loss
 * packets share the m_Finished queue, so the caller receives them in the order they were finished.
 * The seek flags live in the group array handed to the constructor, and this code clears them
 * there as the stream reaches its position.
 */
#include "framework/formats/asf/asf_depacketizer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/formats/asf/asf_guids.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_buffer.h"

namespace {

inline constexpr uint8_t kDepacketizerNoEntry = 0xFF;

// The object number alone is not enough, because two streams may use the same number at the same
// time.
bool DepacketizerFragmentOf(const CQZASFPayload* pFragment, uint8_t ucStreamNumber, uint32_t ulObjectNumber)
{
    return pFragment->m_ucStreamNumber == ucStreamNumber && pFragment->m_ulMediaObjectNumber == ulObjectNumber;
}

}  // namespace

// The groups and maps are kept as bare pointers, so they must outlive this object. A null context
// leaves m_pFactory null; construction reports nothing, and ProcessCompletePayload and
// ProduceLossPacket then return QZR_FAIL.
CQZASFDepacketizer::CQZASFDepacketizer(IUnknown* pContext, CQZStreamInfo* pGroups, uint32_t ulGroupCount,
                                       const uint8_t* pStreamToGroup, const uint8_t* pStreamToSubStream,
                                       uint32_t ulMapSize)
    : m_pContext(QZHeld(pContext)), m_pGroups(pGroups), m_ulGroupCount(ulGroupCount), m_pStreamToGroup(pStreamToGroup),
      m_pStreamToSubStream(pStreamToSubStream), m_ulMapSize(ulMapSize)
{
    if (m_pContext)
        m_pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
}

CQZASFDepacketizer::~CQZASFDepacketizer()
{
    // Releases the queued packets that nobody collected; the fragment records free themselves
    // through their unique_ptr.
    Reset();
    if (m_pFactory)
        m_pFactory->Release();
    if (m_pContext)
        m_pContext->Release();
}

// Pending fragments go without a loss packet, unlike in CheckForIncompletePayload. The waiting and
// index flags of the sub-streams are not touched here.
void CQZASFDepacketizer::Reset()
{
    for (IQZPacket* pPacket : m_Finished)
        pPacket->Release();
    m_Finished.clear();
    for (std::unique_ptr<CQZASFPayload>& pFragment : m_Pending) {
        pFragment->Reset();
        m_Spare.push_back(std::move(pFragment));
    }
    m_Pending.clear();
}

uint32_t CQZASFDepacketizer::GetNumOutputPacketsAvailable() const
{
    return uint32_t(m_Finished.size());
}

QZRESULT CQZASFDepacketizer::GetNextOutputPacket(IQZPacket*& pPacket)
{
    if (m_Finished.empty())
        return QZR_FAIL;
    // The queue's own reference passes to the caller without an extra one being taken, so the
    // caller must release the packet. When the queue is empty, pPacket keeps the value it came
    // with.
    pPacket = m_Finished.front();
    m_Finished.pop_front();
    return QZR_OK;
}

QZRESULT CQZASFDepacketizer::AddASFPacket(CQZASFPacket* pPacket)
{
    if (!pPacket || !pPacket->m_pParsingInfo)
        return QZR_FAIL;
    // A parsed packet with no payloads counts as success. Packets finished before a failing
    // payload stay in the queue.
    QZRESULT res = QZR_OK;
    for (uint32_t i = 0; i < pPacket->m_ulPayloadCount; ++i) {
        res = AddASFPayload(pPacket->m_pPayloads[i]);
        if (res != QZR_OK)
            return res;
    }
    return res;
}

QZRESULT CQZASFDepacketizer::AddASFPayload(const CQZASFPayload& payload)
{
    // The stream number indexes both maps, so it is checked against their size before either is
    // read.
    if (!m_pGroups || !m_ulGroupCount || !m_pStreamToGroup || !m_pStreamToSubStream || !m_ulMapSize ||
        payload.m_ucStreamNumber >= m_ulMapSize)
        return QZR_FAIL;
    const uint8_t ucGroup = m_pStreamToGroup[payload.m_ucStreamNumber];
    const uint8_t ucSubStream = m_pStreamToSubStream[payload.m_ucStreamNumber];
    if (ucGroup == kDepacketizerNoEntry || ucGroup >= m_ulGroupCount || ucSubStream == kDepacketizerNoEntry)
        return QZR_FAIL;
    CQZStreamInfo& group = m_pGroups[ucGroup];
    if (ucSubStream >= group.m_unSubStreamCount || !group.m_pRuleState)
        return QZR_FAIL;
    // Dropping counts as success here and in the seek checks below. A failure code would make
    // AddASFPacket give up on the other payloads of the packet, which may belong to wanted
    // streams.
    if (!group.m_pRuleState->IsSubStreamSubscribed(ucSubStream))
        return QZR_OK;

    CQZSubStreamInfo& subStream = group.m_pSubStreams[ucSubStream];
    // The wait ends at the first byte of a key frame's object. A key frame payload at offset 5 is
    // still dropped, since the start of its object has already gone by.
    if (subStream.m_bWaitingForKeyFrame) {
        if (!payload.m_ulKeyFrame || payload.m_ulOffsetIntoMediaObject != 0)
            return QZR_OK;
        subStream.m_bWaitingForKeyFrame = 0;
    }
    // The first payload at or past the index position ends this check for good. With a position of
    // 9000, a packet at 8000 is dropped and one at 9000 clears the flag, after which one at 8500
    // would pass.
    if (subStream.m_bIndexHit) {
        if (payload.m_ullPacketOffset < subStream.m_ullIndexEntryFileOffset)
            return QZR_OK;
        subStream.m_bIndexHit = 0;
        subStream.m_ulIndexEntryTime = 0;
        subStream.m_ullIndexEntryFileOffset = 0;
    }

    // A payload is a fragment when the object size is known and larger than its own length: 10
    // bytes of a 30-byte object wait in m_Pending, 30 of 30 do not. Without a known size the
    // payload is taken as a whole object.
    if (payload.m_ulMediaObjectSizeKnown && payload.m_ulPayloadLength < payload.m_ulMediaObjectSize) {
        // The fragment has to outlast the packet it came in, so it is copied into a record, taken
        // from m_Spare when one is there.
        std::unique_ptr<CQZASFPayload> pCopy;
        if (!m_Spare.empty()) {
            pCopy = std::move(m_Spare.back());
            m_Spare.pop_back();
        } else {
            pCopy.reset(new (std::nothrow) CQZASFPayload);
            if (!pCopy)
                return QZR_OUTOFMEMORY;
        }
        *pCopy = payload;
        // The fragment must be in m_Pending before the check, which counts what it finds there.
        m_Pending.push_back(std::move(pCopy));
        return CheckForCompletePayload(payload.m_ucStreamNumber, payload.m_ulMediaObjectNumber, ucGroup, ucSubStream);
    }

    // A whole object on a stream means that stream's older fragments are given up. Their loss
    // packet is queued first, so the gap shows up ahead of the new object.
    const QZRESULT res = CheckForIncompletePayload(payload.m_ucStreamNumber, ucGroup);
    if (res != QZR_OK)
        return res;
    const Segment whole = {0, payload.m_ulMediaObjectSize};
    return ProcessCompletePayload(payload, payload.m_pBuffer, payload.m_ulPayloadDataOffset, payload.m_ulPayloadLength,
                                  &whole, 1, ucGroup, ucSubStream);
}

// Matches on the stream alone, so fragments of several objects go together and give one loss
// packet between them. Nothing removed means nothing queued.
QZRESULT CQZASFDepacketizer::CheckForIncompletePayload(uint8_t ucStreamNumber, uint16_t unGroup)
{
    bool bRemoved = false;
    for (size_t i = 0; i < m_Pending.size();) {
        if (m_Pending[i]->m_ucStreamNumber != ucStreamNumber) {
            ++i;
            continue;
        }
        m_Pending[i]->Reset();
        m_Spare.push_back(std::move(m_Pending[i]));
        // The next item slides into position i, which is why i stays put after an erase. The
        // record was moved out first, so this erases an empty pointer.
        m_Pending.erase(m_Pending.begin() + std::ptrdiff_t(i));
        bRemoved = true;
    }
    return bRemoved ? ProduceLossPacket(unGroup) : QZR_OK;
}

// Queues no loss packet itself; a caller that gives up on the object does that separately.
void CQZASFDepacketizer::DropFragments(uint8_t ucStreamNumber, uint32_t ulObjectNumber)
{
    for (size_t i = 0; i < m_Pending.size();) {
        if (!DepacketizerFragmentOf(m_Pending[i].get(), ucStreamNumber, ulObjectNumber)) {
            ++i;
            continue;
        }
        m_Pending[i]->Reset();
        m_Spare.push_back(std::move(m_Pending[i]));
        m_Pending.erase(m_Pending.begin() + std::ptrdiff_t(i));
    }
}

// Returns QZR_OK with nothing queued while bytes are still missing. Once the lengths add up to the
// object size or more, the object is settled: it is either built or dropped as lost.
QZRESULT CQZASFDepacketizer::CheckForCompletePayload(uint8_t ucStreamNumber, uint32_t ulObjectNumber,
                                                     uint16_t unGroup, uint16_t unSubStream)
{
    std::vector<const CQZASFPayload*>& fragments = m_Fragments;
    fragments.clear();
    bool bAgree = true;
    // Summed in 64 bits, since adding 32-bit lengths could wrap and make a full object look short.
    uint64_t ullSum = 0;
    for (const std::unique_ptr<CQZASFPayload>& pPending : m_Pending) {
        const CQZASFPayload* pFragment = pPending.get();
        if (!DepacketizerFragmentOf(pFragment, ucStreamNumber, ulObjectNumber))
            continue;
        // Each fragment is compared with the first one found. Different object sizes or replicated
        // data lengths mean the pieces cannot be joined.
        if (!fragments.empty() && (pFragment->m_ulMediaObjectSize != fragments[0]->m_ulMediaObjectSize ||
                                   pFragment->m_ulReplicatedDataLength != fragments[0]->m_ulReplicatedDataLength))
            bAgree = false;
        fragments.push_back(pFragment);
        ullSum += pFragment->m_ulPayloadLength;
    }
    if (fragments.empty())
        return QZR_OK;
    const uint32_t ulSize = fragments[0]->m_ulMediaObjectSize;
    // Disagreement ends the wait at once, even when the sum is short. Sizes of 30 and 40 under one
    // object number are settled on the second fragment.
    if (bAgree && ullSum < ulSize)
        return QZR_OK;

    // Only fragments that agree and tile the object exactly, each inside its own buffer, make it.
    // Fragments mostly come in order; the sort (which takes a buffer of its own) only when not.
    const auto byOffset = [](const CQZASFPayload* a, const CQZASFPayload* b) {
        return a->m_ulOffsetIntoMediaObject < b->m_ulOffsetIntoMediaObject;
    };
    if (!std::is_sorted(fragments.begin(), fragments.end(), byOffset))
        std::stable_sort(fragments.begin(), fragments.end(), byOffset);
    // ullNext is where the next fragment has to start. Offsets 0, 15 and 20 with 10 bytes each add
    // up to 30, yet fail at the second, because 15 is not 10.
    uint64_t ullNext = 0;
    for (const CQZASFPayload* pFragment : fragments) {
        const uint32_t ulBufferSize = pFragment->m_pBuffer ? pFragment->m_pBuffer->GetSize() : 0;
        if (!bAgree || pFragment->m_ulOffsetIntoMediaObject != ullNext ||
            uint64_t(pFragment->m_ulPayloadDataOffset) + pFragment->m_ulPayloadLength > ulBufferSize) {
            bAgree = false;
            break;
        }
        ullNext += pFragment->m_ulPayloadLength;
    }
    // The end must also match: pieces covering 0 to 25 and 25 to 35 join without a gap but overrun
    // a 30-byte object.
    if (!bAgree || ullNext != ulSize) {
        DropFragments(ucStreamNumber, ulObjectNumber);
        return ProduceLossPacket(unGroup);
    }

    IQZBuffer* pObject = nullptr;
    QZRESULT res = CreateSizedBufferCCF(pObject, m_pFactory ? static_cast<IUnknown*>(m_pFactory) : m_pContext, ulSize,
                                        false, 0);
    if (res != QZR_OK)
        return res;
    m_Segments.clear();
    uint8_t* pDestination = pObject->GetBuffer();
    for (const CQZASFPayload* pFragment : fragments) {
        // The tiling check above keeps each copy inside the ulSize bytes of the new buffer.
        std::memcpy(pDestination + pFragment->m_ulOffsetIntoMediaObject,
                    pFragment->m_pBuffer->GetBuffer() + pFragment->m_ulPayloadDataOffset, pFragment->m_ulPayloadLength);
        m_Segments.push_back({pFragment->m_ulOffsetIntoMediaObject, pFragment->m_ulPayloadLength});
    }
    // The first fragment gives the object its times and key flag; the fragments go after.
    res = ProcessCompletePayload(*fragments[0], pObject, 0, ulSize, m_Segments.data(), uint32_t(m_Segments.size()),
                                 unGroup, unSubStream);
    // The fragments array points at records in m_Pending, and fragments[0] was the payload passed
    // just above, so dropping them sooner would reset a record still in use. They go even when
    // building the packet failed.
    DropFragments(ucStreamNumber, ulObjectNumber);
    pObject->Release();
    return res;
}

QZRESULT CQZASFDepacketizer::ProcessCompletePayload(const CQZASFPayload& payload, IQZBuffer* pBuffer,
                                                    uint32_t ulDataOffset, uint32_t ulDataLength,
                                                    const Segment* pSegments, uint32_t ulSegmentCount, uint16_t unGroup,
                                                    uint16_t unSubStream)
{
    if (!m_pGroups || !m_pFactory || unGroup >= m_ulGroupCount || unSubStream >= m_pGroups[unGroup].m_unSubStreamCount)
        return QZR_FAIL;
    const CQZStreamInfo& group = m_pGroups[unGroup];
    // Each sub-stream has two rules, the even one for key frames and the odd one for the rest.
    // Sub-stream 1 gives rule 2 for a key frame and rule 3 otherwise.
    const uint16_t unRule = uint16_t(2 * unSubStream + (payload.m_ulKeyFrame ? 0 : 1));
    // Audio gets the same flags as a key frame whatever its payload says.
    const uint8_t ucFlags = payload.m_ulKeyFrame || group.GetStreamType() == QZ_ASF_Stream_Audio ? 3 : 2;
    uint32_t ulTime = payload.m_ulSendTime;
    // The comparison keeps the unsigned subtraction from wrapping. With a preroll of 5000, a
    // presentation time of 6000 gives 1000, while 3000 falls back to the send time.
    if (payload.m_ulPresentationTimeKnown && payload.m_ulPresentationTime >= payload.m_ulPreroll)
        ulTime = payload.m_ulPresentationTime - payload.m_ulPreroll;

    if (!pBuffer)
        return QZR_FAIL;
    IQZBuffer* pData = nullptr;
    // Data that fills the buffer shares it through an extra reference; a part of a larger buffer
    // gets a nested buffer over that range.
    if (ulDataOffset == 0 && ulDataLength == pBuffer->GetSize()) {
        pData = QZHeld(pBuffer);
    } else {
        QZRESULT res = CQZNestedBuffer::CreateNestedBuffer(pBuffer, ulDataOffset, ulDataLength, pData);
        if (res != QZR_OK)
            return res;
    }
    IQZMultiPayloadPacket* pPacket = nullptr;
    QZRESULT res = CreateInstanceCCF(IID_IQZMultiPayloadPacket, reinterpret_cast<void**>(&pPacket), m_pFactory);
    if (res == QZR_OK && pPacket)
        res = pPacket->Set(pData, ulTime, unGroup, ucFlags, unRule);
    else if (res == QZR_OK)
        res = QZR_OUTOFMEMORY;
    if (res == QZR_OK)
        res = pPacket->SetNumPayloads(ulSegmentCount);
    for (uint32_t i = 0; res == QZR_OK && i < ulSegmentCount; ++i)
        res = pPacket->SetPayloadInfo(i, pSegments[i].ulOffset, pSegments[i].ulLength);
    // Drops this method's own reference on success and failure alike, whichever way pData was
    // obtained.
    pData->Release();
    // On success the packet's reference moves into m_Finished; otherwise it is released below.
    if (res == QZR_OK)
        return AppendFinished(pPacket);
    if (pPacket)
        pPacket->Release();
    return res;
}

// A loss packet carries no data, and its time, flags and rule are 0; the group index is what tells
// the consumer where the gap is.
QZRESULT CQZASFDepacketizer::ProduceLossPacket(uint16_t unGroup)
{
    if (!m_pFactory || unGroup >= m_ulGroupCount)
        return QZR_FAIL;
    IQZMultiPayloadPacket* pPacket = nullptr;
    QZRESULT res = CreateInstanceCCF(IID_IQZMultiPayloadPacket, reinterpret_cast<void**>(&pPacket), m_pFactory);
    if (res != QZR_OK || !pPacket)
        return res != QZR_OK ? res : QZR_OUTOFMEMORY;
    pPacket->SetAsLost();
    res = pPacket->Set(nullptr, 0, unGroup, 0, 0);
    if (res == QZR_OK)
        return AppendFinished(pPacket);
    pPacket->Release();
    return res;
}

// Takes over the caller's reference, so the caller must not release the packet afterwards.
QZRESULT CQZASFDepacketizer::AppendFinished(IQZPacket* pPacket)
{
    m_Finished.push_back(pPacket);
    return QZR_OK;
}
