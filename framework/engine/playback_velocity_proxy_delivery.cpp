// The velocity proxy's packet road: the consumer's GetPacket and Seek, the key-frame filter,
// the backwards steps with their queues, and the re-stamping onto the warped timeline.
#include <cstdint>

#include "framework/engine/playback_velocity_proxy.h"

// Carries packets between a wrapped source and the consumer at a changed velocity. A request goes
// through GetPacketReversal to the source, and the answer returns through PacketReady, the
// key-frame filter, the reversal stage and re-stamping. For backwards play the source is still
// read forwards: a step seeks back, collects packets into a queue per stream, and the queues are
// then emptied latest first. The stages share the stream records, whose bConsumerRequest and
// bFetchOutstanding flags limit a stream to one open request. Calls may nest, because source and
// consumer can answer from inside the call made to them.
QZRESULT CQZPlaybackVelocityProxy::ExternalGetPacket(uint16_t unStreamNumber)
{
    CORE_CQZStreamInfo* record = Record(unStreamNumber);
    if (!record)
        return QZR_UNEXPECTED;
    if (m_lVelocity == 100)
        return _GetPacket(record);
    if (record->bConsumerRequest)
        return QZR_UNEXPECTED;
    record->bConsumerRequest = true;
    const QZRESULT res = GetPacketReversal(record);
    if (QZ_FAILED(res))
        record->bConsumerRequest = false;
    return res;
}

// Starts the streams afresh at the new time. The next backwards step copies ulStepStart into
// ulStepEnd, so after a seek to 20000 it collects packets before 20000, not the one at 20000.
// ulLastReTimeStamp moves too, or non-video packets would be held at a time from before the seek.
QZRESULT CQZPlaybackVelocityProxy::ExternalSeek(uint32_t ulTime)
{
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        CORE_CQZStreamInfo* record = Record(i);
        if (!record)
            continue;
        record->ulStepStart = ulTime;
        record->ulStepEnd = ulTime;
        record->bRecordStepStart = true;
        record->bCollecting = false;
        record->bFetchOutstanding = false;
        record->bConsumerRequest = false;
        record->ulLastKeyFrameTime = 0;
        record->ulLastReTimeStamp = ulTime;
        record->EmptyReversalQueue();
    }
    m_ulReversalPosition = ulTime;
    m_ulSeekTime = ulTime;
    m_bStepOutstanding = false;
    // Backwards steps still under way are superseded: their SeekDones are dropped.
    for (OutstandingSeek& seek : m_outstandingSeeks) {
        if (seek.kind == SeekKind::Step)
            seek.kind = SeekKind::SupersededStep;
    }
    return StartWrappedSeek(SeekKind::Consumer, ulTime);
}

QZRESULT CQZPlaybackVelocityProxy::StartWrappedSeek(SeekKind kind, uint32_t ulTime)
{
    // Queued before _Seek, because the source may call SeekDone from inside it. The id finds this
    // entry again afterwards, when nested calls may have changed the queue.
    const uint64_t id = m_ullNextSeekId++;
    m_outstandingSeeks.push_back({kind, id});
    const QZRESULT res = _Seek(ulTime);
    if (QZ_FAILED(res)) {
        // A refused seek is not answered; it no longer counts (unless it was answered already).
        for (auto it = m_outstandingSeeks.begin(); it != m_outstandingSeeks.end(); ++it) {
            if (it->id == id) {
                m_outstandingSeeks.erase(it);
                break;
            }
        }
    }
    return SeekAnswer(res);
}

// Answers are matched to seeks by order alone, so the source has to finish seeks in the order it
// received them. An answer with no entry is ignored, and only consumer seeks are reported.
QZRESULT CQZPlaybackVelocityProxy::SeekDone(QZRESULT status)
{
    if (m_outstandingSeeks.empty())
        return QZR_OK;
    const SeekKind kind = m_outstandingSeeks.front().kind;
    m_outstandingSeeks.pop_front();
    if (kind == SeekKind::Consumer)
        return m_pResponse ? m_pResponse->SeekDone(status) : QZR_UNEXPECTED;
    if (kind == SeekKind::SupersededStep)
        return QZR_OK;
    // The streams are marked before the first one is asked: a packet can arrive inside _GetPacket,
    // and the step closes as soon as no stream is collecting.
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        if (CORE_CQZStreamInfo* record = Record(i))
            record->bCollecting = true;
    }
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        if (CORE_CQZStreamInfo* record = Record(i))
            _GetPacket(record);
    }
    return QZR_OK;
}

QZRESULT CQZPlaybackVelocityProxy::PacketReady(QZRESULT status, IQZPacket* pPacket)
{
    CORE_CQZStreamInfo* record = pPacket ? Record(pPacket->GetStreamNumber()) : nullptr;
    if (!record || !m_pResponse)
        return QZR_UNEXPECTED;
    if (QZ_SUCCEEDED(status) && m_lVelocity != 100)
        return PacketReadyFilterKeyFrame(pPacket, record);
    // Cleared before the call, so that the consumer can ask again from inside PacketReady.
    record->bConsumerRequest = false;
    return m_pResponse->PacketReady(status, pPacket);
}

QZRESULT CQZPlaybackVelocityProxy::StreamDone(uint16_t unStreamNumber)
{
    if (!m_pResponse)
        return QZR_UNEXPECTED;
    if (PlaysForwards())
        return m_pResponse->StreamDone(unStreamNumber);
    // Read forwards in backwards steps, the end of the file is not the end of backwards play:
    // a stream that runs out while its step collects has collected all of it.
    CORE_CQZStreamInfo* record = Record(unStreamNumber);
    if (record && record->bCollecting) {
        record->bCollecting = false;
        CompleteStepWhenCollected();
    }
    return QZR_OK;
}

// Event streams do not hold a step open; they queue what arrives while the other streams are being
// read.
bool CQZPlaybackVelocityProxy::AnyStreamCollecting() const
{
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        const CORE_CQZStreamInfo* record = Record(i);
        if (record && record->bCollecting && !record->bEventStream)
            return true;
    }
    return false;
}

bool CQZPlaybackVelocityProxy::CompleteStepWhenCollected()
{
    if (AnyStreamCollecting() || !m_bStepOutstanding)
        return false;
    // Cleared before sending: the consumer may answer the packet with a new GetPacket, which can
    // start the next step and set this again.
    m_bStepOutstanding = false;
    SendPacketFromAnyReversalQueue();
    return true;
}

// A dropped video frame is replaced by fetching the stream's next packet. The request flags stay
// set meanwhile, so the consumer still gets one answer for its one request.
QZRESULT CQZPlaybackVelocityProxy::PacketReadyFilterKeyFrame(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord)
{
    if (pRecord->bVideo) {
        if (IsKeyFramePacket(pPacket, pRecord))
            pRecord->bWaitForKeyFrame = false;
        else if (m_bKeyFrameMode != pRecord->bWaitForKeyFrame)
            return _GetPacket(pRecord);
    }
    return PacketReadyReversal(pPacket, pRecord);
}

QZRESULT CQZPlaybackVelocityProxy::PacketReadyReversal(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord)
{
    if (PlaysForwards())
        return PacketReadyReTimeStamp(pPacket, pRecord);

    const uint32_t ulTime = pPacket->GetTime();
    // The first packet after the step's seek marks where the next, earlier step must end. With key
    // frames every 500 ms, a step from 5000 records 5000, and the following step collects 0 to
    // 4500.
    if (pRecord->bRecordStepStart) {
        pRecord->bRecordStepStart = false;
        pRecord->ulStepStart = ulTime;
    }
    QZRESULT res = QZR_FAIL;
    if (pRecord->bCollecting) {
        // Pushing to the front turns reading order into latest first: 5000 to 19500 go in, 20000
        // closes the stream's collection, and 19500 is at the front. The queue holds its own
        // reference to each packet.
        if (ulTime < pRecord->ulStepEnd) {
            pPacket->AddRef();
            pRecord->reversalQueue.push_front(pPacket);
            res = QZR_OK;
        } else {
            pRecord->bCollecting = false;
        }
    }
    if (AnyStreamCollecting())
        return _GetPacket(pRecord);
    return CompleteStepWhenCollected() ? QZR_OK : res;
}

// Keeps or drops a key frame and picks the time a packet goes out with. A dropped one leads back
// to GetPacketReversal, with bConsumerRequest still set, so the consumer does not notice.
QZRESULT CQZPlaybackVelocityProxy::PacketReadyReTimeStamp(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord)
{
    pRecord->bFetchOutstanding = false;
    if (!m_bKeyFrameMode || m_bReTimeStampDisabled || !m_pRegulator) {
        pRecord->bConsumerRequest = false;
        return m_pResponse ? m_pResponse->PacketReady(QZR_OK, pPacket) : QZR_UNEXPECTED;
    }
    const uint32_t ulTime = pPacket->GetTime();
    const bool bForwards = PlaysForwards();
    uint32_t ulLastMedia = 0;
    uint32_t ulLastWarped = 0;
    const bool bHasAnchor = QZ_SUCCEEDED(m_pRegulator->GetLastTimeWarp(ulLastMedia, ulLastWarped));

    if (pRecord->bVideo && IsKeyFramePacket(pPacket, pRecord)) {
        if (!bHasAnchor) {
            m_pRegulator->SetCurrentTimeWarp(ulTime, bForwards ? ulTime : m_ulSeekTime);
        } else if (bForwards ? ulTime <= ulLastMedia : ulTime >= ulLastMedia) {
            // Not beyond the last anchor in the playing direction: keeps the anchors.
        } else if (bForwards) {
            // At an interval of 1000 with the last anchor at 0, the key frame at 600 is dropped
            // and the one at 1200 is kept and lands on 1000. The signed difference keeps the test
            // right when the times wrap past 32 bits.
            const uint32_t ulTarget = ulLastWarped + m_ulKeyFrameInterval;
            if (static_cast<int32_t>(ulTime - ulTarget) < 0)
                return GetPacketReversal(pRecord);
            m_pRegulator->SetCurrentTimeWarp(ulTime, ulTarget);
        } else {
            // The same going down, with the target held at 0. From an anchor at 10000 and an
            // interval of 1000 the target is 9000, so a key frame at 9000 or earlier is taken.
            const int32_t lPrevious = static_cast<int32_t>(ulLastWarped - m_ulKeyFrameInterval);
            const uint32_t ulTarget = lPrevious > 0 ? static_cast<uint32_t>(lPrevious) : 0;
            const bool bTaken = lPrevious > 0 ? static_cast<int32_t>(ulTime - static_cast<uint32_t>(lPrevious)) < 1
                                              : static_cast<int32_t>(ulTime) < 1;
            if (!bTaken)
                return GetPacketReversal(pRecord);
            m_pRegulator->SetCurrentTimeWarp(ulTime, ulTarget);
        }
    }

    uint32_t ulNewTime = m_pRegulator->GetWarpedTime(ulTime);
    // Non-video packets are not thinned, so their times are clamped instead: going forwards, one
    // that warps to 500 after one sent at 750 goes out at 750 as well.
    if (!pRecord->bVideo) {
        if (bForwards ? ulNewTime < pRecord->ulLastReTimeStamp : ulNewTime > pRecord->ulLastReTimeStamp)
            ulNewTime = pRecord->ulLastReTimeStamp;
    }
    return ReTimeStampAndSendPacket(pPacket, pRecord, ulNewTime);
}

QZRESULT CQZPlaybackVelocityProxy::ReTimeStampAndSendPacket(IQZPacket* pPacket, CORE_CQZStreamInfo* pRecord,
                                                            uint32_t ulNewTime)
{
    // Stored before the send, since the next packet may come in while the consumer is still
    // handling this one.
    pRecord->ulLastReTimeStamp = ulNewTime;
    const uint32_t ulTime = pPacket->GetTime();
    IQZRTPPacket* rtp = nullptr;
    if (QZ_FAILED(pPacket->QueryInterface(IID_IQZRTPPacket, reinterpret_cast<void**>(&rtp))))
        rtp = nullptr;

    QZRESULT res;
    if (ulNewTime == ulTime) {
        res = TimeOffsetPacketReady(pPacket);
    } else if (m_pOffsetHandler && pRecord->bHandlerReady) {
        // The offset is unsigned, so its direction travels separately: 1200 moved to 1000 is 200
        // with bLater false.
        const bool bLater = ulNewTime > ulTime;
        res = m_pOffsetHandler->SetTimeOffset(bLater ? ulNewTime - ulTime : ulTime - ulNewTime, bLater);
        if (QZ_SUCCEEDED(res))
            res = m_pOffsetHandler->HandlePacket(pPacket);
    } else {
        IQZPacket* moved = nullptr;
        res = MakeReTimedPacket(pPacket, rtp, pRecord, ulNewTime, moved);
        if (QZ_SUCCEEDED(res))
            res = TimeOffsetPacketReady(moved);
        QZReleaseAndNull(moved);
    }
    // Keeps the RTP time as it arrived, not the re-made one. With 18000 samples per interval, a
    // packet following one that arrived with 108000 is sent with 126000.
    if (rtp) {
        pRecord->ulLastRTPTime = rtp->GetRTPTime();
        rtp->Release();
    }
    return res;
}

// On success the caller owns the reference in pNew; on failure pNew is null. The payload buffer is
// handed on to the new packet and only the times change.
QZRESULT CQZPlaybackVelocityProxy::MakeReTimedPacket(IQZPacket* pPacket, IQZRTPPacket* pRTP,
                                                     CORE_CQZStreamInfo* pRecord, uint32_t ulNewTime,
                                                     IQZPacket*& pNew)
{
    pNew = nullptr;
    if (!m_pClassFactory)
        return QZR_UNEXPECTED;
    IQZBuffer* buffer = nullptr;
    uint32_t ulTime = 0;
    uint16_t unStream = 0;
    uint8_t unFlags = 0;
    uint16_t unRule = 0;
    QZRESULT res;
    if (pRTP) {
        uint32_t ulRTPTime = 0;
        IQZRTPPacket* fresh = nullptr;
        res = pRTP->GetRTP(buffer, ulTime, ulRTPTime, unStream, unFlags, unRule);
        if (QZ_SUCCEEDED(res))
            res = m_pClassFactory->CreateInstance(IID_IQZRTPPacket, reinterpret_cast<void**>(&fresh));
        if (QZ_SUCCEEDED(res) && fresh)
            res = fresh->SetRTP(buffer, ulNewTime, pRecord->ulLastRTPTime + pRecord->ulKeyFrameIntervalSamples,
                                unStream, unFlags, unRule);
        pNew = fresh;
    } else {
        res = pPacket->Get(buffer, ulTime, unStream, unFlags, unRule);
        if (QZ_SUCCEEDED(res))
            res = m_pClassFactory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&pNew));
        if (QZ_SUCCEEDED(res) && pNew)
            res = pNew->Set(buffer, ulNewTime, unStream, unFlags, unRule);
    }
    QZReleaseAndNull(buffer);
    if (QZ_SUCCEEDED(res) && !pNew)
        res = QZR_OUTOFMEMORY;
    if (QZ_FAILED(res))
        QZReleaseAndNull(pNew);
    return res;
}

// Last stop for packets sent unchanged, re-made here or moved by the offset handler. The stream is
// found from the packet itself, so a moved packet must keep its stream number. The consumer's own
// result is not passed back.
QZRESULT CQZPlaybackVelocityProxy::TimeOffsetPacketReady(IQZPacket* pPacket)
{
    CORE_CQZStreamInfo* record = pPacket ? Record(pPacket->GetStreamNumber()) : nullptr;
    if (!record)
        return QZR_FAIL;
    record->bConsumerRequest = false;
    if (m_pResponse)
        m_pResponse->PacketReady(QZR_OK, pPacket);
    return QZR_OK;
}

// Sends at most one packet, the latest across the queues; on equal times the lower stream index
// wins.
bool CQZPlaybackVelocityProxy::SendPacketFromAnyReversalQueue()
{
    CORE_CQZStreamInfo* latest = nullptr;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        CORE_CQZStreamInfo* record = Record(i);
        if (!record || record->reversalQueue.empty())
            continue;
        if (!latest || record->reversalQueue.front()->GetTime() > latest->reversalQueue.front()->GetTime())
            latest = record;
    }
    // If the latest packet's stream has no open request, nothing is sent, not even for a stream
    // that is waiting. This keeps the streams in falling time order.
    if (!latest || !latest->bFetchOutstanding)
        return false;
    IQZPacket* packet = latest->reversalQueue.front();
    latest->reversalQueue.pop_front();
    const QZRESULT res = PacketReadyReTimeStamp(packet, latest);
    packet->Release();
    return QZ_SUCCEEDED(res);
}

QZRESULT CQZPlaybackVelocityProxy::GetPacketReversal(CORE_CQZStreamInfo* pRecord)
{
    if (!pRecord || pRecord->bFetchOutstanding)
        return QZR_UNEXPECTED;
    pRecord->bFetchOutstanding = true;
    QZRESULT res = QZR_OK;
    if (PlaysForwards()) {
        res = _GetPacket(pRecord);
    } else if (pRecord->bCollecting) {
        return QZR_OK;
    } else {
        bool bQueued = false;
        for (uint32_t i = 0; i < m_ulStreamCount && !bQueued; ++i) {
            CORE_CQZStreamInfo* record = Record(i);
            bQueued = record && !record->reversalQueue.empty();
        }
        if (bQueued) {
            // A GetPacket made from inside PacketReady comes back here and only sets its flag; the
            // loop already running then serves it. Without m_bDraining each packet would nest one
            // call deeper. The loop also stops when a new step has begun.
            if (!m_bDraining) {
                m_bDraining = true;
                while (SendPacketFromAnyReversalQueue() && !m_bStepOutstanding) {
                }
                m_bDraining = false;
            }
            return QZR_OK;
        }
        // Reached only with all queues empty. With an interval of 15000, a position of 20000 moves
        // to 5000 and then to 0, where it stays.
        m_ulReversalPosition =
            m_ulReversalPosition > m_ulBackwardsSeekInterval ? m_ulReversalPosition - m_ulBackwardsSeekInterval : 0;
        for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
            CORE_CQZStreamInfo* record = Record(i);
            if (!record)
                continue;
            record->ulStepEnd = record->ulStepStart;
            record->ulStepStart = 0;
            record->bRecordStepStart = true;
            record->bCollecting = true;
        }
        // Set before the seek starts, because the whole step can complete inside StartWrappedSeek.
        m_bStepOutstanding = true;
        res = StartWrappedSeek(SeekKind::Step, m_ulReversalPosition);
    }
    if (QZ_FAILED(res))
        pRecord->bFetchOutstanding = false;
    return res;
}
