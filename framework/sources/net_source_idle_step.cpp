// The network source's idle step: the connection states, the protocol's work and what its
// result asks for (transport or proxy switch before the first data, reconnect, redirect, end
// of the source, the error report), the live latency pull-back; and the resets that every new
// set-up starts with.
#include <strings.h>

#include <algorithm>
#include <string>

#include "framework/audio/audio_services.h"
#include "framework/engine/buffer_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/player_log.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/source_info.h"
#include "framework/engine/source_interfaces.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_url.h"
#include "framework/runtime/statistics_sets.h"
#include "framework/sources/net_source.h"
#include "framework/sources/values_text.h"

namespace {

constexpr uint32_t kBufferingCheckMs = 1000;

}  // namespace

// Runs one idle pass: the connection state picks either a set-up step or the protocol's own step,
// whose result HandleIdleResult turns into switches, reconnects or reports. The playback upkeep
// after that runs only on QZR_OK. The three parameters are not used.
QZRESULT CQZNetSource::_ProcessIdle(bool, uint32_t, uint32_t)
{
    if (m_bIdleRunning || HandleAudioRebuffer())
        return QZR_OK;
    const QZRESULT ext = _ProcessIdleExt();
    if (ext == QZR_ABORT)
        return ext;
    // From here to the end there must be no early return: the flag keeps a nested call from
    // entering the pass again, and the extra reference keeps the source alive if another holder
    // lets go of it during the work.
    m_bIdleRunning = true;
    AddRef();
    const uint32_t ulPlayerTime = PlayerTime();
    if ((GetSourceState() & STATE_HELD_BY_DELAY) && !(GetSourceState() & STATE_PAUSED) && IsPassedResumeTime(2000))
        ClearSourceStateBits(STATE_HELD_BY_DELAY);
    QZRESULT result = QZR_OK;
    bool bProtocolStep = true;
    // A redirect that AttemptRedirect put off while the source belonged to the next group is
    // passed on once that bit is gone. The flag is cleared first, so the request goes out once.
    if (m_bRedirectPending && !(GetSourceState() & STATE_PART_OF_NEXT_GROUP)) {
        m_bRedirectPending = false;
        if (m_pSourceInfo)
            m_pSourceInfo->HandleRedirectRequest();
        bProtocolStep = false;
    } else if (m_lConnectionState == kWaitingForProxyList || m_lConnectionState == kWaitingForTransport ||
               m_lConnectionState == kEndHandled) {
        bProtocolStep = false;
    } else if (m_lConnectionState == kProxyListArrived || m_lConnectionState == kTransportKnown) {
        // The state returns to kNormal before FinishSetup, so a state that FinishSetup sets itself
        // is not overwritten. Its error is stored only if m_lastError holds none yet, which keeps
        // the first failure.
        m_lConnectionState = kNormal;
        result = FinishSetup();
        if (QZ_FAILED(result) && QZ_SUCCEEDED(m_lastError))
            m_lastError = result;
        bProtocolStep = false;
    } else if (m_lConnectionState == kRedirectRefused) {
        m_lConnectionState = kEndHandled;
        if (m_pSourceInfo)
            m_pSourceInfo->HandleRedirectRequest();
        bProtocolStep = false;
    } else if (!m_pProtocol) {
        bProtocolStep = false;
    }

    if (bProtocolStep) {
        // A new session made by a transport switch, reconnect or redirect is started here once it
        // is initialized; the pending flags are dropped so that this happens once.
        if (m_bReSetupPending && IsInitialized()) {
            m_bReSetupPending = false;
            m_bResumePending = false;
            m_bInitializationPending = false;
            // The reset took the source out of the bandwidth sharing; it comes back once it can play.
            if (m_pSourceInfo && CanBeResumed() && !(m_pSourceInfo->m_ulState & SourceInfo::STATE_REGISTERED)) {
                m_pSourceInfo->Register();
                if (QZPlayer* pPlayer = Player())
                    pPlayer->RegisterSourcesDone();
            }
            // Only a paused source that kept its streams waits: its seek is noted as owed instead
            // of sent. In the other cases the protocol gets pause, then the pending seek, then
            // resume, so the seek is in place before data flows.
            if (!(GetSourceState() & STATE_PAUSED) || !m_bReconnectWithStreams) {
                // The new session starts where the old one was left.
                m_pProtocol->pause();
                if (m_bSeekPending)
                    m_pProtocol->seek(m_ulSeekPosition, 0);
                m_bProtocolPaused = false;
                m_pProtocol->resume(m_ulEndTime);
                m_bSeekOwedToNewSession = false;
            } else {
                m_bSeekOwedToNewSession = m_bSeekPending;
            }
        }
        // process_idle has returned before HandleIdleResult runs, so the latter may stop and
        // release the protocol. m_pProtocol can be null or another object after this line.
        result = HandleIdleResult(m_pProtocol->process_idle());
    }

    if (result == QZR_OK && IsInitialized()) {
        if (IsLive() && !(m_bRecordControlActive && (GetSourceState() & STATE_PAUSED)))
            EnforceLatencyThreshold();
        const uint32_t ulState = GetSourceState();
        if ((ulState & STATE_HELD_BY_DELAY) && (ulState & STATE_PAUSED) && TryResume()) {
            if (QZPlayer* pPlayer = Player())
                pPlayer->RegisterSourcesDone();
            DoResume(0, 0);
        }
        if (GetSourceState() & STATE_PREFETCHING) {
            if (IsPrefetchEnded()) {
                LeavePrefetch();
                if (GetSourceState() & STATE_HELD_BY_DELAY)
                    DoPause();
            }
        }
        if (!m_bSourceDone && GetTickCount() - m_ulLastBufferingTick >= kBufferingCheckMs) {
            m_ulLastBufferingTick = GetTickCount();
            CalculateCurrentBuffering();
        }
        CheckForInitialPrerollRebuffer(ulPlayerTime);
    }
    if (result == QZR_OK && !(GetSourceState() & STATE_HELD_BY_DELAY) && !m_bClipBandwidthCounted && m_pPlayer &&
        IsInitialized() && PlayerTime() >= m_ulDelay)
        AdjustClipBandwidthStats(true);
    m_bIdleRunning = false;
    Release();
    return result;
}

// Acts once per set limit: the limit is zeroed at the end, with or without an audio player, and
// NetLatencyPullBack is false for a limit of 0.
void CQZNetSource::EnforceLatencyThreshold()
{
    if (!NetLatencyPullBack(m_ulLatencyLimit, m_ulLastLatency))
        return;
    IQZSourcePlayerServices* pServices = AskPlayerServices();
    CQZAudioPlayer* pAudioPlayer = pServices ? pServices->GetAudioPlayer() : nullptr;
    if (pServices)
        pServices->Release();
    if (pAudioPlayer) {
        pAudioPlayer->Pause();
        pAudioPlayer->Seek(NetLatencySeekTime(m_ulLatencyLimit, m_ulLiveSyncOffset, m_ulLastTimeSync));
        pAudioPlayer->Resume();
        pAudioPlayer->Release();
    }
    m_ulLatencyLimit = 0;
}

// Works in a fixed order: stored error, Palomir check, reconnect or redirect, switch before the
// first data, translation, report, end of clip. A stage that solves the problem leaves QZR_OK, and
// the error stages after it then have nothing to do. The return value is made from m_lastError,
// not from result.
QZRESULT CQZNetSource::HandleIdleResult(QZRESULT result)
{
    // A QZR_OK from the protocol does not clear an earlier failure: an error left by ReportError
    // or by a set-up is taken up here.
    if (result == QZR_OK)
        result = m_lastError;
    // Done once per session, as Reset clears m_bPalomirChecked. A failure here goes on to the
    // switch below, which can turn Palomir off and set up again while no data has come.
    if (result == QZR_OK && !m_bPalomirChecked && IsInitialized() && m_bIsPalomir) {
        m_bPalomirChecked = true;
        result = NetPalomirCheck(m_options.bPalomirSupported, IsPalomirAllowed(), IsLive());
    }
    // Overwriting m_lastError also removes a stored stream-end or redirection code, which would
    // otherwise be taken up again in the next pass.
    if (result == QZR_UNEXPECTED_STREAM_END) {
        result = AttemptReconnect();
        m_lastError = result;
    } else if (result == QZR_REDIRECTION) {
        result = AttemptRedirect();
        m_lastError = result;
    }
    if (!m_bFirstDataReceived && result != QZR_OK) {
        switch (NetSwitchFor(result)) {
        case QZNetSwitch::NextTransport:
            result = SwitchToNextTransport(result);
            break;
        case QZNetSwitch::NextProxyThenTransport:
            if (m_lCurrentMode == kTransportHTTPCloak) {
                const QZRESULT proxied = HandleProxySwitch(result);
                if (proxied != QZR_NOTIMPL)
                    result = proxied;
            }
            if (result != QZR_OK)
                result = SwitchToNextTransport(result);
            break;
        case QZNetSwitch::PalomirOff:
            m_bIsPalomir = false;
            m_lPreferredMode = kTransportNone;
            result = HandleTransportSwitch();
            break;
        case QZNetSwitch::ForcePalomir:
            m_bIsPalomir = true;
            SetSourceStateBits(STATE_PALOMIR_ALLOWED);
            m_options.bPalomirSupported = true;
            WritePalomirToRegistry();
            SwitchToNextTransport(result);
            // QZR_OK keeps QZR_FORCE_PALOMIR from being translated and stored below. If a switch
            // was made, a failure of its set-up is not lost, because HandleTransportSwitch's
            // result is in m_lastError.
            result = QZR_OK;
            break;
        case QZNetSwitch::None:
            break;
        }
    }
    // Translated only now because NetSwitchFor lists the untranslated codes: QZR_NET_CONNECT
    // through a proxy becomes QZR_PROXY_NET_CONNECT, for which it would return None.
    if (result != QZR_OK)
        m_lastError = TranslateNetError(result, m_bUseProxy, m_lCurrentMode, m_ulTransportMask);
    if (m_bFirstDataReceived)
        HandleErrorsAfterFirstData();
    else if (QZ_FAILED(m_lastError) && m_lastError != QZR_WOULD_BLOCK)
        ActualReportError(m_lastError);
    if (m_lConnectionState == kEndOfClip && QZ_SUCCEEDED(m_lastError))
        HandleEndOfSource();
    return QZ_FAILED(m_lastError) ? m_lastError : QZR_OK;
}

// Gives the passed error back when no further transport exists or is allowed; otherwise returns
// the outcome of setting up with the next one. The fixed order serves Palomir and sources without
// a transport object, the host's memory the others.
QZRESULT CQZNetSource::SwitchToNextTransport(QZRESULT error)
{
    // The host's memory goes on from the transport that failed.
    int32_t lNext = m_lCurrentMode;
    if (m_bIsPalomir || !m_pTransport) {
        lNext = NextFixedTransport(m_lCurrentMode);
    } else if (QZ_FAILED(m_pTransport->SwitchTransport(error, lNext))) {
        lNext = kTransportNone;
    }
    // A mode is a bit number in the mask: mode 3 would be allowed by bit value 8. A next mode that
    // is not allowed ends the search; this call does not try the one after it.
    if (lNext == kTransportNone || !(m_ulTransportMask & (1u << lNext)))
        return error;
    m_lPreferredMode = lNext;
    m_trial.SetState(kTransportNotEstablished);
    m_lastError = HandleTransportSwitch();
    return m_lastError;
}

QZRESULT CQZNetSource::HandleTransportSwitch()
{
    Reset();
    m_redirectURL.clear();
    m_reconnectInfo.Forget();
    if (m_unStreamHeaderCount)
        m_bReconnectWithStreams = true;
    m_bReSetupPending = true;
    QZPLAYER_LOG("TRAN", "(%p)TransportSwitch %s", static_cast<void*>(this),
                 static_cast<const char*>(QZURLUtil::RemovePassword(m_pszURLText)));
    // The failure that led here is cleared before Setup, or the next idle pass would take it up as
    // a new error.
    m_lastError = QZR_OK;
    return Setup(m_host.c_str(), m_resource.c_str(), m_unPort, m_bPassOn, m_pURL, m_bAltURL);
}

QZRESULT CQZNetSource::HandleProxySwitch(QZRESULT error)
{
    // Without a proxy auto-configuration list there is no next proxy to try.
    return error == QZR_OK ? QZR_OK : QZR_NOTIMPL;
}

// Notes how far each stream got, saves what was received, ends the session and starts the next one
// at once or by timer. The order matters: buffering figures and held events come from the
// protocol, and Reset releases it.
QZRESULT CQZNetSource::AttemptReconnect()
{
    // While this state stands, HandleErrorsAfterFirstData discards errors, so the loss is not
    // reported as long as a reconnect is due.
    m_lConnectionState = kReconnectScheduled;
    ++m_ulReconnectAttempts;
    std::vector<QZStreamBuffering> streams;
    for (auto& [number, state] : m_streamStates) {
        QZStreamBuffering buffering;
        if (m_pProtocol)
            m_pProtocol->GetCurrentBuffering(number, buffering.lowest, buffering.highest, buffering.bytes,
                                             buffering.done);
        buffering.done = buffering.done || state.bDone;
        buffering.delivered = state.delivered;
        // The resume points on the player's timeline.
        if (STREAM_INFO* pRecord = LookupStreamInfo(number)) {
            buffering.highest = CalcEventTime(pRecord, buffering.highest, true, 100);
            if (!buffering.delivered.empty())
                buffering.delivered.back() = CalcEventTime(pRecord, buffering.delivered.back(), true, 100);
        }
        streams.push_back(std::move(buffering));
    }
    if (AllStreamsDone(streams))
        return QZR_OK;
    const uint32_t ulResume = EarliestResumePoint(streams);
    // A source that is not live plays on with what it already has. With record control the state
    // is kNormal just for the FillRecordControl call; otherwise the events move to the stream
    // queues.
    if (!IsLive()) {
        if (m_bRecordControlActive) {
            m_lConnectionState = kNormal;
            FillRecordControl(0);
            m_lConnectionState = kReconnectScheduled;
        } else {
            KeepReceivedEvents();
        }
    }
    Reset();
    // No value means that the reconnect starts at once. With a value, one timer object is made on
    // first use and scheduled again by later attempts until DoCleanup releases it.
    const std::optional<uint32_t> delay = ReconnectDelay(PlayerTime(), ulResume);
    if (delay) {
        if (!m_pReconnectTimer)
            m_pReconnectTimer = QZNetSourceTimer::Make(this, m_pScheduler, false);
        QZPLAYER_LOG("RECO", "(%p)AttemptReconnect in %lu ms", static_cast<void*>(this),
                     static_cast<unsigned long>(*delay));
        if (m_pReconnectTimer)
            m_pReconnectTimer->Schedule(*delay);
        return QZR_OK;
    }
    QZPLAYER_LOG("RECO", "(%p)AttemptReconnect now", static_cast<void*>(this));
    StartReconnect();
    return m_lastError;
}

// A live source gets no seek position; it goes through a redirect request to the alternate URL or,
// failing that, its own. Other sources work out a seek position from the delivered times and open
// a new session through HandleReconnect.
void CQZNetSource::StartReconnect()
{
    QZPLAYER_LOG("RECO", "(%p)StartReconnect", static_cast<void*>(this));
    if (IsLive()) {
        m_redirectURL = !m_reconnectInfo.alternateURL.empty() ? m_reconnectInfo.alternateURL
                                                              : (m_pszURLText ? m_pszURLText : "");
        if (m_pSourceInfo)
            m_lastError = m_pSourceInfo->HandleRedirectRequest();
        return;
    }
    // In kSeekDuringReconnect this block is skipped, so the seek position already set is kept.
    if (m_lConnectionState == kReconnectScheduled) {
        bool bAny = false;
        uint32_t ulPosition = 0;
        uint32_t ulGap = 0;
        for (auto& [number, state] : m_streamStates) {
            state.bReconnectMode = true;
            state.skip = 0;
            // The events still queued will be delivered: the new connection repeats after them.
            if (STREAM_INFO* pRecord = LookupStreamInfo(number)) {
                for (CQZSimpleList::Position pos = pRecord->GetHeadPosition(); pos;) {
                    auto* pEvent = static_cast<CQZEvent*>(pRecord->GetNext(pos));
                    state.delivered.push_back(pEvent->packet ? pEvent->packet->GetTime() : pEvent->time);
                    if (state.delivered.size() > kReconnectHistory)
                        state.delivered.pop_front();
                }
            }
            if (state.delivered.empty())
                continue;
            // The earliest of the streams' last times counts, so that no stream misses a part:
            // last times of 5000 and 4200 give 4200. Streams without delivered times have no say.
            ulPosition = bAny ? std::min(ulPosition, state.delivered.back()) : state.delivered.back();
            bAny = true;
            ulGap = 0;
            for (size_t i = 1; i < state.delivered.size(); ++i)
                ulGap = std::max(ulGap, state.delivered[i] - state.delivered[i - 1]);
        }
        // The test keeps the unsigned subtraction from wrapping: 1300 less 200 gives 1100, while
        // 100 less 200 gives 0.
        m_ulSeekPosition = ulPosition > ulGap ? ulPosition - ulGap : 0;
        m_bSeekPending = true;
    }
    if (m_lConnectionState == kReconnectScheduled || m_lConnectionState == kSeekDuringReconnect) {
        m_lConnectionState = kReconnecting;
        const QZRESULT result = HandleReconnect();
        if (QZ_FAILED(result) && QZ_SUCCEEDED(m_lastError))
            m_lastError = result;
    }
}

// Opens the new session at the alternate server if the reconnect information has one, else at the
// original address. m_bReSetupPending then makes _ProcessIdle start it with the seek that
// StartReconnect prepared.
QZRESULT CQZNetSource::HandleReconnect()
{
    Reset();
    m_redirectURL.clear();
    if (m_unStreamHeaderCount)
        m_bReconnectWithStreams = true;
    m_bReSetupPending = true;
    m_lastError = QZR_OK;
    QZRESULT result = QZR_OK;
    // The reconnect information stays while Setup runs (its preferences take the alternate
    // proxy) and is forgotten afterwards.
    const QZReconnectInfo info = m_reconnectInfo;
    if (!info.alternateURL.empty()) {
        // Host names are compared without regard to case. For a different host this source lets go
        // of its transport object, and the remembered transport is removed unless it was
        // established.
        if (strcasecmp(info.alternateServer.c_str(), m_host.c_str()) != 0)
            GiveUpTransportMemory(TransportMemoryEnd::kRemoveUnlessEstablished);
        QZPLAYER_LOG("RECO", "(%p)Reconnect %s", static_cast<void*>(this),
                     static_cast<const char*>(QZURLUtil::RemovePassword(info.alternateURL.c_str())));
        CQZURL alternate(info.alternateURL.c_str(), m_pContext);
        result = Setup(info.alternateServer.c_str(), m_resource.c_str(), static_cast<uint16_t>(info.alternatePort),
                       m_bPassOn, &alternate, m_bAltURL);
    } else {
        QZPLAYER_LOG("RECO", "(%p)Reconnect %s", static_cast<void*>(this),
                     static_cast<const char*>(QZURLUtil::RemovePassword(m_pszURLText)));
        result = Setup(m_host.c_str(), m_resource.c_str(), m_unPort, m_bPassOn, m_pURL, m_bAltURL);
    }
    m_reconnectInfo.Forget();
    if (QZ_FAILED(result) && m_bFirstDataReceived) {
        QZPLAYER_LOG("RECO", "(%p)Reconnect Failed", static_cast<void*>(this));
        m_lastError = result;
    }
    return result;
}

// Finds where the new session's events go on after the delivered ones, deletes the repeated ones
// and ends the stream's reconnect mode. When RepeatedEvents gives no value, everything is left as
// it is until the next call. A stream that delivered nothing has nothing to repeat and leaves the
// mode at once.
void CQZNetSource::ProcessReconnect(uint16_t, StreamState& state)
{
    if (state.delivered.empty()) {
        state.bReconnectMode = false;
    } else {
        std::vector<uint32_t> received;
        for (CQZEvent* pEvent : state.postReconnect)
            received.push_back(pEvent->packet ? pEvent->packet->GetTime() : pEvent->time);
        const std::optional<size_t> repeated = RepeatedEvents(state.delivered, received);
        if (!repeated)
            return;
        size_t drop = *repeated;
        if (drop == 0) {
            // No pair of the new events was delivered as it stands (the new session's times
            // fall between the old ones): what lies at or before the last delivered time was
            // delivered already.
            const uint32_t ulLast = state.delivered.back();
            // With a last delivered time of 5000 and new events at 4950, 4990 and 5050, drop
            // becomes 2 and 5050 is the first event kept.
            while (drop < received.size() && received[drop] <= ulLast)
                ++drop;
            if (drop == received.size()) {
                // Everything here was old, so it is deleted and the stream stays in reconnect mode
                // to test the next events.
                for (CQZEvent* pEvent : state.postReconnect)
                    delete pEvent;
                state.postReconnect.clear();
                return;
            }
        }
        state.bReconnectMode = false;
        while (drop && !state.postReconnect.empty()) {
            delete state.postReconnect.front();
            state.postReconnect.erase(state.postReconnect.begin());
            --drop;
        }
        // Drops that the list was too short for are carried over: 5 to drop with 3 events here
        // leaves 2.
        state.skip = drop;
    }
    for (const auto& [number, other] : m_streamStates) {
        if (other.bReconnectMode)
            return;
    }
    QZPLAYER_LOG("RECO", "(%p)EndReconnect", static_cast<void*>(this));
    m_lConnectionState = kNormal;
}

QZRESULT CQZNetSource::SetReconnectInfo(IQZValues* pValues)
{
    // A value may come as text or as a number: a port stored as the number 8080 is handed on as
    // "8080". A missing value gives nullopt, which Apply can tell from an empty text.
    auto text = [pValues](const char* pszName) -> std::optional<std::string> {
        std::string value;
        uint32_t ulNumber = 0;
        if (ReadValuesText(pValues, pszName, value))
            return value;
        if (pValues && QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulNumber)))
            return std::to_string(ulNumber);
        return std::nullopt;
    };
    m_reconnectInfo.Apply(text("Reconnect"), text("Alternate-Server"), text("Alternate-ServerPort"),
                          text("Alternate-Proxy"), text("Alternate-ProxyPort"), m_bRTSP, m_sourceURLText,
                          m_bUseProxy && m_bUserProxy);
    return QZR_OK;
}

// Only notes the target, and changes no member until the checks have passed; AttemptRedirect acts
// on kRedirectRequested when the idle result is QZR_REDIRECTION.
QZRESULT CQZNetSource::SetRedirectURL(const char* pszHost, const char* pszResource, uint16_t unPort,
                                      const char* pszURL)
{
    if (!pszHost || !pszResource || !pszURL)
        return QZR_FAIL;
    if (!IsNetworkURL(pszURL))
        return QZR_INVALID_PROTOCOL;
    m_redirectHost = pszHost;
    m_redirectPath = pszResource;
    m_unRedirectPort = unPort;
    m_redirectURL = pszURL;
    m_lConnectionState = kRedirectRequested;
    return QZR_OK;
}

// An initialized source leaves the redirect to its source info, or puts it off while it is part of
// the next group. One not yet initialized drops its streams and opens the new address itself. If
// the state is not kRedirectRequested, the redirection code is swallowed as QZR_OK.
QZRESULT CQZNetSource::AttemptRedirect()
{
    if (m_redirectURL.empty())
        return QZR_UNEXPECTED;
    if (m_lConnectionState != kRedirectRequested)
        return QZR_OK;
    if (IsInitialized()) {
        if (!m_pPlayer || !m_pSourceInfo)
            return QZR_OK;
        if (GetSourceState() & STATE_PART_OF_NEXT_GROUP) {
            m_lConnectionState = kNormal;
            m_bRedirectPending = true;
            return QZR_OK;
        }
    } else {
        m_lCurrentMode = kTransportNone;
        m_lastError = QZR_OK;
        DeleteStreamTable();
        m_streamStates.clear();
        m_ulStreamsProcessed = 0;
        m_unStreamHeaderCount = 0;
        return HandleRedirect();
    }
    m_lConnectionState = kNormal;
    return m_pSourceInfo->HandleRedirectRequest();
}

QZRESULT CQZNetSource::HandleRedirect()
{
    if (m_redirectURL.empty())
        return QZR_FAIL;
    Reset();
    // The figures the stream headers add up start again from the new server's headers.
    m_ulTotalAvgBitRate = 0;
    m_ulDuration = 0;
    m_ulMaxPreroll = 0;
    m_reconnectInfo.Forget();
    if (m_unStreamHeaderCount)
        m_bReconnectWithStreams = true;
    m_bReSetupPending = true;
    // Preferred mode and remembered transport belong to the old host; a redirect within the same
    // host keeps them.
    if (strcasecmp(m_redirectHost.c_str(), m_host.c_str()) != 0) {
        m_bURLTransportRead = false;
        m_lPreferredMode = kTransportNone;
        GiveUpTransportMemory(TransportMemoryEnd::kAbortUnlessEstablished);
    }
    QZPLAYER_LOG("RECO", "(%p)Redirect %s", static_cast<void*>(this),
                 static_cast<const char*>(QZURLUtil::RemovePassword(m_redirectURL.c_str())));
    CQZURL target(m_redirectURL.c_str(), m_pContext);
    // Local copies keep the pointers given to Setup valid even if the members change during the
    // call.
    const std::string host = m_redirectHost;
    const std::string path = m_redirectPath;
    const QZRESULT result = Setup(host.c_str(), path.c_str(), m_unRedirectPort, m_bPassOn, &target, m_bAltURL);
    m_lConnectionState = kRedirected;
    m_redirectHost.clear();
    m_redirectPath.clear();
    return result;
}

// Ends playback once: kEndHandled stops the protocol step in later passes, and a source already
// done returns before the player is told again.
QZRESULT CQZNetSource::HandleEndOfSource()
{
    m_lConnectionState = kEndHandled;
    if (m_bSourceDone)
        return QZR_OK;
    if (m_bEndOfClip && !(GetSourceState() & STATE_PAUSED) && m_pProtocol) {
        m_pProtocol->pause();
        if (m_pStatsTimer)
            m_pStatsTimer->Suspend();
    }
    m_bSourceDone = true;
    if (!m_bRecordControlActive && m_pBufferManager)
        m_pBufferManager->Stop();
    if (m_pWatermark)
        m_pWatermark->ClearChillState();
    if (m_pSourceInfo)
        m_pSourceInfo->UnRegister();
    if (QZPlayer* pPlayer = Player())
        pPlayer->EndOfSource(this);
    if (m_pStatsTimer)
        m_pStatsTimer->Cancel();
    return QZR_OK;
}

// Keeps the first error only and does not act on it; HandleIdleResult picks it up when the
// protocol's step returns QZR_OK.
void CQZNetSource::ReportError(QZRESULT status)
{
    if (status != QZR_OK && m_lastError == QZR_OK)
        m_lastError = status;
}

// Settles the error in m_lastError once data has come: it is dropped while a reconnect is
// scheduled or, for a lost connection, when the source is already done, and otherwise reported if
// there is a player.
void CQZNetSource::HandleErrorsAfterFirstData()
{
    if (m_lastError == QZR_OK || m_lastError == QZR_WOULD_BLOCK)
        return;
    if (m_lConnectionState == kReconnectScheduled) {
        m_lastError = QZR_OK;
        return;
    }
    if (m_lConnectionState == kReconnecting) {
        QZPLAYER_LOG("RECO", "(%p)Reconnect Failed", static_cast<void*>(this));
        // The server that was playing cannot be reached again: to the person, the connection
        // was lost, not a connection that could never be made.
        if (m_lastError == QZR_NET_CONNECT)
            m_lastError = QZR_SERVER_DISCONNECTED;
    } else if (m_bSourceDone && IsConnectionLossCode(m_lastError))
        m_lastError = QZR_OK;
    if (m_lastError != QZR_OK && m_pPlayer)
        ActualReportError(m_lastError);
}

// Reports one error and then stays silent; ReSetup clears the flag. It is set before the player is
// called, so a nested report returns at once.
void CQZNetSource::ActualReportError(QZRESULT code)
{
    if (m_bErrorReported)
        return;
    m_bErrorReported = true;
    // Whatever the error, the host's remembered transport is forgotten, even an established one.
    GiveUpTransportMemory(TransportMemoryEnd::kRemove);
    std::string text;
    if (IsServerAlertCode(code)) {
        if (m_pProtocol)
            text = m_pProtocol->AlertText() + "\r\n";
    }
    if (!m_bSDP && m_pszURLText)
        text += static_cast<const char*>(QZURLUtil::RemovePassword(m_pszURLText));
    if (m_pPlayer)
        m_pPlayer->ReportError(this, code, text.c_str());
    // The source is over: its streams end, so that a presentation that was playing ends too
    // and the player hands the error on.
    m_bSourceDone = true;
}

// Depending on end, the host's entry is removed in any case, or removed or aborted unless the
// trial was established. Afterwards m_pTransport is null: a repeated call does nothing, and
// SwitchToNextTransport falls back on the fixed order.
void CQZNetSource::GiveUpTransportMemory(TransportMemoryEnd end)
{
    if (!m_pTransport)
        return;
    if (end == TransportMemoryEnd::kRemove)
        m_pTransport->RemoveTransport();
    else if (m_trial.State() != kTransportEstablished && end == TransportMemoryEnd::kAbortUnlessEstablished)
        m_pTransport->AbortTransport();
    else if (m_trial.State() != kTransportEstablished)
        m_pTransport->RemoveTransport();
    // The trial's state is reset only after the tests above have read it, and the sink is taken
    // off while the transport object is still held.
    m_trial.SetState(0);
    m_pTransport->RemoveTransportSink(static_cast<IQZPreferredTransportSink*>(this));
    QZReleaseAndNull(m_pTransport);
}

// The lists hold raw pointers to events they own, so ReSetup and DoCleanup call this before they
// clear the stream states.
void CQZNetSource::DeleteReconnectEvents()
{
    for (auto& [number, state] : m_streamStates) {
        for (CQZEvent* pEvent : state.postReconnect)
            delete pEvent;
        state.postReconnect.clear();
    }
}

// Must run before Reset releases the protocol. The events moved here sit in the queues that
// StartReconnect reads, so their times count as delivered.
void CQZNetSource::KeepReceivedEvents()
{
    // What arrived before the break is played: the events waiting after an earlier reconnect
    // and those the protocol still holds go to the stream's own queue, ahead of the new
    // connection's.
    for (auto& [number, state] : m_streamStates) {
        STREAM_INFO* pRecord = LookupStreamInfo(number);
        if (!pRecord)
            continue;
        for (CQZEvent* pEvent : state.postReconnect)
            pRecord->AddTail(pEvent);
        // The queue has taken the events over, so the pointers are dropped without deleting.
        state.postReconnect.clear();
        CQZEvent* pEvent = nullptr;
        while (m_pProtocol && m_pProtocol->GetEvent(number, pEvent) == QZR_OK && pEvent) {
            pRecord->AddTail(pEvent);
            pEvent = nullptr;
        }
    }
}

// Ends the present session but keeps what the next one continues from: seek position, stream
// states, stream records and the first-data flag. ReSetup clears these as well, for a fresh start.
void CQZNetSource::Reset()
{
    ClearSourceStateBits(STATE_INITIALIZED);
    m_bPalomirChecked = false;
    if (m_pStatsTimer)
        m_pStatsTimer->Cancel();
    if (m_pSourceInfo)
        m_pSourceInfo->UnRegister();
    if (m_pProtocol) {
        m_pProtocol->stop();
        QZReleaseAndNull(m_pProtocol);
    }
    // The ended session's rule source, back channel and buffering figures go with it.
    SetASMSource(nullptr);
    SetBackChannel(nullptr);
    SetSrcBufStats(nullptr);
    m_bUseProxy = false;
    m_proxyHost.clear();
    m_infoLog.Free();
    m_ulServerZinteraValue = 4000;
    m_dataWait.Stop();
    m_bClipBandwidthCounted = false;
    SetSourceStateBits(STATE_NOT_RESUMED);
}

// Plays the same address again from position 0. Unlike a transport switch, it throws away the old
// session's streams, so the new headers build them anew.
QZRESULT CQZNetSource::ReSetup()
{
    Reset();
    m_options.ClearForReSetup();
    m_bUseUDPPort = false;
    m_bReconnectWithStreams = false;
    m_bInitializedBefore = false;
    m_bResumePending = m_bInitializationPending = m_bReSetupPending = false;
    m_lCurrentMode = kTransportNone;
    m_ulSeekPosition = 0;
    m_bSeekPending = false;
    m_bSeekOwedToNewSession = false;
    m_bFirstDataReceived = false;
    m_bSourceDone = false;
    m_bEndOfClip = false;
    m_bErrorReported = false;
    m_lConnectionState = kNormal;
    m_ulMaxPreroll = 0;
    // The track's duration and bit rate come again from its stream headers, with the play
    // times the track gave the source.
    m_ulDuration = 0;
    m_ulTotalAvgBitRate = 0;
    if (SOURCE_STATS* pStats = GetSourceStats())
        pStats->Reset();
    DeleteReconnectEvents();
    m_streamStates.clear();
    DeleteStreamTable();
    m_ulStreamsProcessed = 0;
    m_unStreamHeaderCount = 0;
    m_bReSetupBase = true;
    return Setup(m_host.c_str(), m_resource.c_str(), m_unPort, m_bPassOn, m_pURL, m_bAltURL);
}

// The order matters: statistics are sent while the protocol still lives, and the timers are
// cancelled before their release so that they no longer fire on this source. An established
// transport is left in the host's memory.
QZRESULT CQZNetSource::DoCleanup(uint32_t ulEndCode)
{
    if (m_lConnectionState == kWaitingForProxyList)
        m_lConnectionState = kNormal;
    if (m_pPlayer && !m_host.empty())
        GiveUpTransportMemory(TransportMemoryEnd::kRemoveUnlessEstablished);
    if (m_pProtocol) {
        Log("STOP");
        if (m_bSendStatistics)
            m_pProtocol->send_statistics(m_options.ulStatsMask);
    }
    DeleteReconnectEvents();
    m_streamStates.clear();
    QZSource::DoCleanup(ulEndCode);
    m_bUseProxy = false;
    m_proxyHost.clear();
    if (m_pProtocol) {
        m_pProtocol->stop();
        QZReleaseAndNull(m_pProtocol);
    }
    m_infoLog.Free();
    CloseWatermark();
    m_latencyMode.Close();
    for (QZNetSourceTimer** ppTimer : {&m_pStatsTimer, &m_pReconnectTimer}) {
        if (*ppTimer) {
            (*ppTimer)->Cancel();
            QZReleaseAndNull(*ppTimer);
        }
    }
    return QZR_OK;
}
