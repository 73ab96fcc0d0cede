// The network source's data flow: the protocol's headers, initialisation, events for the
// player (with the reconnect lists), the pending status, and the player's pause, resume,
// seek, prefetch and fast-start requests carried to the protocol.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "framework/engine/asm/bandwidth_manager_interfaces.h"
#include "framework/engine/buffer_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/player_log.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_record_control.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/source_info.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/sources/net_source.h"
#include "framework/sources/net_source_prefetch.h"
#include "framework/sources/values_text.h"

namespace {

// Separates results that only end a fetch round from errors. Both fetch loops in EventFromProtocol
// ask it about a result, so these three leave the loop while an actual failure is returned to the
// caller.
bool EndsFetch(QZRESULT result)
{
    return result == QZR_BUFFERING || result == QZR_NO_DATA || result == QZR_AT_END;
}

}  // namespace

// Takes over the facts of the current session, then does the one-time work for a first session
// only. The protocol must exist, and a source already initialised returns at once, so calling it
// twice is harmless.
QZRESULT CQZNetSource::Initialize()
{
    if (IsInitialized())
        return QZR_OK;
    if (!m_pProtocol)
        return QZR_NOT_INITIALIZED;
    // The rule source and the back channel are those of the current session.
    TakeASMSourceAndBackChannelOf(static_cast<IQZRTSPResponseSink*>(m_pProtocol));
    const bool bWasInitialized = m_bReconnectWithStreams && m_bInitializedBefore;
    if (m_bReconnectWithStreams) {
        // The player's streams reach the rules through the new session.
        for (CQZSimpleList::Position pos = m_streams.GetHeadPosition(); pos;)
            static_cast<QZStream*>(m_streams.GetNext(pos))->ResetASMSource(static_cast<QZStreamSourceLink*>(this));
        if (m_pSourceInfo)
            m_pSourceInfo->ReInitializeStats();
        if (IsFastStartOn())
            m_pProtocol->set_palomir(m_bIsPalomir);
    }
    if (m_pProtocol->IsSaveAllowed())
        SetSourceStateBits(STATE_SAVE_ALLOWED);
    else
        ClearSourceStateBits(STATE_SAVE_ALLOWED);
    if (m_pProtocol->IsLive())
        SetSourceStateBits(STATE_LIVE);
    if (m_bIsPalomir && m_options.bPalomirSupported && !m_pProtocol->IsLive())
        SetSourceStateBits(STATE_PALOMIR_ALLOWED);
    WritePalomirToRegistry();
    // Set ahead of the early return below, so a session set up again counts as initialised
    // although it skips the clip times, the buffer manager's Init and the statistics.
    SetSourceStateBits(STATE_INITIALIZED);
    if (bWasInitialized)
        return QZR_OK;
    m_bInitializedBefore = true;
    m_unStreamCountCopy = m_unStreamHeaderCount;
    // Whether every stream is of the maker's families; notes the source's audio stream.
    if (IsEWTWSource())
        SetSourceStateBits(STATE_ALL_EWTW);
    // The result is held back until the end: the buffer manager and the statistics entries are
    // still set up when adjusting the clip times fails.
    const QZRESULT result = AdjustClipTime(false);
    if (m_pBufferManager)
        m_pBufferManager->Init();
    if (SOURCE_STATS* pStats = GetSourceStats()) {
        if (pStats->m_pProtocol)
            pStats->m_pProtocol->SetStr(m_pProtocol->get_protocol_name());
        if (pStats->m_pProtocolVersion)
            pStats->m_pProtocolVersion->SetInt(m_pProtocol->get_protocol_version());
        IQZValues* pResponse = nullptr;
        std::string server;
        if (pStats->m_pServerInfo && m_pRequest && QZ_SUCCEEDED(m_pRequest->GetResponseHeaders(pResponse)) &&
            ReadValuesText(pResponse, "Server", server))
            pStats->m_pServerInfo->SetStr(server.c_str());
        QZReleaseAndNull(pResponse);
    }
    return result;
}

// Keeps the file header and passes it to the latency mode for every session. The record control,
// the hooks and ProcessFileHeader see it only while the source has statistics and is not
// reconnecting with its streams.
QZRESULT CQZNetSource::FileHeaderReady(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_OK;
    // The new reference is taken before the old one is dropped. If the protocol hands over the
    // header already held, the reverse order could destroy it in between.
    pHeader->AddRef();
    QZReleaseAndNull(m_pFileHeader);
    m_pFileHeader = pHeader;
    m_latencyMode.OnFileHeader(pHeader);
    if (!GetSourceStats() || m_bReconnectWithStreams)
        return QZR_OK;
    SendHeaderToRecordControl(true, pHeader);
    const QZRESULT pre = PreFileHeaderReadyExt(pHeader);
    if (pre == QZR_WOULD_BLOCK)
        return QZR_OK;
    // An upgrade request is noted as the last error but does not stop the header from being
    // processed.
    if (pre == QZR_REQUEST_UPGRADE)
        m_lastError = pre;
    const QZRESULT result = ProcessFileHeader();
    // A failure travels through ReportError only; the value returned to the protocol is that of
    // the hook that runs afterwards.
    if (QZ_FAILED(result))
        ReportError(result);
    return PostFileHeaderReadyExt(pHeader);
}

// Builds one stream record per header. The record control gets the header even on a reconnect,
// where the records already exist and must not be built a second time.
QZRESULT CQZNetSource::HeaderCallback(IQZValues* pHeader)
{
    SendHeaderToRecordControl(false, pHeader);
    if (m_bReconnectWithStreams)
        return QZR_OK;
    if (PreHeaderCallbackExt(pHeader) == QZR_ABORT)
        return QZR_OK;
    // The set of streams is fixed once data has arrived, so a later header is refused.
    if (m_bFirstDataReceived)
        return QZR_FAIL;
    if (!pHeader)
        return QZR_INVALID_PARAMETER;
    PostHeaderCallbackExt(pHeader);
    STREAM_INFO* pRecord = nullptr;
    const QZRESULT result = ProcessStreamHeaders(pHeader, pRecord);
    if (QZ_FAILED(result)) {
        ReportError(result);
        return result;
    }
    ++m_ulStreamsProcessed;
    ++m_unStreamHeaderCount;
    // The stream starts with blank delivery state: no done flag, skip count or delivered time of
    // an earlier stream with the same number carries over.
    StateOf(pRecord->streamNumber) = StreamState();
    return QZR_OK;
}

// Writes the preroll both to the stream header and to the buffering state, then recomputes the
// record's start times from it. An unknown stream or one without a header is ignored.
void CQZNetSource::SetStreamPreroll(uint16_t unStream, uint32_t ulPrerollMs)
{
    STREAM_INFO* pRecord = LookupStreamInfo(unStream);
    if (!pRecord || !pRecord->header)
        return;
    pRecord->header->SetPropertyULONG32("Preroll", ulPrerollMs);
    pRecord->bufferingState.minBufferingMs = ulPrerollMs;
    // The source's maximum only grows here: after streams of 3000 and 2000 ms it stays 3000.
    m_ulMaxPreroll = std::max(m_ulMaxPreroll, ulPrerollMs);
    pRecord->UpdateStartTimes();
}

// Looks up the record and refreshes its statistics pointer from the protocol. When the protocol
// has no figures to give, the record keeps the pointer it had and the call still succeeds; success
// with a null pointer is QZR_UNEXPECTED, with the record already handed out.
QZRESULT CQZNetSource::GetStreamInfo(uint16_t unStreamNumber, STREAM_INFO*& pStreamInfo)
{
    pStreamInfo = LookupStreamInfo(unStreamNumber);
    if (!pStreamInfo)
        return QZR_INVALID_PARAMETER;
    STREAM_STATS* pStats = nullptr;
    if (m_pProtocol && QZ_SUCCEEDED(m_pProtocol->GetStreamStatistics(unStreamNumber, pStats))) {
        pStreamInfo->streamStats = pStats;
        if (!pStats)
            return QZR_UNEXPECTED;
    }
    return QZR_OK;
}

// Turns the packet's own time into the player's time line and, on the first real packet, settles
// the connection: the data wait stops and a transport still on trial is confirmed.
// EventFromProtocol passes each event through here before delivering it.
void CQZNetSource::TimeEvent(STREAM_INFO* pRecord, CQZEvent* pEvent, bool bRemember)
{
    StreamState& state = StateOf(pRecord->streamNumber);
    IQZPacket* pPacket = pEvent->packet;
    uint32_t ulPacketTime = pPacket ? pPacket->GetTime() : pEvent->time;
    // A lost packet takes the time of the stream's previous event. It also bypasses the branch
    // below, so it neither updates the buffer counters nor counts as first data.
    if (pPacket && pPacket->IsLost()) {
        ulPacketTime = state.ulLastTime;
    } else if (pPacket) {
        if (m_pBufferManager)
            m_pBufferManager->UpdateCounters(pPacket, static_cast<uint32_t>(m_lTimeOffset));
        if (!m_bFirstDataReceived) {
            QZPLAYER_LOG("CORE", "%p\tQZNetSource::FirstDataReceived", static_cast<void*>(this));
            m_bFirstDataReceived = true;
            m_bSeekPending = false;
            m_bFirstDataPending = false;
            m_dataWait.Stop();
            // Data came: the transport this source was trying for its host works (the
            // protocol reports TCP itself; UDP and multicast only show it so). A cloaked
            // session keeps the cloaking port its tunnel was made on.
            if (m_lCurrentMode == kTransportHTTPCloak) {
                if (IQZRTSPTunnelInfo* pTunnel = QZQueryAs<IQZRTSPTunnelInfo>(
                        static_cast<IQZRTSPResponseSink*>(m_pProtocol), IID_IQZRTSPTunnelInfo)) {
                    if (const uint16_t unPort = pTunnel->GetTunnelPort())
                        m_unCloakPort = unPort;
                    pTunnel->Release();
                }
            }
            if (m_trial.State() == kTransportNotEstablished && m_lCurrentMode != kTransportNone)
                TransportSucceeded(m_lCurrentMode, m_unCloakPort);
        }
        // The first packet of a live source marks where its time line begins. DoSeek later adds
        // this time stamp to its target, because live packet times do not start at zero.
        if (!m_bHasFirstTimeStamp && IsLive() && m_lTimeOffset == 0) {
            m_bHasFirstTimeStamp = true;
            m_ulFirstTimeStamp = ulPacketTime;
            m_ulLiveOffset = ulPacketTime;
        }
    }
    state.ulLastTime = ulPacketTime;
    // The offset may be negative; the cast makes the unsigned sum wrap to the right value. A
    // packet at 5000 with an offset of -2000 goes in as 3000.
    pEvent->time = CalcEventTime(pRecord, ulPacketTime + static_cast<uint32_t>(m_lTimeOffset), true, 100);
    // The unsigned difference is read back as signed, so a delay beyond the start time gives a
    // negative offset: start 0, delay 4000 and time offset 0 yield -4000.
    pEvent->timeOffset = static_cast<int32_t>(m_ulStartTime - m_ulDelay) - m_lTimeOffset;
    if (!bRemember)
        return;
    // The history holds packet times as they came, before the offset and CalcEventTime are
    // applied. It is capped at kReconnectHistory entries, the oldest going first.
    state.delivered.push_back(ulPacketTime);
    if (state.delivered.size() > kReconnectHistory)
        state.delivered.pop_front();
}

// Fetches through EventFromProtocol and adds the side effects of the outcome: a failed stream's
// error is reported only when its end is reached, after the events still queued for it have been
// delivered.
QZRESULT CQZNetSource::GetEvent(uint16_t unStreamNumber, CQZEvent*& pEvent, uint32_t ulStartTick, uint32_t ulBudget)
{
    pEvent = nullptr;
    STREAM_INFO* pRecord = LookupStreamInfo(unStreamNumber);
    if (!pRecord)
        return QZR_INVALID_PARAMETER;
    const QZRESULT result = EventFromProtocol(pRecord, pEvent, ulStartTick, ulBudget);
    // A stream the server ended with a failure: the failure is the source's to report.
    if (result == QZR_AT_END && QZ_FAILED(StateOf(unStreamNumber).doneStatus))
        ActualReportError(StateOf(unStreamNumber).doneStatus);
    if (m_pWatermark && result == QZR_AT_END)
        m_pWatermark->OnClipEnd();
    else if (m_pWatermark && result == QZR_BUFFERING)
        m_pWatermark->OnBuffering(0, 0);
    return result;
}

// Finds the next event in a fixed order: resume a held source if its time has come, run the idle
// step, then look at the events kept from before a break, those gathered after a reconnect and
// last the protocol. Events come out in stream order only if this sequence is kept. The caller
// owns the event it receives.
QZRESULT CQZNetSource::EventFromProtocol(STREAM_INFO* pRecord, CQZEvent*& pEvent, uint32_t ulStartTick,
                                         uint32_t ulBudget)
{
    // An uninitialised source is turned away only in the normal state. In the other states the
    // call goes on, because the idle step below has to drive the reconnect, redirect or switch.
    if (!IsInitialized() && m_lConnectionState == kNormal)
        return QZR_NO_DATA;
    // Both bits have to be set: a source that is merely paused, or merely held by its delay, is
    // not resumed from here.
    const uint32_t ulDelayedAndPaused = STATE_HELD_BY_DELAY | STATE_PAUSED;
    if ((GetSourceState() & ulDelayedAndPaused) == ulDelayedAndPaused) {
        QZPlayer* pPlayer = Player();
        if (!TryResume() || !pPlayer)
            return QZR_NO_DATA;
        pPlayer->RegisterSourcesDone();
        DoResume(ulStartTick, ulBudget);
    }
    // Runs before the protocol pointer and the stream state are looked at, so the code below works
    // with what the step leaves behind. Once an error has been reported, the stream reads as
    // ended.
    const QZRESULT idle = _ProcessIdle(false, ulStartTick, ulBudget);
    if (m_bErrorReported)
        return QZR_AT_END;
    if (QZ_FAILED(idle))
        return idle;

    const uint16_t unStream = pRecord->streamNumber;
    StreamState& state = StateOf(unStream);
    // The events kept from before a break go first: while the reconnect waits they are
    // delivered as usual; in reconnect mode their times are among the delivered ones already.
    CQZEvent* pKept = nullptr;
    if (!pRecord->IsEmpty() && (state.bReconnectMode || m_lConnectionState == kReconnectScheduled)) {
        pKept = static_cast<CQZEvent*>(pRecord->RemoveHead());
        TimeEvent(pRecord, pKept, !state.bReconnectMode);
    }
    // Outside reconnect mode a kept event is delivered at once. Without a protocol and without a
    // kept event there is nothing to fetch: the end if the source is done, otherwise no data for
    // now.
    if (!m_pProtocol || !state.bReconnectMode) {
        if (pKept) {
            pEvent = pKept;
            return QZR_OK;
        }
        if (!m_pProtocol)
            return m_bSourceDone ? QZR_AT_END : QZR_NO_DATA;
    }
    // While reconnecting, everything the new session offers is collected in postReconnect for
    // ProcessReconnect and not delivered by this call. The player meanwhile lives on the kept
    // events, one per call.
    if (state.bReconnectMode) {
        for (;;) {
            CQZEvent* pNew = nullptr;
            const QZRESULT got = m_pProtocol->GetEvent(unStream, pNew);
            if (EndsFetch(got) || (got == QZR_OK && !pNew))
                break;
            if (QZ_FAILED(got)) {
                // The kept event was already taken off the record, so it goes back to the head;
                // otherwise the failure would lose it or change the order.
                if (pKept)
                    pRecord->AddHead(pKept);
                return got;
            }
            state.postReconnect.push_back(pNew);
        }
        ProcessReconnect(unStream, state);
        pEvent = pKept;
        return pKept ? QZR_OK : QZR_NO_DATA;
    }

    CQZEvent* pFound = nullptr;
    // Events gathered during the reconnect were fetched before anything the protocol holds now, so
    // they go first. They are not counted against skip.
    if (!state.postReconnect.empty()) {
        pFound = state.postReconnect.front();
        state.postReconnect.erase(state.postReconnect.begin());
    } else {
        for (;;) {
            const QZRESULT got = m_pProtocol->GetEvent(unStream, pFound);
            if (got != QZR_OK || !pFound) {
                pFound = nullptr;
                if (!EndsFetch(got) && QZ_FAILED(got))
                    return got;
                break;
            }
            // Each count in skip discards one fetched event. With skip at 2 the first two events
            // are deleted and the third is delivered; if the protocol runs dry after one, the
            // remaining count waits for the next call.
            if (state.skip == 0)
                break;
            --state.skip;
            delete pFound;
            pFound = nullptr;
        }
        // The first event after a redirect shows that the new session delivers, which ends the
        // redirected state.
        if (pFound && m_lConnectionState == kRedirected)
            m_lConnectionState = kNormal;
    }
    if (pFound) {
        TimeEvent(pRecord, pFound);
        pEvent = pFound;
        return QZR_OK;
    }
    // Tested only after no event was found, so events still waiting are delivered before the end
    // is announced.
    if (m_pProtocol->IsSourceDone() || state.bDone || m_bSourceDone)
        return QZR_AT_END;
    uint32_t ulRemainMs = 0, ulRemainBytes = 0;
    if (m_pBufferManager)
        m_pBufferManager->GetRemainToBuffer(ulRemainMs, ulRemainBytes);
    // An amount still missing makes this a buffering pause and not just an empty moment; either
    // milliseconds or bytes are enough.
    if (ulRemainMs || ulRemainBytes)
        return QZR_BUFFERING;
    if (ShouldRebufferOnOOP(pRecord)) {
        DoRebuffer(ulStartTick, ulBudget);
        return QZR_BUFFERING;
    }
    return QZR_NO_DATA;
}

// Works out the status shown to the user and also acts on it: reaching ready ends initial
// buffering, resets the rebuffer status and informs the water mark. It is therefore not a plain
// getter, and calling it changes state.
QZRESULT CQZNetSource::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone)
{
    unStatusCode = QZ_STATUS_READY;
    pStatusDesc = nullptr;
    unPercentDone = 100;
    const uint32_t ulState = GetSourceState();
    // A source held by its delay is reported as ready without a look at its buffer, so it does not
    // hold up the presentation before its turn.
    if (!(ulState & STATE_HELD_BY_DELAY) && !FastStartPrerequisitesFullfilled(unStatusCode, unPercentDone)) {
        // No more data will come once the source is done, so the buffer level no longer matters.
        // Only an unfinished rebuffer keeps the figure at 99.
        if (m_bSourceDone) {
            if (IsRebufferDone()) {
                unStatusCode = QZ_STATUS_READY;
                if (ulState & STATE_INITIAL_BUFFERING)
                    InitialBufferingDone();
                m_unHighestShown = 100;
                if (GetRebufferStatus() == 2)
                    ChangeRebufferStatus(0);
            } else {
                unStatusCode = QZ_STATUS_BUFFERING;
                unPercentDone = 99;
            }
        } else {
            if (IsInitialized() && m_pBufferManager) {
                m_pBufferManager->GetStatus(unStatusCode, pStatusDesc, unPercentDone);
                // The buffer manager's description is not passed on; the caller gets a null
                // description on every path.
                QZReleaseAndNull(pStatusDesc);
            } else {
                unStatusCode = QZ_STATUS_INITIALIZING;
                unPercentDone = 0;
                std::string text;
                if (m_pProtocol)
                    m_pProtocol->GetStatus(unStatusCode, text, unPercentDone);
            }
            unPercentDone = std::min<uint16_t>(unPercentDone, 100);
            if (unPercentDone == 100) {
                // A full figure before any packet has arrived is not believed: it shows as
                // buffering at 99, so playback cannot start on an empty source.
                if (!m_bFirstDataReceived) {
                    unStatusCode = QZ_STATUS_BUFFERING;
                    unPercentDone = 99;
                } else if (!(GetSourceState() & STATE_INITIAL_BUFFERING)) {
                    if (IsRebufferDone()) {
                        unStatusCode = QZ_STATUS_READY;
                    } else {
                        unStatusCode = QZ_STATUS_BUFFERING;
                        unPercentDone = 99;
                    }
                }
            }
            if (unStatusCode == QZ_STATUS_INITIALIZING || unStatusCode == QZ_STATUS_CONTACTING)
                unPercentDone = 0;
            else if (unStatusCode == QZ_STATUS_READY)
                unPercentDone = 100;
            // Keeps the displayed percentage from running backwards. With 60 shown, a new 45 still
            // shows 60 and a 70 raises it to 70. The stored value stops at 99 here, as 100 marks a
            // finished buffering; after that a new round may start low, say at 20.
            if (unStatusCode == QZ_STATUS_BUFFERING) {
                if (unPercentDone < m_unHighestShown && m_unHighestShown < 100)
                    unPercentDone = m_unHighestShown;
                else
                    m_unHighestShown = std::min<uint16_t>(unPercentDone, 99);
            } else if (unStatusCode == QZ_STATUS_READY && (GetSourceState() & STATE_INITIAL_BUFFERING)) {
                InitialBufferingDone();
                m_unHighestShown = 100;
            }
        }
    }
    // The water mark hears only of changes between buffering and ready, found by comparing with
    // the status of the previous call. m_unLastStatus must be updated after this comparison.
    if (m_pWatermark && m_unLastStatus == QZ_STATUS_BUFFERING && unStatusCode == QZ_STATUS_READY) {
        m_pWatermark->OnBufferingDone();
    } else if (m_pWatermark && m_unLastStatus == QZ_STATUS_READY && unStatusCode == QZ_STATUS_BUFFERING) {
        uint32_t ulRemainMs = 0, ulRemainBytes = 0;
        if (m_pBufferManager)
            m_pBufferManager->GetRemainToBuffer(ulRemainMs, ulRemainBytes);
        m_pWatermark->OnBuffering(ulRemainBytes, ulRemainMs);
    }
    m_unLastStatus = unStatusCode;
    if (unStatusCode == QZ_STATUS_READY && GetRebufferStatus() == 2)
        ChangeRebufferStatus(0);
    FastStartUpdateInfo();
    return QZR_OK;
}

// Pauses the player's side in any case and the protocol only under the condition below. The paused
// bit makes a second call do nothing.
QZRESULT CQZNetSource::DoPause()
{
    if (!m_pProtocol || (GetSourceState() & STATE_PAUSED))
        return QZR_OK;
    Log("PAUSE");
    SetSourceStateBits(STATE_PAUSED);
    if (m_pBufferManager)
        m_pBufferManager->DoPause();
    if (m_pWatermark)
        m_pWatermark->OnPause();
    // With record control active the protocol keeps running through the pause, unless the source
    // is held by its delay or belongs to the next group. At the end of the clip there is nothing
    // left to pause.
    if (!m_bEndOfClip && (!m_bRecordControlActive || (GetSourceState() & (STATE_HELD_BY_DELAY | STATE_PART_OF_NEXT_GROUP)))) {
        m_pProtocol->pause();
        m_bProtocolPaused = true;
        if (m_pStatsTimer)
            m_pStatsTimer->Suspend();
    }
    return QZR_OK;
}

// Stops the fetching as DoPause does but leaves STATE_PAUSED alone, so the source does not appear
// paused by the player.
QZRESULT CQZNetSource::StopInitialization()
{
    if (m_bRecordControlActive && !(GetSourceState() & (STATE_HELD_BY_DELAY | STATE_PART_OF_NEXT_GROUP)))
        return QZR_OK;
    if (m_pBufferManager)
        m_pBufferManager->DoPause();
    if (!m_bEndOfClip && m_pProtocol) {
        m_pProtocol->pause();
        m_bProtocolPaused = true;
        if (m_pStatsTimer)
            m_pStatsTimer->Suspend();
    }
    return QZR_OK;
}

// Starts the protocol so that it fetches up to the end time. The buffer manager, the source
// information and the latency delays are brought up to date before the resume.
QZRESULT CQZNetSource::StartInitialization()
{
    if (!m_pProtocol)
        return QZR_OK;
    m_bInitializationPending = true;
    if (m_pBufferManager)
        m_pBufferManager->DoResume();
    if (m_pSourceInfo) {
        m_pSourceInfo->Resumed();
        if (!(m_pSourceInfo->m_ulState & SourceInfo::STATE_REGISTERED) && (GetSourceState() & STATE_RESUME_REGISTERED))
            m_pSourceInfo->Register();
    }
    ApplyLatencyMode();
    if (m_pStatsTimer && m_options.ulStatsInterval)
        m_pStatsTimer->Schedule(m_options.ulStatsInterval);
    // A seek still waiting for its data needs a paused protocol; it is paused here unless DoSeek
    // or a pause has done so already.
    if (m_bSeekPending && !m_bProtocolPaused)
        m_pProtocol->pause();
    m_bProtocolPaused = false;
    return m_pProtocol->resume(m_ulEndTime);
}

// Resumes the protocol, or merely clears the paused state when the source is already done. Being
// uninitialised is no error: nothing happens.
QZRESULT CQZNetSource::DoResume(uint32_t, uint32_t)
{
    if (!IsInitialized())
        return QZR_OK;
    m_bResumePending = true;
    ChangeRebufferStatus(0);
    Log("Resume");
    // Decided before the state bits change below, because CanBeResumed reads the held, paused and
    // not-resumed bits that this method clears.
    const bool bCanResume = !m_bSourceDone && CanBeResumed();
    if (bCanResume && m_pBufferManager)
        m_pBufferManager->DoResume();
    if (!m_pProtocol || !(GetSourceState() & (STATE_PAUSED | STATE_NOT_RESUMED)))
        return QZR_OK;
    QZRESULT result = QZR_OK;
    if (m_bSourceDone || bCanResume) {
        ClearSourceStateBits(STATE_HELD_BY_DELAY);
        if (!m_bSourceDone) {
            if (m_pSourceInfo && !(m_pSourceInfo->m_ulState & SourceInfo::STATE_REGISTERED) &&
                (GetSourceState() & STATE_RESUME_REGISTERED))
                m_pSourceInfo->Register();
            ApplyLatencyMode();
            // The owed seek goes to the protocol ahead of the resume, so the new session plays
            // from the sought position. The flag is cleared so that a later resume does not jump
            // back.
            if (m_bSeekOwedToNewSession) {
                m_bSeekOwedToNewSession = false;
                m_pProtocol->seek(m_ulSeekPosition, 0);
            }
            m_bProtocolPaused = false;
            result = m_pProtocol->resume(m_ulEndTime);
            if (m_pStatsTimer && m_options.ulStatsInterval)
                m_pStatsTimer->Schedule(m_options.ulStatsInterval);
        }
        // Has to come before the bits are cleared, since it depends on STATE_NOT_RESUMED. Audio
        // starts only in a playing player, on a normal connection and once the delay has been
        // reached.
        if ((GetSourceState() & STATE_NOT_RESUMED) && m_pPlayer && m_pPlayer->IsPlaying() &&
            m_lConnectionState == kNormal && PlayerTime() >= m_ulDelay)
            ResumeAudioStreams();
        ClearSourceStateBits(STATE_PAUSED | STATE_NOT_RESUMED);
        if (m_pSourceInfo)
            m_pSourceInfo->Resumed();
        if (m_pWatermark)
            m_pWatermark->OnResume();
    }
    if (!m_bClipBandwidthCounted && !(GetSourceState() & STATE_HELD_BY_DELAY) && PlayerTime() >= m_ulDelay)
        AdjustClipBandwidthStats(true);
    return result;
}

// Answers whether the protocol may run now, without changing anything. It needs an initialised
// source and player, a protocol, and streams that are set up.
bool CQZNetSource::CanBeResumed()
{
    QZPlayer* pPlayer = Player();
    if (!IsInitialized() || !m_pProtocol || (pPlayer && !pPlayer->IsInitialized()) || m_bSourceDone)
        return false;
    if (m_pSourceInfo && !(m_pSourceInfo->m_ulState & SourceInfo::STATE_STREAMS_SET_UP))
        return false;
    const uint32_t ulState = GetSourceState();
    // During prefetch only the delay counts: held with a delay of 5000, the source may not resume
    // at player time 4000 but may at 5000.
    if (ulState & STATE_PREFETCHING)
        return !(ulState & STATE_HELD_BY_DELAY) || PlayerTime() >= m_ulDelay;
    if ((ulState & STATE_HELD_BY_DELAY) && !(ulState & STATE_FIRST_TRY_RESUME_DONE))
        return false;
    // Once the buffer has run ahead, only a source that is paused or not yet resumed, and no
    // longer held, may go on.
    if (!m_bExcessBuffering)
        return true;
    return (ulState & (STATE_PAUSED | STATE_NOT_RESUMED)) && !(ulState & STATE_HELD_BY_DELAY);
}

// Translates the player's time into a position in the clip, sends it to the protocol, and drops
// whatever belongs to the old position. Without a protocol it goes on only while a reconnect is
// scheduled, which it then brings forward.
QZRESULT CQZNetSource::DoSeek(uint32_t ulSeekTime)
{
    if (!m_pProtocol && m_lConnectionState != kReconnectScheduled)
        return QZR_OK;
    if (m_bSourceDone && IsLive())
        return QZR_OK;
    Log("SEEK");
    uint32_t ulOffset = 0;
    if (ulSeekTime >= m_ulDelay) {
        ClearSourceStateBits(STATE_HELD_BY_DELAY);
        ulOffset = ulSeekTime - m_ulDelay;
    } else if ((GetSourceState() & STATE_HELD_BY_DELAY) && m_ulStartTime == 0 && !m_bSourceDone) {
        // The source is still held and starts from 0, so the seek does not move it. It returns
        // before the events are deleted, and what has been fetched stays usable.
        if (!m_bExcessBuffering) {
            ClearSourceStateBits(STATE_FIRST_TRY_RESUME_DONE);
            if (m_pSourceInfo)
                m_pSourceInfo->UnRegister();
        }
        return QZR_OK;
    } else {
        SetSourceStateBits(STATE_HELD_BY_DELAY);
    }
    // With a start time of 10000 and a delay of 4000, a seek to 9000 gives 15000; a seek to 1000
    // lies before the delay and gives 10000. The catch-up below adds the time missed: player time
    // 9000 with a delay of 2000 adds 7000.
    uint32_t ulTarget = m_ulStartTime + ulOffset;
    // A track that began late catches up with the presentation instead of starting from the top.
    if (m_pSourceInfo && (m_pSourceInfo->m_ulState & SourceInfo::STATE_SEEK_ON_LATE_BEGIN) &&
        (GetSourceState() & STATE_NOT_RESUMED) && PlayerTime() > m_ulDelay + m_pSourceInfo->m_ulLateBeginTolerance)
        ulTarget += PlayerTime() - m_ulDelay;
    // A target at or past the end time finishes the source without asking the protocol; an end of
    // 20000 and a target of 20000 already count as the end.
    if (IsInitialized() && !IsLive() && (GetSourceState() & STATE_END_TIME_GIVEN) && ulTarget >= m_ulEndTime) {
        m_bSourceDone = true;
        m_bEndOfClip = true;
        AdjustClipBandwidthStats(false);
        return QZR_OK;
    }
    if (IsLive())
        ulTarget += m_ulFirstTimeStamp;
    m_ulSeekPosition = ulTarget;
    m_bSeekPending = true;
    if (m_pProtocol) {
        // The protocol is paused before it is told to seek, and only once; the flag also tells
        // StartInitialization that no further pause is needed.
        if (!m_bProtocolPaused) {
            m_pProtocol->pause();
            m_bProtocolPaused = true;
        }
        m_pProtocol->seek(ulTarget, ulTarget);
    }
    m_bSourceDone = false;
    m_bEndOfClip = false;
    // Streams that had ended may deliver again, and the remembered times belong to the position
    // being left, so the history starts empty.
    for (auto& [number, state] : m_streamStates) {
        state.bDone = false;
        state.delivered.clear();
    }
    // A waiting reconnect is not left to its timer: the timer is cancelled first so that it cannot
    // start a second one, and the reconnect begins now.
    if (m_lConnectionState == kReconnectScheduled) {
        m_lConnectionState = kSeekDuringReconnect;
        if (m_pReconnectTimer)
            m_pReconnectTimer->Cancel();
        StartReconnect();
    }
    m_unHighestShown = 0;
    // A reconnect under way keeps its state; any other state falls back to normal.
    m_lConnectionState = m_lConnectionState == kReconnecting ? kReconnecting : kNormal;
    m_bExcessBuffering = false;
    SetSourceStateBits(STATE_INITIAL_BUFFERING);
    ClearSourceStateBits(STATE_PREBUFFERING_DONE | STATE_FIRST_TRY_RESUME_DONE);
    // Events of the old position are removed from the source and from each stream record; left
    // there, EventFromProtocol could deliver them as kept events after the seek.
    DeleteAllEvents();
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it)
        static_cast<STREAM_INFO*>(*it)->DeleteAllEvents();
    if (m_pWatermark)
        m_pWatermark->OnSeek();
    if (m_pBufferManager)
        m_pBufferManager->DoSeek(IsLive() ? 0 : ulTarget, false);
    return QZR_OK;
}

// Marks the stream as ended and remembers its first failure; a later status does not replace it.
// GetEvent raises it when the stream reaches its end.
QZRESULT CQZNetSource::HandleStreamDone(QZRESULT status, uint16_t unStream)
{
    StreamState& state = StateOf(unStream);
    state.bDone = true;
    if (QZ_FAILED(status) && QZ_SUCCEEDED(state.doneStatus))
        state.doneStatus = status;
    if (m_pRecordControl)
        m_pRecordControl->HandleStreamDone(status, unStream);
    return QZR_OK;
}

QZRESULT CQZNetSource::SetEndOfClip(bool bFlag)
{
    // While a redirect is in progress, the end belongs to the session being left and not to the
    // clip, so it is ignored.
    if (m_lConnectionState == kRedirected || m_lConnectionState == kRedirectRequested)
        return QZR_OK;
    m_bEndOfClip = bFlag;
    m_lConnectionState = kEndOfClip;
    return QZR_OK;
}

QZRESULT CQZNetSource::EnterBufferedPlay()
{
    if (m_bBufferedPlay)
        return QZR_OK;
    m_bBufferedPlay = true;
    QZPLAYER_LOG("CORE", "(%p)Enter BufferedPlay", static_cast<void*>(this));
    if (m_pBufferManager)
        m_pBufferManager->EnterBufferedPlay();
    return QZR_OK;
}

QZRESULT CQZNetSource::LeaveBufferedPlay()
{
    if (!m_bBufferedPlay)
        return QZR_OK;
    m_bBufferedPlay = false;
    QZPLAYER_LOG("CORE", "(%p)Leave BufferedPlay", static_cast<void*>(this));
    if (m_pBufferManager)
        m_pBufferManager->LeaveBufferedPlay();
    return QZR_OK;
}

// Passes the buffer level to the water mark and notices when the source has fetched well beyond
// its need. Figures the buffer manager marks as not valid are ignored.
void CQZNetSource::CalculateCurrentBuffering()
{
    if (!m_pBufferManager)
        return;
    uint32_t ulMissingMs = 0, ulMissingBytes = 0, ulExcessMs = 0, ulExcessBytes = 0, ulMaxMs = 0, ulTotalBytes = 0;
    bool bValid = false;
    m_pBufferManager->GetExcessBufferInfo(ulMissingMs, ulMissingBytes, ulExcessMs, ulExcessBytes, bValid, ulMaxMs,
                                          ulTotalBytes);
    if (!bValid)
        return;
    // The water mark follows the stream that runs furthest ahead and the bytes of all of them.
    if (m_pWatermark)
        m_pWatermark->OnBufferReport(ulMaxMs, ulTotalBytes);
    // Anything still missing rules out an excess, and an excess already noted is not handled again
    // until a seek clears the flag.
    if (m_bExcessBuffering || ulMissingMs != 0 || ulMissingBytes != 0)
        return;
    // The limits are one second of data at the average bit rate and the largest preroll; passing
    // either is enough. At 80000 bits per second and a preroll of 3000 ms, that means more than
    // 10000 bytes or more than 3000 ms.
    if (ulExcessBytes <= m_ulTotalAvgBitRate / 8 && ulExcessMs <= m_ulMaxPreroll)
        return;
    // A source still waiting for its delay gives up its registration and is paused, so it stops
    // fetching ahead of its turn.
    if ((GetSourceState() & STATE_HELD_BY_DELAY) && (m_pSourceInfo && (m_pSourceInfo->m_ulState & SourceInfo::STATE_REGISTERED))) {
        m_pSourceInfo->UnRegister();
        DoPause();
    }
    m_bExcessBuffering = true;
}

// Starts a new buffering round only when the last one is complete. Otherwise the result carries
// the amount still missing, bytes before milliseconds: with no bytes and 1500 ms to go it is 1500.
QZRESULT CQZNetSource::ReBuffer(uint32_t, uint32_t)
{
    if (!m_pBufferManager)
        return QZR_OK;
    uint32_t ulRemainMs = 0, ulRemainBytes = 0;
    m_pBufferManager->GetRemainToBuffer(ulRemainMs, ulRemainBytes);
    if (ulRemainBytes)
        return static_cast<QZRESULT>(ulRemainBytes);
    if (ulRemainMs)
        return static_cast<QZRESULT>(ulRemainMs);
    // A new round may show a low percentage again, so the highest figure shown is forgotten.
    m_unHighestShown = 0;
    return m_pBufferManager->ReBuffer(m_latencyMode.RebufferPrerollIncrement());
}

void CQZNetSource::ApplyLatencyMode()
{
    m_latencyMode.SetTransportDelays();
    if (m_pBufferManager)
        m_pBufferManager->SetMaxAdditionalBuffering(m_latencyMode.MaxPrerollIncrement());
}

// Leaves room for the delays the latency mode itself adds. With a preroll of 2000, a resend delay
// of 1000 and an increment of 500 the limit is at least 3500, even if the base allows only 3000.
uint32_t CQZNetSource::ComputeMaxLatencyThreshold(uint32_t ulPreroll, uint32_t ulExtra)
{
    return std::max(QZSource::ComputeMaxLatencyThreshold(ulPreroll, ulExtra),
                    ulPreroll + m_latencyMode.MaxResendBufferDelay() + m_latencyMode.MaxPrerollIncrement());
}

// Gathers each stream's buffering figures and lets PrefetchStep decide. Without a protocol, or
// with the source done, there is nothing more to prefetch.
bool CQZNetSource::IsPrefetchEnded()
{
    if (!m_pProtocol || m_bSourceDone)
        return true;
    std::vector<QZPrefetchFigures> figures;
    for (auto it = m_pStreamTable->Begin(); it != m_pStreamTable->End(); ++it) {
        QZPrefetchFigures stream;
        m_pProtocol->GetCurrentBuffering(static_cast<STREAM_INFO*>(*it)->streamNumber, stream.lowest, stream.highest,
                                         stream.bytes, stream.done);
        figures.push_back(stream);
    }
    QZPrefetchClip clip;
    clip.durationMs = m_ulDuration;
    clip.bandwidth = m_ulTotalAvgBitRate;
    clip.rtsp = m_bRTSP;
    ReadPrefUINT32(m_pPreferences, "Bandwidth", clip.bandwidthPreference);
    const QZPrefetchStep step = PrefetchStep(figures, m_ulPrefetchType, m_ulPrefetchValue, clip);
    if (step == QZPrefetchStep::kLimitRate) {
        // The transport fetches at the rate asked; prefetch then runs until the streams are done.
        if (IQZThinnableSource* pThinnable = QZQueryAs<IQZThinnableSource>(static_cast<IQZRTSPResponseSink*>(m_pProtocol),
                                                                           IID_IQZThinnableSource)) {
            pThinnable->SetDeliveryRate(m_ulPrefetchValue, 0);
            pThinnable->Release();
        }
        // Cleared after the rate has been passed on, so the next call no longer sees the original
        // request and does not set the rate again.
        m_ulPrefetchType = 0;
        m_ulPrefetchValue = 0;
    }
    return step == QZPrefetchStep::kEnded;
}

// The state bit goes first, so IsPrefetchDone already answers true while the protocol and the base
// class leave prefetch.
QZRESULT CQZNetSource::LeavePrefetch()
{
    ClearSourceStateBits(STATE_PREFETCHING);
    if (m_pProtocol)
        m_pProtocol->LeavePrefetch();
    return QZSource::LeavePrefetch();
}

void CQZNetSource::EnterFastStart()
{
    QZPLAYER_LOG("CORE", "(%p)Enter Zintera", static_cast<void*>(this));
    QZSource::EnterFastStart();
    if (m_pProtocol)
        m_pProtocol->EnterFastStart();
}

void CQZNetSource::LeaveFastStart(ZinteraOffReason reason)
{
    QZPLAYER_LOG("CORE", "(%p)Leave Zintera", static_cast<void*>(this));
    QZSource::LeaveFastStart(reason);
    if (m_pProtocol)
        m_pProtocol->LeaveFastStart();
}

// Rules out fast start for other protocols than RTSP and for live streams from newer servers, and
// records which rule applied in the reason code.
bool CQZNetSource::ShouldDisableFastStart()
{
    if (!m_bRTSP) {
        QZPLAYER_LOG("CORE", "(%p)Not RTSP - Zintera Off", static_cast<void*>(this));
        m_ulZinteraOffReason = 6;
        return true;
    }
    // The log text gives this bound as server version 9. A permission option of 1 keeps fast start
    // on even there.
    if (IsLive() && m_pProtocol && m_pProtocol->GetServerVersion() >= 0x90000000u &&
        m_options.ulFastStartPermission != 1) {
        QZPLAYER_LOG("CORE", "(%p)Live From Server(>=9) - Zintera Off", static_cast<void*>(this));
        m_ulZinteraOffReason = 7;
        return true;
    }
    return false;
}

// Shifts the time by the same offset TimeEvent adds to packet times, so both stay on one time
// line; a negative offset works through unsigned wrap-around.
QZRESULT CQZNetSource::OnTimeSync(uint32_t ulTime)
{
    return QZSource::OnTimeSync(ulTime + static_cast<uint32_t>(m_lTimeOffset));
}
