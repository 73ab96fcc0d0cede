// The timeline loop: one tick lets every source work, takes the player through its start-up
// transitions, runs the buffering and delivery passes against the audio player's clock,
// resumes the audio once the sources are ready, detects the end of the presentation and
// carries out the queued work before it schedules the next tick.
#include "framework/audio/audio_services.h"
#include "framework/engine/next_group_manager.h"
#include "framework/engine/player_busy_scope.h"
#include "framework/engine/player_callbacks.h"
#include "framework/engine/player_log.h"
#include "framework/engine/prefetch_manager.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_ticks.h"

namespace {

// Schedule flags: bit 0 now, bit 1 system-time callback, bit 2 interrupt-safe callback, bit 3
// interrupt-only callback, bit 4 cancel the pending scheduling first.
constexpr uint32_t kScheduleNow = 1u << 0;
constexpr uint32_t kScheduleSystemTime = 1u << 1;
constexpr uint32_t kScheduleInterruptSafe = 1u << 2;
constexpr uint32_t kScheduleInterruptOnly = 1u << 3;
constexpr uint32_t kScheduleCancelFirst = 1u << 4;
constexpr uint32_t kScheduleNormal = 6;
constexpr uint32_t kScheduleDeliveryFailure = 7;
constexpr uint32_t kScheduleTimeSyncsLeft = 19;

// Sources starting within this many ms of the current time can be started.
constexpr uint32_t kStartHorizonMs = 2000;

// Without a loop entry time (yield less to others) the buffering passes have no time bound:
// they end after this many, so that streams that keep wanting data cannot hold the tick.
constexpr uint32_t kBufferingPassesWithoutAllowance = 256;

void Enter(CQZGenericCallback* pCallback, IQZScheduler* pScheduler, uint32_t ulFlags, uint32_t ulDelay)
{
    if (!pCallback || !pScheduler)
        return;
    if (ulFlags & kScheduleCancelFirst)
        pCallback->Cancel(pScheduler);
    pCallback->ScheduleRelative(pScheduler, ulDelay);
}

} // namespace

// How a step of a tick ends it: on to the next step, to the tail, with a failure, or at once.
enum class TickExit { Continue, Tail, Failure, Return };

struct QZPlayer::TickState {
    bool bFromInterruptChain = false;
    bool bAtInterrupt = false;
    // The tick count at the loop's entry, 0 without a time budget.
    uint32_t ulEntryTime = 0;
    uint32_t ulFlags = kScheduleNormal;
    QZRESULT result = QZR_OK;
    TickExit exit = TickExit::Continue;

    // Ends the tick with the failure and the schedule flags.
    QZRESULT Fail(QZRESULT code, uint32_t ulFailFlags)
    {
        result = code;
        ulFlags = ulFailFlags;
        exit = TickExit::Failure;
        return code;
    }
};

bool QZPlayer::AtInterruptTime()
{
    if (!m_pEngine)
        return false;
    void* found = nullptr;
    if (QZ_FAILED(m_pEngine->QueryInterface(IID_IQZInterruptState, &found)) || !found)
        return false;
    auto* pState = static_cast<IQZInterruptState*>(found);
    const bool bAtInterrupt = pState->AtInterruptTime();
    pState->Release();
    return bAtInterrupt;
}

QZRESULT QZPlayer::ProcessIdle(bool bFromInterruptChain)
{
    TickState tick;
    tick.bFromInterruptChain = bFromInterruptChain;
    tick.bAtInterrupt = bFromInterruptChain && AtInterruptTime();
    if ((!m_bInitialized || m_bPresentationReadyToOpen) && tick.bAtInterrupt)
        return QZR_OK;
    if (m_lBusyCount > 0) {
        SchedulePlayer(kScheduleNormal);
        return QZR_OK;
    }

    // The core mutex is held through the whole tick; Close may run from inside it (an
    // error ending the presentation), so the mutex is kept referenced.
    IQZMutex* pMutex = m_pCoreMutex;
    if (pMutex)
        pMutex->AddRef();
    QZRESULT result = QZR_OK;
    {
        QZPlayerBusyScope busy(pMutex, m_lBusyCount);
        tick.ulEntryTime = m_bYieldLessToOthers ? 0 : GetTickCount();
        m_bSourcesChanged = false;

        if (!m_bDone) {
            RunSourceWork(tick);
            if (tick.exit == TickExit::Continue)
                RunStartUpTransitions(tick);
            if (tick.exit == TickExit::Continue && !m_bInitialized) {
                // A presentation whose error is recorded before any of its sources could
                // be set up would otherwise never end: it is done, and the tail reports it.
                if (QZ_FAILED(m_lastError))
                    m_bDone = true;
                tick.exit = TickExit::Tail;
            }
            if (tick.exit == TickExit::Continue && QZ_FAILED(m_lastError) && m_bSourceMapEmpty)
                m_bDone = true;
            if (tick.exit == TickExit::Continue && !(m_pClientState && m_pClientState->halted)) {
                RunTimeline(tick);
                CheckTrickPlayEnd();
            }
        }
        if (tick.exit == TickExit::Continue || tick.exit == TickExit::Tail)
            RunTail(tick);
        if (tick.exit == TickExit::Failure) {
            SchedulePlayer(tick.ulFlags);
            SetLastError(tick.result);
            result = tick.result;
            // A presentation that failed before it was initialised (a stream without a
            // renderer) fails the same way on every tick and would never end: it is done,
            // and the next tick's tail reports the error.
            if (!m_bInitialized && QZ_FAILED(m_lastError))
                m_bDone = true;
        }
    }
    QZReleaseAndNull(pMutex);
    return result;
}

QZRESULT QZPlayer::RunSourceWork(TickState& tick)
{
    if (m_ulQuickSeekTarget != 0xFFFFFFFF) {
        if (m_ulQuickSeekTick == 0)
            m_ulQuickSeekTick = GetTickCount();
        QuickSeek(m_ulQuickSeekTarget);
    }

    QZRESULT result = QZR_OK;
    ForEachEntry([this, &tick, &result](SourceInfo* pEntry) {
        if (result == QZR_OUTOFMEMORY)
            return;
        QZSource* pSource = pEntry->m_pSource;
        if (pSource && (pSource->IsInitialized() || !tick.bAtInterrupt)) {
            if (!(pEntry->m_ulState & SourceInfo::STATE_TRACK_STOPPED)) {
                const QZRESULT res = pSource->ProcessIdle(tick.ulEntryTime, 0);
                if (res == QZR_OUTOFMEMORY)
                    result = res;
            }
            if (result != QZR_OUTOFMEMORY && SpawnSourceIfNeeded(pEntry) == QZR_OUTOFMEMORY)
                result = QZR_OUTOFMEMORY;
        }
        SourceInfo* pPeer = pEntry->m_pPeer;
        if (result != QZR_OUTOFMEMORY && pPeer && pPeer->m_pSource &&
            !(pPeer->m_ulState & SourceInfo::STATE_TRACK_STOPPED) &&
            (pPeer->m_pSource->IsInitialized() || !tick.bAtInterrupt)) {
            if (pPeer->m_pSource->ProcessIdle(0, 0) == QZR_OUTOFMEMORY)
                result = QZR_OUTOFMEMORY;
        }
    });
    if (result == QZR_OUTOFMEMORY)
        return tick.Fail(result, kScheduleNormal);
    if (m_pPrefetchManager && m_pPrefetchManager->GetNumSources() > 0)
        m_pPrefetchManager->ProcessIdle();
    if (m_pNextGroupManager && m_pNextGroupManager->GetNumSources() > 0)
        m_pNextGroupManager->ProcessIdle();

    if (!m_bStatusPollingOver) {
        uint16_t unStatus = 0;
        uint16_t unPercent = 0;
        IQZBuffer* pText = nullptr;
        GetStatus(unStatus, pText, unPercent);
        if (unStatus == 3 && pText) {
            if (m_pAdviseSinkControl)
                m_pAdviseSinkControl->OnContacting(reinterpret_cast<const char*>(pText->GetBuffer()));
            else
                m_bStatusPollingOver = true;
        } else if (unStatus != 1 && unStatus != 3) {
            m_bStatusPollingOver = true;
        }
        QZReleaseAndNull(pText);
    }
    return QZR_OK;
}

QZRESULT QZPlayer::RunStartUpTransitions(TickState& tick)
{
    QZRESULT result = QZR_OK;
    if (!m_bInitialized) {
        result = InitializeRenderers();
        if (result == QZR_OK && !m_bSourceMapEmpty) {
            SetupLayout(0);
            // The sites the layout asked for are complete: the supplier hears it once.
            if (!m_bLayoutDoneSent && m_pSiteSupplier) {
                m_bLayoutDoneSent = true;
                m_pSiteSupplier->DoneChangeLayout();
            }
        }
    }
    if (result == QZR_OK && m_bInitialized && m_pClientState &&
        m_pClientState->GetState() == QZ_CLIENT_STATE_CONNECTED && !m_pClientState->halted) {
        SetClientState(QZ_CLIENT_STATE_OPENING);
        m_bAudioSetupDue = true;
        AdjustPresentationTime();
    }
    if (m_bAudioSetupDue) {
        result = SetupAudioPlayer();
        if (result == QZR_RETRY) {
            tick.exit = TickExit::Tail;
            return QZR_OK;
        }
    }
    if (!m_bPresentationReadyToOpen)
        return QZ_FAILED(result) ? tick.Fail(result, kScheduleNormal) : QZR_OK;

    m_bPresentationReadyToOpen = false;
    if (QZ_FAILED(result))
        return tick.Fail(result, kScheduleNormal);
    if (m_bInitialized) {
        m_bPresentationOpen = true;
        SetClientState(QZ_CLIENT_STATE_OPENED);
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->OnPresentationOpened();
        ApplyPendingVelocity();
        if (m_bSeekCached) {
            result = SeekPlayer(m_ulCachedSeekTime, m_bCachedSeekFlag);
            if (QZ_FAILED(result))
                return tick.Fail(result, kScheduleNormal);
        }
        SetMinimumPushdown();
        if (!m_bNotBegunSinceReset) {
            CheckSourceRegistration();
            const uint32_t ulAllowance = ComputeProcessingAllowance(tick.bFromInterruptChain);
            ForEachEntry([&result, &tick, ulAllowance](SourceInfo* pEntry) {
                if (QZ_SUCCEEDED(result) && pEntry->m_pSource)
                    result = pEntry->m_pSource->DoResume(tick.ulEntryTime, ulAllowance);
            });
            if (QZ_FAILED(result))
                return tick.Fail(result, kScheduleNormal);
        } else if (!m_bDone) {
            result = StartDownload();
            if (QZ_FAILED(result))
                return tick.Fail(result, kScheduleNormal);
        }
    }
    return QZR_OK;
}

QZRESULT QZPlayer::RunTimeline(TickState& tick)
{
    m_ulCurrentPlayTime = AudioPlayerTime();
    if (!m_beginList.IsEmpty())
        CheckBeginList();

    bool bFirstOuterPass = true;
    bool bRepeatOuterPass = false;
    do {
        bRepeatOuterPass = false;
        bool bLeftEarly = false;
        uint32_t ulMoreWork = 0;
        if (m_unActiveSourceCount > 0) {
            uint32_t ulAllowance = ComputeProcessingAllowance(tick.bFromInterruptChain);
            uint32_t ulPasses = 0;
            for (;;) {
                const bool bWasBuffering = m_bBuffering;
                QZRESULT result = RunBufferingPass(tick, ulMoreWork);
                if (tick.exit != TickExit::Continue)
                    return result;
                const bool bMapChanged = m_bSourcesChanged;
                if (m_bBuffering && !bWasBuffering)
                    ulAllowance = ComputeProcessingAllowance(tick.bFromInterruptChain);
                if (!m_bBuffering) {
                    if (bWasBuffering)
                        m_ulReadyTick = GetTickCount();
                    if (bFirstOuterPass && !bMapChanged && !m_bPlaying) {
                        // The audio is started first (below); delivery follows in the
                        // repeated pass.
                        if (m_ulReadyTick == 0)
                            m_ulReadyTick = GetTickCount();
                        bLeftEarly = true;
                        break;
                    }
                }
                result = ProcessCurrentEvents(0, tick.bAtInterrupt, tick.bFromInterruptChain);
                if (QZ_FAILED(result))
                    return tick.Fail(result, kScheduleDeliveryFailure);
                if (m_bSourcesChanged) {
                    tick.ulFlags = kScheduleDeliveryFailure;
                    tick.exit = TickExit::Tail;
                    return QZR_OK;
                }
                if (ulMoreWork == 0)
                    break;
                if (tick.ulEntryTime != 0) {
                    ulAllowance = ComputeProcessingAllowance(tick.bFromInterruptChain);
                    if (GetTickCount() - tick.ulEntryTime > ulAllowance)
                        break;
                } else if (++ulPasses >= kBufferingPassesWithoutAllowance) {
                    break;
                }
            }
        }

        if (m_unActiveSourceCount == 0) {
            ForEachEntry([this](SourceInfo* pEntry) {
                if (!pEntry->IsRebufferDone())
                    m_bBuffering = true;
            });
        }

        QZRESULT result = QZR_OK;
        if (!m_bBuffering && m_bDownloadStarted && !m_bDone)
            result = PauseDownload();
        if (QZ_SUCCEEDED(result)) {
            if (m_unActiveSourceCount == 0) {
                result = ProcessCurrentEvents(0, tick.bAtInterrupt, tick.bFromInterruptChain);
                if (QZ_FAILED(result))
                    return tick.Fail(result, kScheduleNormal);
            }
            SwitchSourceIfNeeded();
            if (!m_bBuffering) {
                result = CheckForAudioResume();
                if (result == QZR_RETRY) {
                    tick.exit = TickExit::Tail;
                    return QZR_OK;
                }
            }
        }
        if (QZ_FAILED(result))
            return tick.Fail(result, kScheduleNormal);

        bRepeatOuterPass = bFirstOuterPass && bLeftEarly && !m_bQuickSeekMode && m_unActiveSourceCount > 0;
        bFirstOuterPass = false;
    } while (bRepeatOuterPass);

    if (!m_bLastGroup && !m_bNextGroupStarted && !tick.bAtInterrupt)
        CheckToStartNextGroup();
    if (CheckForPresentationEnd()) {
        tick.exit = TickExit::Return;
        SchedulePlayer(kScheduleTimeSyncsLeft);
    }
    return QZR_OK;
}

QZRESULT QZPlayer::RunBufferingPass(TickState& tick, uint32_t& ulMoreWork)
{
    uint16_t unMore = 0;
    bool bBuffering = false;
    uint16_t unPercent = 100;
    const uint32_t ulAllowance = ComputeProcessingAllowance(tick.bFromInterruptChain);
    QZRESULT result = QZR_OK;
    if (m_pSourceMap) {
        for (auto it = m_pSourceMap->Begin(); it != m_pSourceMap->End(); ++it) {
            auto* pEntry = static_cast<SourceInfo*>(*it);
            result = pEntry->ProcessIdle(unMore, bBuffering, unPercent, tick.ulEntryTime, ulAllowance);
            if (QZ_FAILED(result))
                break;
            if (SourceInfo* pPeer = pEntry->m_pPeer) {
                uint16_t unPeerMore = 0;
                bool bPeerBuffering = false;
                uint16_t unPeerPercent = 100;
                result = pPeer->ProcessIdle(unPeerMore, bPeerBuffering, unPeerPercent, tick.ulEntryTime, ulAllowance);
                if (QZ_FAILED(result))
                    break;
            }
            if (m_bSourcesChanged)
                break;
        }
    }
    if (QZ_FAILED(result))
        return tick.Fail(result, kScheduleDeliveryFailure);
    ulMoreWork = unMore;
    // Buffering counts only before playback starts.
    m_bBuffering = bBuffering && !m_bPlaying;
    if (m_bBuffering)
        NotifyBuffering(unPercent);
    return QZR_OK;
}

void QZPlayer::NotifyBuffering(uint16_t unPercent)
{
    const bool bAtInterrupt = AtInterruptTime();
    ForEachEntry([this, bAtInterrupt, unPercent](SourceInfo* pEntry) {
        CQZMapLongToObj* pRenderers = pEntry->GetRendererMap();
        for (auto it = pRenderers->Begin(); it != pRenderers->End(); ++it) {
            auto* pRecord = static_cast<RendererInfo*>(*it);
            if (pRecord->renderer && (!bAtInterrupt || (pRecord->secondFlags & RendererInfo::kInterruptSafe)))
                pRecord->renderer->OnBuffering(m_ulBufferingReason, unPercent);
        }
    });
    m_bBufferingNotified = true;
    bool bStateChanged = false;
    if (m_pClientState && m_pClientState->GetState() != QZ_CLIENT_STATE_PREFETCHING) {
        SetClientState(QZ_CLIENT_STATE_PREFETCHING);
        bStateChanged = true;
    }
    if (bStateChanged || unPercent != m_unLastBufferingPercent) {
        m_unLastBufferingPercent = unPercent;
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->OnBuffering(m_ulBufferingReason, unPercent);
    }
}

bool QZPlayer::CheckForPresentationEnd()
{
    if (!m_bInitialized || m_bSourceMapEmpty || m_unActiveSourceCount != 0)
        return false;
    const uint32_t ulEnd = m_ulPresentationDuration;
    // A presentation whose sources ended early with an error (a file whose data stops before
    // its nominal length) ends once its last packets are out, instead of playing silence up
    // to that length before the tail reports the error.
    const bool bFailedEarly = QZ_FAILED(m_lastError) && AreAllPacketsSent();
    const bool bEndReached = ulEnd == 0 || ulEnd <= m_ulCurrentPlayTime || bFailedEarly;
    const bool bOver =
        (!m_bEndTimePending && !m_bLive && bEndReached) || (m_bLive && AreAllPacketsSent()) || bFailedEarly;
    if (!bOver)
        return false;
    bool bEnds = false;
    if (m_unSourcesToResume == 0) {
        bEnds = bEndReached;
    } else if (ulEnd == 0) {
        bEnds = true;
    } else if (!m_bNotBegunSinceReset && !m_bInternallyPaused && !m_bBeginRequested) {
        // Sources still have to resume before the known end: the player waits for them.
        if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
            pAudioPlayer->Pause();
        m_bInternallyPaused = true;
        m_bPlaying = false;
    }
    if (!bEnds)
        return false;
    if (ScheduleOnTimeSync())
        return true;
    m_bDone = true;
    if (m_pAudioPlayer)
        m_pAudioPlayer->SetPresentationDone(true);
    return false;
}

QZRESULT QZPlayer::RunTail(TickState& tick)
{
    QZRESULT result = QZR_OK;
    if (!tick.bAtInterrupt) {
        if (m_pSDPQueue && !m_pSDPQueue->IsEmpty())
            result = DoURLOpenFromSource(static_cast<SourceInfo*>(m_pSDPQueue->RemoveHead()), 1);
        if (QZ_SUCCEEDED(result) && m_pAltURLQueue && !m_pAltURLQueue->IsEmpty())
            result = DoAltURL();
        if (QZ_SUCCEEDED(result) && m_pOppositeSourceQueue && !m_pOppositeSourceQueue->IsEmpty())
            result = DoOppositeQZSourceRetry();
        if (QZ_SUCCEEDED(result) && m_pRedirectQueue && !m_pRedirectQueue->IsEmpty())
            result = DoRedirect();
        if (QZ_FAILED(result))
            return tick.Fail(result, tick.ulFlags);
    }
    if (m_bDone && !m_bInsideOnTimeSync && !tick.bAtInterrupt) {
        if (m_lastError != QZR_OK) {
            m_bDone = false;
            PausePlayer(false);
            m_bDone = true;
            DeliverErrorToSinks();
            ClearErrorState();
        }
        PlayNextGroup();
    }
    ProcessIdleExt();
    SchedulePlayer(tick.ulFlags);
    return QZR_OK;
}

void QZPlayer::SchedulePlayer(uint32_t ulFlags)
{
    if (!m_pScheduler)
        return;
    const uint32_t ulDelay = (ulFlags & kScheduleNow) ? 0 : m_ulPlayerUpdateInterval;
    const bool bWorkLeft = !m_bDone || m_lastError != QZR_OK;
    if (((ulFlags & kScheduleSystemTime) || !m_bInterruptSafe) && (bWorkLeft || AtInterruptTime()))
        Enter(m_pPlayerCallback, m_pScheduler, ulFlags, ulDelay);
    if (m_bInterruptSafe && bWorkLeft) {
        if (ulFlags & kScheduleInterruptSafe)
            Enter(m_pInterruptSafeCallback, m_pScheduler, ulFlags, ulDelay);
        if (ulFlags & kScheduleInterruptOnly)
            Enter(m_pInterruptOnlyCallback, m_pScheduler, ulFlags, ulDelay);
    }
}

uint32_t QZPlayer::ComputeProcessingAllowance(bool bFromInterruptChain)
{
    uint16_t unPlayers = 1;
    if (m_pEngine) {
        void* found = nullptr;
        if (QZ_SUCCEEDED(m_pEngine->QueryInterface(IID_IQZClientEngine, &found)) && found) {
            auto* pEngine = static_cast<IQZClientEngine*>(found);
            unPlayers = pEngine->GetPlayerCount();
            pEngine->Release();
        }
    }
    if (m_bPlaying || unPlayers > 1) {
        if (bFromInterruptChain)
            return m_bInterruptSafe ? m_ulInterruptTimeProcessingInterval : 0;
        return m_bInterruptSafe ? m_ulSystemTimeProcessingInterval
                                : m_ulSystemTimeProcessingInterval + m_ulInterruptTimeProcessingInterval;
    }
    return m_bBuffering ? 4 * m_ulPlayerUpdateInterval : m_ulPlayerUpdateInterval;
}

uint32_t QZPlayer::GetCurrentPlayTime()
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    return AudioPlayerTime();
}

QZRESULT QZPlayer::EventOccurred(const QZPlatformEvent* pEvent)
{
    if (pEvent && pEvent->event == 0 && m_bPlaying)
        OnTimeSync(AudioPlayerTime());
    return QZR_OK;
}

QZRESULT QZPlayer::SetPresentationTime(uint32_t ulDuration)
{
    m_ulPresentationDuration = ulDuration;
    if (ulDuration != 0)
        m_bEndTimePending = false;
    if (m_pAdviseSinkControl)
        m_pAdviseSinkControl->OnPosLength(m_ulCurrentPlayTime, ulDuration);
    return QZR_OK;
}

uint32_t QZPlayer::ComputeFillEndTime(uint32_t ulStart, uint32_t ulFill, uint32_t ulExtra)
{
    const int32_t lVelocity = m_lVelocity;
    if (lVelocity >= -100 && lVelocity <= 100) {
        ulExtra += ulFill;
    } else {
        const uint32_t ulSpeed = static_cast<uint32_t>(lVelocity < 0 ? -lVelocity : lVelocity);
        ulExtra += static_cast<uint32_t>(uint64_t{ulFill} * ulSpeed / 100);
        if (m_bKeyFrameMode) {
            const uint32_t ulAhead = lVelocity > 0 ? m_ulNumForwardKeyFramesAhead : m_ulNumReverseKeyFramesAhead;
            const uint64_t ullKeyFrames = uint64_t{m_ulKeyFrameInterval} * ulAhead;
            if (ulExtra < ullKeyFrames)
                ulExtra = static_cast<uint32_t>(ullKeyFrames);
        }
    }
    if (lVelocity >= 0)
        return ulStart + ulExtra;
    return ulStart > ulExtra ? ulStart - ulExtra : 0;
}

bool QZPlayer::CanBeFastStarted(SourceInfo* pEntry)
{
    if (!pEntry)
        return false;
    if (pEntry->m_unGroupIndex != m_unCurrentGroup) {
        // Sources of the next group start fast only while that group is prefetched.
        uint16_t unNextGroup = 0;
        IQZGroup* pNextGroup = nullptr;
        if (!m_bNextGroupStarted || !m_pNextGroupManager ||
            QZ_FAILED(m_pNextGroupManager->GetCurrentGroup(unNextGroup, pNextGroup)))
            return false;
        pNextGroup->Release();
        return unNextGroup == pEntry->m_unGroupIndex && m_bFastStartAllowed;
    }
    if (!m_bFastStartChecked) {
        m_bFastStartChecked = true;
        m_bFastStartAllowed = true;
        bool bZintera = false;
        ReadPrefBOOL(m_pPreferences, "Zintera", bZintera);
        if (!bZintera) {
            QZPLAYER_LOG("TRAN", "Preference check - Zintera Off");
            m_ulFastStartOffReason = 1;
            m_bFastStartAllowed = false;
            return false;
        }
    } else if (m_unMultiRateSources > 1) {
        m_ulFastStartOffReason = 10;
        return false;
    }
    return m_bFastStartAllowed;
}

bool QZPlayer::CanBeStarted(QZSource* pSource, SourceInfo* pEntry, bool bPartOfNextGroup)
{
    if (bPartOfNextGroup && m_pNextGroupManager)
        return m_pNextGroupManager->CanBeStarted(pSource, pEntry);
    if (!pSource)
        return true;
    const uint32_t ulDelay = pSource->m_ulDelay;
    const uint32_t ulNow = m_ulCurrentPlayTime;
    if (ulDelay < ulNow || ulDelay - ulNow <= kStartHorizonMs || !pEntry)
        return true;
    bool bCanStart = true;
    ForEachEntry([&bCanStart, pEntry, ulDelay](SourceInfo* pOther) {
        QZSource* pOtherSource = pOther->m_pSource;
        if (pOther == pEntry || !pOtherSource)
            return;
        if (!pOtherSource->IsSourceDone() && pOtherSource->IsInitialized() && !pOtherSource->IsLive() &&
            ulDelay >= pOtherSource->m_ulDuration)
            bCanStart = false;
    });
    return bCanStart;
}

QZRESULT QZPlayer::RegisterSourcesDone()
{
    if (!m_pBandwidthManager)
        return QZR_OK;
    m_pBandwidthManager->RegisterSourcesDone();
    if (m_pBandwidthManager->NotEnoughBandwidth())
        SetLastError(QZR_NOTENOUGH_BANDWIDTH);
    return QZR_OK;
}

QZRESULT QZPlayer::CheckSourceRegistration()
{
    bool bAny = false;
    ForEachEntry([&bAny](SourceInfo* pEntry) {
        if (pEntry->m_pSource && pEntry->m_pSource->CanBeResumed()) {
            pEntry->Register();
            bAny = true;
        }
    });
    return bAny ? RegisterSourcesDone() : QZR_OK;
}

QZRESULT QZPlayer::EndOfSource(QZSource*)
{
    bool bAccepted = false;
    ForEachEntry([&bAccepted](SourceInfo* pEntry) {
        if (pEntry->m_pSource && pEntry->m_pSource->TryResume())
            bAccepted = true;
    });
    if (!bAccepted)
        return QZR_OK;
    RegisterSourcesDone();
    ForEachEntry([](SourceInfo* pEntry) {
        QZSource* pSource = pEntry->m_pSource;
        if (pSource && (pSource->GetSourceState() & QZSource::STATE_RESUME_REGISTERED))
            pSource->DoResume(0, 0);
    });
    return QZR_OK;
}

bool QZPlayer::AreAllSourcesSeekable()
{
    bool bSeekable = true;
    ForEachEntry([&bSeekable](SourceInfo* pEntry) {
        if (pEntry->m_pSource && (pEntry->m_pSource->GetSourceState() & QZSource::STATE_NON_SEEKABLE))
            bSeekable = false;
    });
    return bSeekable;
}

bool QZPlayer::AreAllPacketsSent()
{
    bool bSent = m_eventList.IsEmpty();
    ForEachEntry([&bSent](SourceInfo* pEntry) {
        if (pEntry->m_pSource && !pEntry->m_pSource->GetEventList().IsEmpty())
            bSent = false;
    });
    return bSent;
}

bool QZPlayer::IsFirstFrameDisplayed()
{
    bool bDisplayed = true;
    ForEachEntry([&bDisplayed](SourceInfo* pEntry) {
        if (!pEntry->FirstFrameDisplayed())
            bDisplayed = false;
    });
    return bDisplayed;
}

void QZPlayer::UpdateSourceActive()
{
    uint16_t unActive = 0;
    ForEachEntry([&unActive](SourceInfo* pEntry) {
        if (pEntry->m_ulState & SourceInfo::STATE_COUNTED_ACTIVE)
            ++unActive;
    });
    m_unActiveSourceCount = unActive;
    m_unActiveSourcesNotDone = unActive;
}

void QZPlayer::SetMinimumPushdown()
{
    ForEachEntry([](SourceInfo* pEntry) {
        if (pEntry->m_pSource)
            pEntry->m_pSource->SetMinimumPreroll();
    });
}
