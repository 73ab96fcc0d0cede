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

bool DepacketizerFragmentOf(const CQZASFPayload* pFragment, uint8_t ucStreamNumber, uint32_t ulObjectNumber)
{
    return pFragment->m_ucStreamNumber == ucStreamNumber && pFragment->m_ulMediaObjectNumber == ulObjectNumber;
}

}  // namespace

CQZASFDepacketizer::CQZASFDepacketizer(IUnknown* pContext, CQZStreamInfo* pGroups, uint32_t ulGroupCount,
                                       const uint8_t* pStreamToGroup, const uint8_t* pStreamToSubStream,
                                       uint32_t ulMapSize)
    : m_pContext(QZHeld(pContext)), m_pGroups(pGroups), m_ulGroupCount(ulGroupCount), m_pStreamToGroup(pStreamToGroup),
      m_pStreamToSubStream(pStreamToSubStream), m_ulMapSize(ulMapSize)
{
}

CQZASFDepacketizer::~CQZASFDepacketizer()
{
    Reset();
    delete m_pFinished;
    delete m_pPending;
    if (m_pContext)
        m_pContext->Release();
}

void CQZASFDepacketizer::Reset()
{
    while (m_pFinished && !m_pFinished->IsEmpty())
        static_cast<IQZPacket*>(m_pFinished->RemoveHead())->Release();
    while (m_pPending && !m_pPending->IsEmpty())
        delete static_cast<CQZASFPayload*>(m_pPending->RemoveHead());
}

uint32_t CQZASFDepacketizer::GetNumOutputPacketsAvailable() const
{
    return m_pFinished ? uint32_t(m_pFinished->GetCount()) : 0;
}

QZRESULT CQZASFDepacketizer::GetNextOutputPacket(IQZPacket*& pPacket)
{
    if (!m_pFinished || m_pFinished->IsEmpty())
        return QZR_FAIL;
    pPacket = static_cast<IQZPacket*>(m_pFinished->RemoveHead());
    return QZR_OK;
}

QZRESULT CQZASFDepacketizer::AddASFPacket(CQZASFPacket* pPacket)
{
    if (!pPacket || !pPacket->m_pParsingInfo)
        return QZR_FAIL;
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
    if (!group.m_pRuleState->IsSubStreamSubscribed(ucSubStream))
        return QZR_OK;

    CQZSubStreamInfo& subStream = group.m_pSubStreams[ucSubStream];
    if (subStream.m_bWaitingForKeyFrame) {
        if (!payload.m_ulKeyFrame || payload.m_ulOffsetIntoMediaObject != 0)
            return QZR_OK;
        subStream.m_bWaitingForKeyFrame = 0;
    }
    if (subStream.m_bIndexHit) {
        if (payload.m_ullPacketOffset < subStream.m_ullIndexEntryFileOffset)
            return QZR_OK;
        subStream.m_bIndexHit = 0;
        subStream.m_ulIndexEntryTime = 0;
        subStream.m_ullIndexEntryFileOffset = 0;
    }

    if (payload.m_ulMediaObjectSizeKnown && payload.m_ulPayloadLength < payload.m_ulMediaObjectSize) {
        if (!m_pPending)
            m_pPending = new (std::nothrow) CQZSimpleList;
        auto* pCopy = new (std::nothrow) CQZASFPayload(payload);
        if (!m_pPending || !pCopy || !m_pPending->AddTail(pCopy)) {
            delete pCopy;
            return QZR_OUTOFMEMORY;
        }
        return CheckForCompletePayload(payload.m_ucStreamNumber, payload.m_ulMediaObjectNumber, ucGroup, ucSubStream);
    }

    QZRESULT res = CheckForIncompletePayload(payload.m_ucStreamNumber, ucGroup);
    if (res != QZR_OK)
        return res;
    CQZASFPayload whole(payload);
    res = whole.SetNumSegments(1);
    if (res == QZR_OK)
        res = whole.SetSegment(0, 0, whole.m_ulMediaObjectSize);
    if (res != QZR_OK)
        return res;
    return ProcessCompletePayload(whole, ucGroup, ucSubStream);
}

QZRESULT CQZASFDepacketizer::CheckForIncompletePayload(uint8_t ucStreamNumber, uint16_t unGroup)
{
    if (!m_pPending)
        return QZR_OK;
    bool bRemoved = false;
    CQZSimpleList::Position pos = m_pPending->GetHeadPosition();
    while (pos) {
        CQZSimpleList::Position current = pos;
        auto* pFragment = static_cast<CQZASFPayload*>(m_pPending->GetNext(pos));
        if (pFragment->m_ucStreamNumber == ucStreamNumber) {
            m_pPending->RemoveNode(current);
            delete pFragment;
            bRemoved = true;
        }
    }
    return bRemoved ? ProduceLossPacket(unGroup) : QZR_OK;
}

void CQZASFDepacketizer::DropFragments(uint8_t ucStreamNumber, uint32_t ulObjectNumber)
{
    CQZSimpleList::Position pos = m_pPending->GetHeadPosition();
    while (pos) {
        CQZSimpleList::Position current = pos;
        auto* pFragment = static_cast<CQZASFPayload*>(m_pPending->GetNext(pos));
        if (DepacketizerFragmentOf(pFragment, ucStreamNumber, ulObjectNumber)) {
            m_pPending->RemoveNode(current);
            delete pFragment;
        }
    }
}

QZRESULT CQZASFDepacketizer::CheckForCompletePayload(uint8_t ucStreamNumber, uint32_t ulObjectNumber,
                                                     uint16_t unGroup, uint16_t unSubStream)
{
    if (!m_pPending || m_pPending->IsEmpty())
        return QZR_OK;
    std::vector<const CQZASFPayload*>& fragments = m_Fragments;
    fragments.clear();
    bool bAgree = true;
    uint64_t ullSum = 0;
    for (CQZSimpleList::Position pos = m_pPending->GetHeadPosition(); pos;) {
        auto* pFragment = static_cast<const CQZASFPayload*>(m_pPending->GetNext(pos));
        if (!DepacketizerFragmentOf(pFragment, ucStreamNumber, ulObjectNumber))
            continue;
        if (!fragments.empty() && (pFragment->m_ulMediaObjectSize != fragments[0]->m_ulMediaObjectSize ||
                                   pFragment->m_ulReplicatedDataLength != fragments[0]->m_ulReplicatedDataLength))
            bAgree = false;
        fragments.push_back(pFragment);
        ullSum += pFragment->m_ulPayloadLength;
    }
    if (fragments.empty())
        return QZR_OK;
    const uint32_t ulSize = fragments[0]->m_ulMediaObjectSize;
    if (bAgree && ullSum < ulSize)
        return QZR_OK;

    // Only fragments that agree and tile the object exactly, each inside its own buffer, make it.
    // Fragments mostly come in order; the sort (which takes a buffer of its own) only when not.
    const auto byOffset = [](const CQZASFPayload* a, const CQZASFPayload* b) {
        return a->m_ulOffsetIntoMediaObject < b->m_ulOffsetIntoMediaObject;
    };
    if (!std::is_sorted(fragments.begin(), fragments.end(), byOffset))
        std::stable_sort(fragments.begin(), fragments.end(), byOffset);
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
    if (!bAgree || ullNext != ulSize) {
        DropFragments(ucStreamNumber, ulObjectNumber);
        return ProduceLossPacket(unGroup);
    }

    IQZBuffer* pObject = nullptr;
    QZRESULT res = CreateSizedBufferCCF(pObject, m_pContext, ulSize, false, 0);
    if (res != QZR_OK)
        return res;
    CQZASFPayload model(*fragments[0]);
    res = model.SetNumSegments(uint32_t(fragments.size()));
    uint8_t* pDestination = pObject->GetBuffer();
    for (uint32_t i = 0; res == QZR_OK && i < fragments.size(); ++i) {
        const CQZASFPayload* pFragment = fragments[i];
        std::memcpy(pDestination + pFragment->m_ulOffsetIntoMediaObject,
                    pFragment->m_pBuffer->GetBuffer() + pFragment->m_ulPayloadDataOffset, pFragment->m_ulPayloadLength);
        res = model.SetSegment(i, pFragment->m_ulOffsetIntoMediaObject, pFragment->m_ulPayloadLength);
    }
    DropFragments(ucStreamNumber, ulObjectNumber);
    if (res == QZR_OK) {
        model.SetBuffer(pObject);
        model.m_ulOffsetIntoMediaObject = 0;
        model.m_ulReplicatedDataOffset = 0;
        model.m_ulPayloadDataOffset = 0;
        model.m_ulPayloadLength = ulSize;
        model.m_ulReplicatedDataLength = 0;
        res = ProcessCompletePayload(model, unGroup, unSubStream);
    }
    pObject->Release();
    return res;
}

QZRESULT CQZASFDepacketizer::ProcessCompletePayload(const CQZASFPayload& payload, uint16_t unGroup,
                                                    uint16_t unSubStream)
{
    if (!m_pGroups || !m_pContext || unGroup >= m_ulGroupCount || unSubStream >= m_pGroups[unGroup].m_unSubStreamCount)
        return QZR_FAIL;
    const CQZStreamInfo& group = m_pGroups[unGroup];
    const uint16_t unRule = uint16_t(2 * unSubStream + (payload.m_ulKeyFrame ? 0 : 1));
    const uint8_t ucFlags = payload.m_ulKeyFrame || group.GetStreamType() == QZ_ASF_Stream_Audio ? 3 : 2;
    uint32_t ulTime = payload.m_ulSendTime;
    if (payload.m_ulPresentationTimeKnown && payload.m_ulPresentationTime >= payload.m_ulPreroll)
        ulTime = payload.m_ulPresentationTime - payload.m_ulPreroll;

    if (!payload.m_pBuffer)
        return QZR_FAIL;
    IQZBuffer* pData = nullptr;
    if (payload.m_ulPayloadDataOffset == 0 && payload.m_ulPayloadLength == payload.m_pBuffer->GetSize()) {
        pData = QZHeld(payload.m_pBuffer);
    } else {
        QZRESULT res = CQZNestedBuffer::CreateNestedBuffer(payload.m_pBuffer, payload.m_ulPayloadDataOffset,
                                                           payload.m_ulPayloadLength, pData);
        if (res != QZR_OK)
            return res;
    }
    IQZMultiPayloadPacket* pPacket = nullptr;
    QZRESULT res = CreateInstanceCCF(IID_IQZMultiPayloadPacket, reinterpret_cast<void**>(&pPacket), m_pContext);
    if (res == QZR_OK && pPacket)
        res = pPacket->Set(pData, ulTime, unGroup, ucFlags, unRule);
    else if (res == QZR_OK)
        res = QZR_OUTOFMEMORY;
    if (res == QZR_OK && payload.m_ulSegmentCount) {
        res = pPacket->SetNumPayloads(payload.m_ulSegmentCount);
        for (uint32_t i = 0; res == QZR_OK && i < payload.m_ulSegmentCount; ++i)
            res = pPacket->SetPayloadInfo(i, payload.m_pSegmentOffsets[i], payload.m_pSegmentLengths[i]);
    }
    pData->Release();
    if (res == QZR_OK)
        return AppendFinished(pPacket);
    if (pPacket)
        pPacket->Release();
    return res;
}

QZRESULT CQZASFDepacketizer::ProduceLossPacket(uint16_t unGroup)
{
    if (!m_pContext || unGroup >= m_ulGroupCount)
        return QZR_FAIL;
    IQZMultiPayloadPacket* pPacket = nullptr;
    QZRESULT res = CreateInstanceCCF(IID_IQZMultiPayloadPacket, reinterpret_cast<void**>(&pPacket), m_pContext);
    if (res != QZR_OK || !pPacket)
        return res != QZR_OK ? res : QZR_OUTOFMEMORY;
    pPacket->SetAsLost();
    res = pPacket->Set(nullptr, 0, unGroup, 0, 0);
    if (res == QZR_OK)
        return AppendFinished(pPacket);
    pPacket->Release();
    return res;
}

QZRESULT CQZASFDepacketizer::AppendFinished(IQZPacket* pPacket)
{
    if (!m_pFinished)
        m_pFinished = new (std::nothrow) CQZSimpleList;
    if (!m_pFinished || !m_pFinished->AddTail(pPacket)) {
        pPacket->Release();
        return QZR_OUTOFMEMORY;
    }
    return QZR_OK;
}
