// The file source's delivery: headers and packets from the file format, the fill loop, events
// for the player, seeks, pauses and resumes, and the idle pass.
#include <new>
#include <string>

#include "framework/engine/buffer_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/qz_buffering_state.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_record_control.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/runtime/stream_description_helper.h"
#include "framework/sources/file_source.h"

namespace {

// How far past the player's time SelectNextStreamToFill lets a stream that already has data run
// ahead, added to the waiting streams' minimum buffering.
constexpr uint32_t kFileSourceFillExtraMs = 5000;
// The least time between two buffering checks in the idle pass.
constexpr uint32_t kFileSourceBufferingCheckMs = 1000;

// A null header gives 0, and the lookup's own result is ignored, so callers cannot tell a missing
// number from a stored 0.
uint32_t HeaderNumber(IQZValues* pHeader, const char* pszName)
{
    uint32_t ulValue = 0;
    if (pHeader)
        pHeader->GetPropertyULONG32(pszName, ulValue);
    return ulValue;
}

}  // namespace

// A start tick of 0 means no limit. A budget of 0 is replaced by the player's processing
// allowance, or stays 0 without a player, so that the limit is passed as soon as the tick moves.
bool CQZFileSource::BudgetExceeded(uint32_t ulStartTick, uint32_t ulBudget) const
{
    if (ulStartTick == 0)
        return false;
    if (ulBudget == 0) {
        QZPlayer* pPlayer = Player();
        ulBudget = pPlayer ? pPlayer->ComputeProcessingAllowance(false) : 0;
    }
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    return GetTickCount() - ulStartTick > ulBudget;
}

// Reverse play has a negative velocity, which passes through the unsigned result and is cast back
// by the callers: -100 becomes 4294967196 and then -100 again.
uint32_t CQZFileSource::PlayerVelocityOrNormal() const
{
    return static_cast<uint32_t>(m_pPlayer ? m_pPlayer->GetVelocity() : 100);
}

QZRESULT CQZFileSource::FileHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    // The old header must go first, because ContinueWithFileHeader stores a new one just when none
    // is held.
    QZReleaseAndNull(m_pFileHeader);
    if (QZ_SUCCEEDED(status)) {
        QZStreamDescriptionHelper::ParseAndMergeSDPData(m_pContext, pHeader);
        SendHeaderToRecordControl(true, pHeader);
    }
    return ContinueWithFileHeader(status, pHeader);
}

QZRESULT CQZFileSource::ContinueWithFileHeader(QZRESULT status, IQZValues* pHeader)
{
    if (!m_pFileHeader && pHeader) {
        pHeader->AddRef();
        m_pFileHeader = pHeader;
    }
    if (QZ_SUCCEEDED(status))
        return ProcessFileHeader();
    // The real code goes to RecordAndReport; the caller gets a plain QZR_FAIL.
    RecordAndReport(status);
    return QZR_FAIL;
}

// Runs the base's processing first, then reads the source's own flags from the header and asks the
// format for the stream headers in order. Their answers come in through StreamHeaderReady.
QZRESULT CQZFileSource::ProcessFileHeader()
{
    QZRESULT res = QZSource::ProcessFileHeader();
    if (QZ_FAILED(res))
        return res;
    if (!m_pFileHeader)
        return QZR_FAIL;
    if (HeaderNumber(m_pFileHeader, "LiveStream"))
        SetSourceStateBits(STATE_LIVE);
    // Just the lowest bit counts: a value of 3 allows saving, a value of 2 does not.
    if (HeaderNumber(m_pFileHeader, "Flags") & 1)
        SetSourceStateBits(STATE_SAVE_ALLOWED);
    m_bPacketless = HeaderNumber(m_pFileHeader, "PacketlessSource") != 0;
    // The format is tested before each request, so the loop ends if an earlier answer led to its
    // release.
    for (uint32_t i = 0; i < m_ulStreamCount && m_pFileFormat; ++i) {
        res = m_pFileFormat->GetStreamHeader(static_cast<uint16_t>(i));
        if (res != QZR_OK)
            return res;
    }
    return QZR_OK;
}

QZRESULT CQZFileSource::StreamHeaderReady(QZRESULT status, IQZValues* pHeader)
{
    // The set of streams is fixed once a packet has been accepted, so a later header is refused.
    if (m_bPacketArrived)
        return QZR_FAIL;
    QZRESULT res = status;
    if (QZ_SUCCEEDED(res)) {
        QZStreamDescriptionHelper::ParseAndMergeSDPData(m_pContext, pHeader);
        SendHeaderToRecordControl(false, pHeader);
        STREAM_INFO* pRecord = nullptr;
        // A header beyond the number of streams announced counts as a failure. Failures go to
        // RecordAndReport, while the format still gets QZR_OK.
        res = m_ulStreamsProcessed >= m_ulStreamCount ? QZR_FAIL : ProcessStreamHeaders(pHeader, pRecord);
    }
    if (QZ_FAILED(res))
        RecordAndReport(res);
    return QZR_OK;
}

// Sets up one stream record on top of the base's work. The last expected header also completes the
// source's initialisation, which opens PacketReady and GetEvent.
QZRESULT CQZFileSource::ProcessStreamHeaders(IQZValues* pHeader, STREAM_INFO*& pStreamInfo)
{
    QZRESULT res = QZSource::ProcessStreamHeaders(pHeader, pStreamInfo);
    if (QZ_FAILED(res))
        return res;
    QZRESULT statsResult = QZR_OK;
    if (m_pRegistry && GetSourceStats()) {
        IQZBuffer* pName = nullptr;
        if (QZ_SUCCEEDED(m_pRegistry->GetPropName(m_ulSourceStatsId, pName)) && pName) {
            // The number is the count before this stream is added, so the first stream's name ends
            // in ".Stream0" and the second's in ".Stream1". An entry already registered under the
            // name is reused.
            const std::string name =
                std::string(BufferTextView(pName)) + ".Stream" + std::to_string(m_ulStreamsProcessed);
            pName->Release();
            uint32_t ulId = m_pRegistry->GetId(name.c_str());
            if (!ulId)
                ulId = m_pRegistry->AddComp(name.c_str());
            pStreamInfo->streamStats = new (std::nothrow) STREAM_STATS(m_pPlayer, ulId);
            // Running out of memory for statistics does not stop the setup: the code is kept and
            // returned at the end, after the stream has been counted.
            if (!pStreamInfo->streamStats)
                statsResult = QZR_OUTOFMEMORY;
            else if (pStreamInfo->streamStats->m_pClipBandwidth)
                pStreamInfo->streamStats->m_pClipBandwidth->SetInt(
                    static_cast<int32_t>(HeaderNumber(pHeader, "AvgBitRate")));
        }
    }
    if (m_bLocal)
        pStreamInfo->bufferingState.flags |= QZBufferingState::kLocalData;
    if (m_pSourceBufferStats)
        m_pSourceBufferStats->InitStream(pStreamInfo->streamNumber, IsLive());
    // Replaces whatever was counted under this stream number before.
    CountsOf(pStreamInfo->streamNumber) = StreamCounts();
    ++m_ulStreamsProcessed;
    ++m_unStreamHeaderCount;
    // With two streams this holds on the second header, when the counter goes from 1 to 2. The
    // clip adjustment follows the initialised state, and the duration is copied before it runs.
    if (m_ulStreamsProcessed == m_ulStreamCount) {
        QZReleaseAndNull(m_pClaimedEnumerator);
        m_ulStreamsNotDone = m_ulStreamCount;
        m_ulDurationBeforeClip = m_ulDuration;
        if (IsEWTWSource())
            SetSourceStateBits(STATE_ALL_EWTW);
        SetSourceStateBits(STATE_INITIALIZED);
        m_unStreamCountCopy = m_unStreamHeaderCount;
        res = AdjustClipTime(false);
        if (m_pBufferManager)
            m_pBufferManager->Init();
        SetSrcBufStats(m_pSourceBufferStats);
    }
    return QZ_FAILED(statsResult) ? statsResult : res;
}

// Ends a stream once; a repeated call returns before touching the counter, so a stream cannot be
// subtracted twice. When the last open stream ends, the whole source does.
void CQZFileSource::MarkStreamDone(STREAM_INFO* pStreamInfo, bool bReported)
{
    StreamCounts& counts = CountsOf(pStreamInfo->streamNumber);
    if (counts.bDone)
        return;
    pStreamInfo->flags &= ~STREAM_INFO::kPacketRequested;
    counts.bDone = true;
    // The buffering state learns of the end separately from the record's own done flag, which is
    // left alone so that queued packets can still go out.
    pStreamInfo->bufferingState.flags |= QZBufferingState::kLocalDataEnded;
    if (bReported)
        counts.bDoneReported = true;
    if (m_ulStreamsNotDone > 0 && --m_ulStreamsNotDone == 0)
        SetEndOfClip(false);
}

QZRESULT CQZFileSource::PacketReady(QZRESULT status, IQZPacket* pPacket)
{
    if (!IsInitialized())
        return QZR_NOT_INITIALIZED;
    // A failure without a packet concerns the whole source and is reported. A failure that comes
    // with a packet, handled further down, ends just the stream the packet names.
    if (!pPacket) {
        if (QZ_SUCCEEDED(status))
            return QZR_INVALID_PARAMETER;
        RecordAndReport(status);
        return QZR_OK;
    }
    IQZBuffer* pBuffer = nullptr;
    uint32_t ulTime = 0;
    uint16_t unStream = 0;
    uint8_t unFlags = 0;
    uint16_t unRule = 0;
    if (QZ_FAILED(pPacket->Get(pBuffer, ulTime, unStream, unFlags, unRule)))
        return QZR_FAIL;
    // The buffer handed out by Get is not needed here; the time and the stream number are what the
    // rest uses.
    QZReleaseAndNull(pBuffer);
    STREAM_INFO* pRecord = LookupStreamInfo(unStream);
    if (!pRecord)
        return QZR_INVALID_PARAMETER;
    if (QZ_FAILED(status)) {
        MarkStreamDone(pRecord, false);
        return QZR_OK;
    }
    StreamCounts& counts = CountsOf(unStream);
    ++counts.ulReceived;
    // Lets SelectNextStreamToFill pick this stream again.
    pRecord->flags &= ~STREAM_INFO::kPacketRequested;
    // Kept for DoSeek, which adds it to the target when a live source is played from the record
    // control.
    if (m_bFirstPacketPending) {
        m_bFirstPacketPending = false;
        m_ulFirstPacketTime = ulTime;
    }
    // Packets from before the clip start count as offset 0: with a start of 10000, time 10250
    // gives 250 and time 9900 gives 0.
    counts.ulOffset = ulTime > m_ulStartTime ? ulTime - m_ulStartTime : 0;
    // The cast makes the wrapped unsigned difference negative where it should be: start 2000 and
    // delay 5000 give -3000.
    const int32_t lClipOffset = static_cast<int32_t>(m_ulStartTime - m_ulDelay);
    if (m_pRecordControl)
        m_pRecordControl->OnPacket(pPacket, lClipOffset);
    // While the record control is active it holds the packets and GetEvent builds the events from
    // there; queueing them here as well would deliver them twice.
    if (!m_bRecordControlActive) {
        auto* pEvent = new (std::nothrow)
            CQZEvent(pPacket, CalcEventTime(pRecord, ulTime, true, static_cast<int32_t>(PlayerVelocityOrNormal())),
                     lClipOffset);
        if (!pEvent)
            return QZR_OUTOFMEMORY;
        pRecord->SetVelocity(static_cast<int32_t>(PlayerVelocityOrNormal()));
        const QZRESULT inserted = pRecord->InsertEvent(pEvent);
        if (QZ_FAILED(inserted)) {
            // A refused event has not passed to the stream's list, so it is still this method's to
            // free.
            delete pEvent;
            return inserted;
        }
    }
    m_bPacketArrived = true;
    return QZR_OK;
}

QZRESULT CQZFileSource::StreamDone(uint16_t unStreamNumber)
{
    STREAM_INFO* pRecord = LookupStreamInfo(unStreamNumber);
    if (!pRecord)
        return QZR_INVALID_PARAMETER;
    // FillBuffers comes here too when a request fails, so a refused request ends the stream just
    // as the format's own report does.
    MarkStreamDone(pRecord, true);
    return QZR_OK;
}

QZRESULT CQZFileSource::SetEndOfClip(bool bEndedAtClipEnd)
{
    // Updated even when the source is already done, since FillBuffers reads it; the notifications
    // below go out once until a seek clears the done flag.
    m_bEndedAtClipEnd = bEndedAtClipEnd;
    if (m_bSourceDone)
        return QZR_OK;
    m_bSourceDone = true;
    // With the record control active the buffer manager keeps running, as packets are still being
    // read from there.
    if (!m_bRecordControlActive && m_pBufferManager)
        m_pBufferManager->Stop();
    if (QZPlayer* pPlayer = Player())
        pPlayer->EndOfSource(this);
    if (m_pRecordControl)
        m_pRecordControl->OnEndOfPackets();
    return QZR_OK;
}

// An empty stream with no request outstanding is chosen at once. Otherwise, if some stream is
// empty and waiting for its packet, the stream furthest behind in play direction may be read on,
// as the awaited packet may lie behind its data in the file. When no open stream is empty, nothing
// is asked for.
bool CQZFileSource::SelectNextStreamToFill(STREAM_INFO*& pStreamInfo)
{
    pStreamInfo = nullptr;
    const bool bReverse = m_pPlayer && m_pPlayer->GetVelocity() < 0;
    bool bWaiting = false;
    uint32_t ulWaitingMinBuffering = 0;
    STREAM_INFO* pCandidate = nullptr;
    uint32_t ulCandidateTime = 0;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        if (CountsOf(pRecord->streamNumber).bDone)
            continue;
        const bool bRequested = (pRecord->flags & STREAM_INFO::kPacketRequested) != 0;
        if (pRecord->IsEmpty()) {
            bWaiting = true;
            ulWaitingMinBuffering = std::max(ulWaitingMinBuffering, pRecord->bufferingState.minBufferingMs);
            m_ulMaxMinBuffering = std::max(m_ulMaxMinBuffering, ulWaitingMinBuffering);
            if (!bRequested) {
                pStreamInfo = pRecord;
                return true;
            }
            continue;
        }
        if (bRequested)
            continue;
        auto* pHead = static_cast<CQZEvent*>(pRecord->GetHead());
        // An event without a packet is compared by its own time.
        const uint32_t ulTime = pHead->packet ? pHead->packet->GetTime() : pHead->time;
        // Going forward the earliest head wins, in reverse the latest. With A empty and waiting, B
        // at 1000 and C at 400, forward play picks C and reverse play picks B.
        if (!pCandidate || (bReverse ? ulTime > ulCandidateTime : ulTime < ulCandidateTime)) {
            pCandidate = pRecord;
            ulCandidateTime = ulTime;
        }
    }
    if (!bWaiting || !pCandidate)
        return false;
    // The limit on reading ahead applies just when the waiting streams ask for no minimum
    // buffering; if one does, the candidate is read on regardless.
    if (ulWaitingMinBuffering == 0) {
        QZPlayer* pPlayer = Player();
        uint32_t ulEnd = pPlayer ? pPlayer->ComputeFillEndTime(PlayerTime(), pPlayer->GetFillDuration(),
                                                              ulWaitingMinBuffering + kFileSourceFillExtraMs)
                                 : PlayerTime() + kFileSourceFillExtraMs;
        ulEnd = CalcAccelDeliveryTime(ulEnd);
        const auto* pHead = static_cast<CQZEvent*>(pCandidate->GetHead());
        // Signed 64-bit sums keep the difference from wrapping. With minimum buffering 1000 and a
        // head at 3000, an end time of 4000 gives 0 and forward filling goes on; 3999 gives 1 and
        // it stops.
        const int64_t llDifference =
            int64_t{pCandidate->bufferingState.minBufferingMs} + int64_t{pHead->time} - int64_t{ulEnd};
        if (bReverse ? llDifference < 0 : llDifference >= 1)
            return false;
    }
    pStreamInfo = pCandidate;
    return true;
}

QZRESULT CQZFileSource::FillBuffers(uint32_t ulStartTick, uint32_t ulBudget)
{
    // Nothing is requested while a seek is pending, so the queues do not take in packets for the
    // position being left.
    if (m_unPendingSeeks != 0 || m_bEndedAtClipEnd || !m_pFileFormat)
        return QZR_OK;
    // A paused source still fills during initialisation, at rebuffer status 2, or when a record
    // control can take the packets.
    if ((GetSourceState() & STATE_PAUSED) && !m_bInitializationStarted && m_ulRebufferStatus != 2 && !m_pRecordControl)
        return QZR_OK;
    if (m_pRecordControl && !m_pRecordControl->CanAcceptPackets())
        return QZR_OK;
    QZRESULT res = QZR_OK;
    STREAM_INFO* pRecord = nullptr;
    // The format calls back into this source from the loop, and the extra reference keeps the
    // source alive until the loop is over.
    AddRef();
    while (QZ_SUCCEEDED(res) && m_pFileFormat && SelectNextStreamToFill(pRecord)) {
        // Must be set before the request: a packet delivered inside GetPacket clears it, and
        // setting it afterwards would leave the stream waiting for a packet that has already come.
        pRecord->flags |= STREAM_INFO::kPacketRequested;
        const QZRESULT asked = m_pFileFormat->GetPacket(pRecord->streamNumber);
        // A failed request ends one stream and the loop goes on with the others; out of memory
        // stops the loop as well.
        if (QZ_FAILED(asked)) {
            StreamDone(pRecord->streamNumber);
            if (asked == QZR_OUTOFMEMORY)
                res = asked;
        }
        // Tested after the request, so a pass with a stream to fill makes at least one request
        // even when its budget is already spent.
        if (BudgetExceeded(ulStartTick, ulBudget))
            break;
    }
    Release();
    return res;
}

QZRESULT CQZFileSource::TakeEvent(STREAM_INFO* pStreamInfo, CQZEvent*& pEvent)
{
    // The caller must have checked that the list is not empty, because the head is used without a
    // null test.
    pEvent = static_cast<CQZEvent*>(pStreamInfo->RemoveHead());
    if (pEvent->packet) {
        if (m_pBufferManager)
            m_pBufferManager->UpdateCounters(pEvent->packet, static_cast<uint32_t>(pEvent->timeOffset));
        // Lost packets are left out of these statistics, though the buffer manager above is told
        // of them.
        if (m_pSourceBufferStats && !pEvent->packet->IsLost())
            m_pSourceBufferStats->OnPacket(pEvent->packet);
    }
    return QZR_OK;
}

// Gives the player the next event of one stream, from the stream's own queue or, while the record
// control is active, from a packet fetched there. The event stays null unless the result is
// success.
QZRESULT CQZFileSource::GetEvent(uint16_t unStreamNumber, CQZEvent*& pEvent, uint32_t ulStartTick, uint32_t ulBudget)
{
    pEvent = nullptr;
    if (!IsInitialized())
        return QZR_NOT_INITIALIZED;
    if (QZ_FAILED(m_lastError))
        return m_lastError;
    const uint32_t ulDelayedAndPaused = STATE_HELD_BY_DELAY | STATE_PAUSED;
    // Both bits must be set: a source that is merely paused, or merely held, goes on to the queue
    // below.
    if ((GetSourceState() & ulDelayedAndPaused) == ulDelayedAndPaused) {
        if (!TryResume())
            return QZR_NO_DATA;
        if (QZPlayer* pPlayer = Player())
            pPlayer->RegisterSourcesDone();
        DoResume(ulStartTick, ulBudget);
    }
    STREAM_INFO* pRecord = LookupStreamInfo(unStreamNumber);
    if (!pRecord)
        return QZR_INVALID_PARAMETER;

    if (!m_bRecordControlActive) {
        // Filling on demand helps when the format answers inside the request, as the packet is
        // then already queued for the second test below.
        if (pRecord->IsEmpty()) {
            const QZRESULT filled = FillBuffers(ulStartTick, ulBudget);
            if (filled == QZR_AT_END)
                SetEndOfClip(false);
            else if (filled != QZR_OK)
                return filled;
        }
        if (pRecord->IsEmpty()) {
            // The end is reported when the queue is empty, not when the stream is marked done, so
            // the packets still queued are delivered first.
            if (m_bSourceDone || CountsOf(unStreamNumber).bDone)
                return QZR_AT_END;
            if (ShouldRebufferOnOOP(pRecord)) {
                // The rebuffering is started before the fill, and the player is told to wait even
                // if the fill has just brought packets.
                DoRebuffer(ulStartTick, ulBudget);
                FillBuffers(ulStartTick, ulBudget);
                return QZR_BUFFERING;
            }
            return QZR_NO_DATA;
        }
        return TakeEvent(pRecord, pEvent);
    }

    IQZPacket* pPacket = nullptr;
    QZRESULT res = QZR_RETRY;
    // The record control is asked again for as long as it says retry and the time budget lasts.
    while ((res = m_pRecordControl->GetPacket(unStreamNumber, pPacket)) == QZR_RETRY) {
        if (BudgetExceeded(ulStartTick, ulBudget))
            return QZR_RETRY;
    }
    if (res == QZR_NO_DATA) {
        if (m_bSourceDone || CountsOf(unStreamNumber).bDone)
            return QZR_AT_END;
        if (ShouldRebufferOnOOP(pRecord)) {
            DoRebuffer(ulStartTick, ulBudget);
            FillBuffers(ulStartTick, ulBudget);
            return QZR_BUFFERING;
        }
        return QZR_NO_DATA;
    }
    if (QZ_FAILED(res) || !pPacket)
        return QZ_FAILED(res) ? res : QZR_NO_DATA;
    pEvent = new (std::nothrow) CQZEvent(
        pPacket, CalcEventTime(pRecord, pPacket->GetTime(), true, static_cast<int32_t>(PlayerVelocityOrNormal())),
        static_cast<int32_t>(m_ulStartTime - m_ulDelay));
    // Drops the reference from GetPacket. This comes before the null test so that a failed
    // allocation does not leak the packet; the event's own packet pointer is still used below.
    pPacket->Release();
    if (!pEvent)
        return QZR_OUTOFMEMORY;
    if (m_pBufferManager)
        m_pBufferManager->UpdateCounters(pEvent->packet, static_cast<uint32_t>(pEvent->timeOffset));
    if (m_pSourceBufferStats && !pEvent->packet->IsLost())
        m_pSourceBufferStats->OnPacket(pEvent->packet);
    return QZR_OK;
}

// Turns a time on the player's clock into a position in the file: with start 10000 and delay 5000,
// a seek to 8000 goes to 10000 + 3000 = 13000. The record control serves the seek if it can,
// otherwise the format does.
QZRESULT CQZFileSource::DoSeek(uint32_t ulSeekTime)
{
    uint32_t ulOffset = 0;
    if (ulSeekTime >= m_ulDelay) {
        ClearSourceStateBits(STATE_HELD_BY_DELAY);
        ulOffset = ulSeekTime - m_ulDelay;
    } else if ((GetSourceState() & STATE_HELD_BY_DELAY) && m_ulStartTime == 0 && !m_bSourceDone) {
        // The source has not begun and sits at its start, so there is nothing to reposition.
        // Unless its prebuffering is complete, its first attempt to resume is undone so that it
        // can be made again.
        if (!IsPreBufferingDone()) {
            ClearSourceStateBits(STATE_FIRST_TRY_RESUME_DONE);
            if (m_pSourceInfo)
                m_pSourceInfo->UnRegister();
        }
        return QZR_OK;
    } else {
        // A seek back to before the source's turn: it is held again, and the offset of 0 sends it
        // to the clip start.
        SetSourceStateBits(STATE_HELD_BY_DELAY);
    }
    uint32_t ulTarget = m_ulStartTime + ulOffset;
    // A source begun late skips what was missed: with delay 5000, tolerance 500 and player time
    // 7000, the target moves on by 2000. At 5500 or earlier it does not move.
    if (m_pSourceInfo && (m_pSourceInfo->m_ulState & SourceInfo::STATE_SEEK_ON_LATE_BEGIN) &&
        (GetSourceState() & STATE_NOT_RESUMED) && PlayerTime() > m_ulDelay + m_pSourceInfo->m_ulLateBeginTolerance)
        ulTarget += PlayerTime() - m_ulDelay;
    if (m_bLocal)
        CanBeFastStarted();
    // A target at or past the given end time finishes the source here, without troubling the
    // format.
    if (IsInitialized() && !IsLive() && (GetSourceState() & STATE_END_TIME_GIVEN) && ulTarget >= m_ulEndTime) {
        m_bSourceDone = true;
        m_bEndedAtClipEnd = true;
        AdjustClipBandwidthStats(false);
        return QZR_OK;
    }
    SetSourceStateBits(STATE_INITIAL_BUFFERING);
    ClearSourceStateBits(STATE_PREBUFFERING_DONE | STATE_FIRST_TRY_RESUME_DONE);
    m_bEndedAtClipEnd = false;
    // The streams count as open again, those that had ended included, so the source's end is found
    // afresh from the new position.
    m_ulStreamsNotDone = m_ulStreamsProcessed;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        auto* pRecord = static_cast<STREAM_INFO*>(*it);
        pRecord->flags &= ~STREAM_INFO::kPacketRequested;
        CountsOf(pRecord->streamNumber).bDone = false;
        CountsOf(pRecord->streamNumber).bDoneReported = false;
        pRecord->bufferingState.flags &= ~QZBufferingState::kLocalDataEnded;
    }
    m_ulPushdownDone = 0;
    // Goes from 0 to 1 and no higher. FillBuffers stays idle until SeekDone takes it back.
    if (m_unPendingSeeks == 0)
        ++m_unPendingSeeks;
    if (IsLive() && m_bRecordControlActive)
        ulTarget += m_ulFirstPacketTime;
    // When the record control can go to the target, the seek is complete at once and the queues
    // and the format are left alone.
    if (m_pRecordControl && m_bRecordControlActive && QZ_SUCCEEDED(m_pRecordControl->Seek(ulTarget))) {
        m_bRecordControlSeek = true;
        if (m_pBufferManager)
            m_pBufferManager->DoSeek(ulTarget, true);
        SeekDone(QZR_OK);
    } else {
        m_bRecordControlSeek = false;
        m_bSourceDone = false;
        if (m_pBufferManager)
            m_pBufferManager->DoSeek(ulTarget, false);
        // The queues are emptied before the format is asked to seek, so packets it delivers from
        // the new position are not thrown away with the old ones.
        DeleteAllEvents();
        for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it)
            static_cast<STREAM_INFO*>(*it)->DeleteAllEvents();
        // No SeekDone is expected for a refused seek, so the count is taken back here; otherwise
        // FillBuffers would stay blocked.
        if (!m_pFileFormat || QZ_FAILED(m_pFileFormat->Seek(ulTarget))) {
            if (m_unPendingSeeks)
                --m_unPendingSeeks;
        }
    }
    if (m_pSourceBufferStats)
        m_pSourceBufferStats->Reset();
    return QZR_OK;
}

QZRESULT CQZFileSource::SeekDone(QZRESULT status)
{
    if (QZ_FAILED(status)) {
        RecordAndReport(status);
        return status;
    }
    if (m_unPendingSeeks)
        --m_unPendingSeeks;
    // The start tick of 0 means no time limit. Inside a running idle pass this call returns at
    // once.
    _ProcessIdle(false, 0, 0);
    return QZR_OK;
}

QZRESULT CQZFileSource::DoPause()
{
    if (GetSourceState() & STATE_PAUSED)
        return QZR_OK;
    // A source still held by its delay, or already done, is marked paused without pausing the
    // buffer manager.
    if (!(GetSourceState() & STATE_HELD_BY_DELAY) && !m_bSourceDone && m_pBufferManager)
        m_pBufferManager->DoPause();
    SetSourceStateBits(STATE_PAUSED);
    return QZR_OK;
}

QZRESULT CQZFileSource::StartInitialization()
{
    // Lets FillBuffers run although the source is paused, until DoResume clears it.
    m_bInitializationStarted = true;
    if (m_pBufferManager)
        m_pBufferManager->DoResume();
    if (m_pSourceInfo)
        m_pSourceInfo->Resumed();
    return QZR_OK;
}

QZRESULT CQZFileSource::DoResume(uint32_t ulStartTick, uint32_t ulBudget)
{
    m_bInitializationStarted = false;
    ChangeRebufferStatus(0);
    if (!IsInitialized())
        return QZR_OK;
    // A finished source comes through as well, to lose its paused state, but skips the buffer
    // manager and the filling.
    if (m_bSourceDone || CanBeResumed()) {
        if (!m_bSourceDone) {
            if (m_pBufferManager)
                m_pBufferManager->DoResume();
            if (m_pSourceInfo && !(m_pSourceInfo->m_ulState & SourceInfo::STATE_REGISTERED) &&
                (GetSourceState() & STATE_RESUME_REGISTERED)) {
                m_pSourceInfo->Register();
                if (QZPlayer* pPlayer = Player())
                    pPlayer->RegisterSourcesDone();
            }
        }
        // Must come before the bits are cleared below, since it depends on the not-resumed bit.
        if ((GetSourceState() & STATE_NOT_RESUMED) && m_pPlayer && m_pPlayer->IsPlaying() && PlayerTime() >= m_ulDelay)
            ResumeAudioStreams();
        ClearSourceStateBits(STATE_PAUSED | STATE_NOT_RESUMED);
        if (m_pSourceInfo)
            m_pSourceInfo->Resumed();
        if (!m_bSourceDone) {
            const QZRESULT filled = FillBuffers(ulStartTick, ulBudget);
            // The end of the data is picked out before the failure test, so it closes the clip
            // instead of going back as an error.
            if (filled == QZR_AT_END)
                SetEndOfClip(false);
            else if (QZ_FAILED(filled))
                return filled;
        }
    }
    // Stands outside the branch above, so the clip's bandwidth is counted once its time has come
    // even if the source could not be resumed now.
    if (!m_bClipBandwidthCounted && !(GetSourceState() & STATE_HELD_BY_DELAY) && PlayerTime() >= m_ulDelay)
        AdjustClipBandwidthStats(true);
    return QZR_OK;
}

bool CQZFileSource::CanBeResumed()
{
    QZPlayer* pPlayer = Player();
    if (!IsInitialized() || (pPlayer && !pPlayer->IsInitialized()) || m_bSourceDone)
        return false;
    if (m_pSourceInfo && !(m_pSourceInfo->m_ulState & SourceInfo::STATE_STREAMS_SET_UP))
        return false;
    const uint32_t ulState = GetSourceState();
    // A prefetching source is judged by the player's time alone; the delay and prebuffering tests
    // below do not apply to it.
    if (ulState & STATE_PREFETCHING)
        return PlayerTime() >= m_ulStartTime;
    if ((ulState & STATE_HELD_BY_DELAY) && !(ulState & STATE_FIRST_TRY_RESUME_DONE))
        return false;
    if (!(ulState & STATE_PREBUFFERING_DONE))
        return true;
    // With prebuffering done, there must be something to resume from, and the delay must no longer
    // hold the source.
    return (ulState & (STATE_PAUSED | STATE_NOT_RESUMED)) && !(ulState & STATE_HELD_BY_DELAY);
}

QZRESULT CQZFileSource::_ProcessIdle(bool, uint32_t ulStartTick, uint32_t ulBudget)
{
    // The flag stops a pass from starting inside another, which SeekDone could otherwise cause.
    if (m_bInIdlePass || HandleAudioRebuffer())
        return QZR_OK;
    m_bInIdlePass = true;
    AddRef();
    QZRESULT res = QZR_OK;
    if (IsInitialized()) {
        // A waiting redirect takes the whole pass. It is cleared before it is handled, and the
        // early return has to undo the flag and the reference itself.
        if (m_bRedirectPending && !(GetSourceState() & STATE_PART_OF_NEXT_GROUP)) {
            m_bRedirectPending = false;
            res = m_pSourceInfo ? m_pSourceInfo->HandleRedirectRequest() : QZR_OK;
            m_bInIdlePass = false;
            Release();
            return res;
        }
        // The format kept from the probe is closed unless it is the one now running; the extra
        // reference is dropped in both cases.
        if (m_pProbeKeepAlive) {
            if (m_pProbeKeepAlive != m_pFileFormat)
                m_pProbeKeepAlive->Close();
            QZReleaseAndNull(m_pProbeKeepAlive);
        }
        const uint32_t ulState = GetSourceState();
        if ((ulState & STATE_HELD_BY_DELAY) && (ulState & STATE_PAUSED)) {
            if (TryResume()) {
                if (QZPlayer* pPlayer = Player())
                    pPlayer->RegisterSourcesDone();
                DoResume(ulStartTick, ulBudget);
            }
        } else if ((ulState & STATE_HELD_BY_DELAY) && IsPassedResumeTime(2000)) {
            ClearSourceStateBits(STATE_HELD_BY_DELAY);
        }
        // Runs at most once a second, and just between the first attempt to resume and the end of
        // prebuffering.
        if ((GetSourceState() & STATE_FIRST_TRY_RESUME_DONE) && !m_bSourceDone && !IsPreBufferingDone() &&
            GetTickCount() - m_ulLastBufferingTick >= kFileSourceBufferingCheckMs) {
            m_ulLastBufferingTick = GetTickCount();
            CalculateCurrentBuffering();
        }
        if (GetSourceState() & STATE_PREFETCHING)
            LeavePrefetch();
        CheckForInitialPrerollRebuffer(PlayerTime());
        if (!m_bClipBandwidthCounted && !(GetSourceState() & STATE_HELD_BY_DELAY) && PlayerTime() >= m_ulDelay)
            AdjustClipBandwidthStats(true);
    }
    m_bInIdlePass = false;
    Release();
    return res;
}

// Marks prebuffering as done once nothing is missing and there is some excess to spare, in bytes
// or in milliseconds.
void CQZFileSource::CalculateCurrentBuffering()
{
    if (!m_pBufferManager)
        return;
    uint32_t ulMissingMs = 0, ulMissingBytes = 0, ulExcessMs = 0, ulExcessBytes = 0, ulMaxMs = 0, ulTotalBytes = 0;
    bool bValid = false;
    m_pBufferManager->GetExcessBufferInfo(ulMissingMs, ulMissingBytes, ulExcessMs, ulExcessBytes, bValid, ulMaxMs,
                                          ulTotalBytes);
    if (!bValid || IsPreBufferingDone() || ulMissingMs != 0 || ulMissingBytes != 0)
        return;
    // Either measure is enough: at an average of 80000 bits a second, 10001 excess bytes pass even
    // when the excess time is within the preroll.
    if (ulExcessBytes <= m_ulTotalAvgBitRate / 8 && ulExcessMs <= m_ulMaxPreroll)
        return;
    // A source that fills up before its turn is paused while still held, the state in which
    // GetEvent and the idle pass call TryResume.
    if ((GetSourceState() & STATE_HELD_BY_DELAY) && m_pPlayer) {
        if (m_pSourceInfo)
            m_pSourceInfo->UnRegister();
        DoPause();
    }
    SetSourceStateBits(STATE_PREBUFFERING_DONE);
}

// While data is still missing, the amount itself is the result, milliseconds before bytes: 1500 ms
// left returns 1500. With nothing left, the buffer manager is asked to rebuffer and the streams
// are filled.
QZRESULT CQZFileSource::ReBuffer(uint32_t ulStartTick, uint32_t ulBudget)
{
    if (!m_pBufferManager)
        return QZR_OK;
    uint32_t ulRemainMs = 0, ulRemainBytes = 0;
    m_pBufferManager->GetRemainToBuffer(ulRemainMs, ulRemainBytes);
    if (ulRemainMs || ulRemainBytes)
        return static_cast<QZRESULT>(ulRemainMs ? ulRemainMs : ulRemainBytes);
    m_pBufferManager->ReBuffer(1000);
    return FillBuffers(ulStartTick, ulBudget);
}

QZRESULT CQZFileSource::FillRecordControl(uint32_t ulStartTick)
{
    if (!m_pRecordControl)
        return QZR_FAIL;
    // The budget of 0 makes the player's own allowance the limit. The fill's result is not passed
    // on.
    FillBuffers(ulStartTick, 0);
    return QZR_OK;
}
