// The transport operations: begin, pause, seek (also cached before the presentation is
// opened, and quiet while it opens), stop, scrubbing while paused and the internal reset.
#include <vector>

#include "framework/audio/audio_services.h"
#include "framework/engine/next_group_manager.h"
#include "framework/engine/player_busy_scope.h"
#include "framework/engine/player_log.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/qz_ticks.h"

namespace {

// Masks an advise-sink event and the client-state notices for the pause or resume that a
// seek makes of its own; the masks are restored when the scope ends.
class SeekNoticeMute {
public:
    // Either sink may be null and is then left alone at both ends. Only the named bit is cleared:
    // a mask of 7 with the bit 2 becomes 5 for the length of the scope.
    SeekNoticeMute(CQZAdviseSinkControl* pAdvise, CQZClientStateAdviseSink* pStates, uint32_t ulAdviseBit)
        : m_pAdvise(pAdvise), m_pStates(pStates)
    {
        if (m_pAdvise) {
            m_ulAdviseMask = m_pAdvise->GetEventMask();
            m_pAdvise->SetEventMask(m_ulAdviseMask & ~ulAdviseBit);
        }
        if (m_pStates) {
            m_ulStateMask = m_pStates->GetEventMask();
            m_pStates->SetEventMask(m_ulStateMask & ~CQZClientStateAdviseSink::kStateChangeEvent);
        }
    }
    // The saved masks are written back whole, so a mask change made inside the scope does not
    // outlast it.
    ~SeekNoticeMute()
    {
        if (m_pAdvise)
            m_pAdvise->SetEventMask(m_ulAdviseMask);
        if (m_pStates)
            m_pStates->SetEventMask(m_ulStateMask);
    }
    SeekNoticeMute(const SeekNoticeMute&) = delete;
    SeekNoticeMute& operator=(const SeekNoticeMute&) = delete;

private:
    CQZAdviseSinkControl* m_pAdvise;
    CQZClientStateAdviseSink* m_pStates;
    uint32_t m_ulAdviseMask = 0;
    uint32_t m_ulStateMask = 0;
};

// Zero is a valid time to seek to, so the mark for no pending scrub is the largest value instead.
constexpr uint32_t kNoQuickSeekTarget = 0xFFFFFFFF;
// A pending scrub is carried out once this long has passed without a frame shown.
constexpr uint32_t kQuickSeekPatienceMs = 499;

} // namespace

void QZPlayer::SetClientState(_EQZClientState state)
{
    if (m_pClientState)
        m_pClientState->SetClientState(state);
}

// Without an active audio player the last known play time stands in, so callers need no check of
// their own.
uint32_t QZPlayer::AudioPlayerTime()
{
    IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer();
    return pAudioPlayer ? pAudioPlayer->GetCurrentPlayBackTime() : m_ulCurrentPlayTime;
}

QZRESULT QZPlayer::Begin()
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    QZPLAYER_LOG("CORE", "QZPlayer[%p]::Begin()", static_cast<void*>(this));
    if (m_bQuickSeekMode) {
        // The mode is cleared before the seek because SeekPlayer skips a scrub to the position it
        // is already at. With no pending target the time passed is exactly that position, and the
        // sources would not be sought.
        m_bQuickSeekMode = false;
        const uint32_t ulTarget = m_ulQuickSeekTarget != kNoQuickSeekTarget ? m_ulQuickSeekTarget : AudioPlayerTime();
        m_ulQuickSeekTarget = kNoQuickSeekTarget;
        SeekPlayer(ulTarget, true);
    }
    return BeginPlayer();
}

QZRESULT QZPlayer::Pause()
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    return PausePlayer(true);
}

QZRESULT QZPlayer::Seek(uint32_t ulTime) { return Seek(ulTime, false); }

QZRESULT QZPlayer::Seek(uint32_t ulTime, bool bSeekFlag)
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    QZPLAYER_LOG("CORE", "QZPlayer[%p]::Seek(%lu)", static_cast<void*>(this), static_cast<unsigned long>(ulTime));
    // An explicit seek replaces any scrub; a target left here would be carried out by a later
    // Begin and move the player away again.
    m_bQuickSeekMode = false;
    m_ulQuickSeekTarget = kNoQuickSeekTarget;
    return SeekPlayer(ulTime, bSeekFlag);
}

QZRESULT QZPlayer::Stop()
{
    // While sources are being set up the call changes nothing, yet still answers QZR_OK.
    if (m_bInSourceSetup)
        return QZR_OK;
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    m_bQuickSeekMode = false;
    m_ulQuickSeekTarget = kNoQuickSeekTarget;
    StopAllStreams(END_CODE_STOPPED);
    ResetPlayer();
    return QZR_OK;
}

QZRESULT QZPlayer::QuickSeek(uint32_t ulTime)
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    // Scrubbing exists only while paused; otherwise this is an ordinary seek. The busy scope is
    // entered a second time on that path, as it is when SeekPlayer calls Begin, so it must allow
    // nesting.
    if (!m_bPaused)
        return Seek(ulTime, true);
    m_bQuickSeekMode = true;
    bool bSeekNow = IsFirstFrameDisplayed();
    // A tick of 0 means that no wait is being timed. With the tick at 1000, a call at 1499 still
    // waits, as 499 is not more than 499, and one at 1500 seeks.
    if (!bSeekNow && !m_bRebuffering && m_ulQuickSeekTick != 0 &&
        GetTickCount() - m_ulQuickSeekTick > kQuickSeekPatienceMs) {
        m_ulQuickSeekTick = 0;
        bSeekNow = true;
    }
    if (!bSeekNow) {
        // Only the newest target is kept, so a quick drag does not queue up seeks. QZR_OK here
        // means remembered, not carried out; Begin carries it out if nothing else has.
        m_ulQuickSeekTarget = ulTime;
        return QZR_OK;
    }
    m_ulQuickSeekTarget = kNoQuickSeekTarget;
    return SeekPlayer(ulTime, true);
}

QZRESULT QZPlayer::InternalReset()
{
    QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
    // The flag holds back the paused state and OnPause in PausePlayer, and OnBegin in BeginPlayer,
    // so the sinks do not hear of the round trip. It has to stay set across both calls.
    m_bSilentPause = true;
    PausePlayer(true);
    BeginPlayer();
    m_bSilentPause = false;
    return QZR_OK;
}

QZRESULT QZPlayer::BeginPlayer()
{
    QZPLAYER_LOG("CORE", "QZPlayer[%p]::BeginPlayer()", static_cast<void*>(this));
    m_bBegun = true;
    m_bDownloadStarted = false;
    // A player already running has nothing to begin, but the two flags above are set even then.
    if (!m_bResumeAfterSeek && !m_bPaused && !m_bNotBegunSinceReset)
        return QZR_OK;

    QZRESULT result = QZR_OK;
    // A live pause is caught up by its own length: paused at 60000 and begun 5000 ms later, it
    // seeks to 65000. This goes before a cached seek.
    if (m_bLive && m_bPaused && m_bPausedWhileLive) {
        m_ulPauseDuration = GetTickCount() - m_ulPauseTick;
        result = SeekPlayer(m_ulLivePausePlaybackTime + m_ulPauseDuration, true);
        // The first packet after the catch-up aligns the audio clock to where the live
        // stream really is.
        if (QZ_SUCCEEDED(result))
            m_bLiveResumeAlignPending = true;
    } else if (m_bSeekCached) {
        result = SeekPlayer(m_ulCachedSeekTime, m_bCachedSeekFlag);
    }

    // Cleared only after the seeks above. Had it been cleared earlier, SeekPlayer would take the
    // player for playing, pause it and call Begin from within this call.
    m_bPaused = false;
    if (m_bNotBegunSinceReset)
        UpdateSourceActive();
    if (QZ_SUCCEEDED(result)) {
        UpdateStatistics();
        // Read after any seek, so that OnBegin reports the new position.
        m_ulCurrentPlayTime = AudioPlayerTime();
    }
    UnregisterNonActiveSources();
    if (!m_bStopped) {
        CheckSourceRegistration();
        // The first failure stops the round, and a failed seek above means that no entry is begun
        // at all.
        ForEachEntry([&result](SourceInfo* pEntry) {
            if (QZ_SUCCEEDED(result))
                result = pEntry->Begin();
        });
    }
    // The first begin after a reset sends no OnBegin, which is why the flag it tests is cleared
    // only below.
    if (QZ_SUCCEEDED(result) && !m_bNotBegunSinceReset && !m_bSilentPause && m_pAdviseSinkControl)
        m_pAdviseSinkControl->OnBegin(m_ulCurrentPlayTime);

    m_bNotBegunSinceReset = false;
    m_bBeginRequested = true;
    m_bDownloadStarted = false;
    if (!m_beginList.IsEmpty())
        CheckBeginList();
    return result;
}

QZRESULT QZPlayer::PausePlayer(bool bNotify)
{
    if (m_bStopped)
        return QZR_UNEXPECTED;
    // A second pause is no error and sends no second notice; it also keeps the tick and the live
    // position of the first.
    if (m_bPaused)
        return QZR_OK;
    m_bPaused = true;
    // The position and the tick are what BeginPlayer needs for its catch-up. With both
    // m_bLiveLumbrel and m_pRecordService set, this pause does not ask for one.
    if (m_bLive && !(m_bLiveLumbrel && m_pRecordService)) {
        m_bPausedWhileLive = true;
        m_ulLivePausePlaybackTime = AudioPlayerTime();
    }
    m_ulPauseTick = GetTickCount();
    m_bPlaying = false;
    m_bAudioHeld = true;
    if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
        pAudioPlayer->Pause();

    QZRESULT result = QZR_OK;
    ForEachEntry([&result](SourceInfo* pEntry) {
        if (QZ_SUCCEEDED(result))
            result = pEntry->Pause();
    });
    // The notices go out even when an entry failed to pause; the failure is only returned.
    if (bNotify && !m_bSilentPause) {
        SetClientState(QZ_CLIENT_STATE_PAUSED);
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->OnPause(m_ulCurrentPlayTime);
    }
    return result;
}

// Seeks in a fixed order: pause if playing, move the audio clock and the entries, send the
// notices, seek the sources, then start the download and resume. Callers deal with the scrub state
// first.
QZRESULT QZPlayer::SeekPlayer(uint32_t ulTime, bool bSeekFlag)
{
    QZPLAYER_LOG("CORE", "QZPlayer[%p]::SeekPlayer(%lu)", static_cast<void*>(this),
                 static_cast<unsigned long>(ulTime));
    if (m_bStopped)
        return QZR_UNEXPECTED;
    if (!m_bInitialized)
        return QZR_NOT_INITIALIZED;

    const _EQZClientState state = m_pClientState ? m_pClientState->GetState() : QZ_CLIENT_STATE_READY;
    if (state < QZ_CLIENT_STATE_OPENED) {
        QZPLAYER_LOG("CORE", "QZPlayer[%p]::SeekPlayer(%lu) Caching seek value", static_cast<void*>(this),
                     static_cast<unsigned long>(ulTime));
        // Before the opened state the request is remembered for BeginPlayer. Below the connected
        // state that is all that happens; from connected on, the seek also goes ahead, quietly.
        m_bSeekCached = true;
        m_bCachedSeekFlag = bSeekFlag;
        m_ulCachedSeekTime = ulTime;
        if (state < QZ_CLIENT_STATE_CONNECTED)
            return QZR_OK;
    }
    // A live presentation can be sought only after a live pause, which the catch-up in BeginPlayer
    // relies on, or with both recording conditions met.
    if (m_bLive && !m_bPausedWhileLive && !(m_bLiveLumbrel && m_pRecordService))
        return QZR_FAIL;
    if (!AreAllSourcesSeekable())
        return QZR_FAIL;

    // A quiet seek (cached, while the presentation opens) makes no notices, starts no
    // download and does not resume.
    const bool bQuiet = m_bSeekCached;
    m_bSeekInProgress = true;
    // The client state still moves to paused here; the mute only keeps the sinks from hearing of
    // it.
    if (!m_bPaused && !bQuiet) {
        m_bResumeAfterSeek = true;
        SeekNoticeMute mute(m_pAdviseSinkControl, m_pClientStateAdviseSink, QZ_ADVISE_PAUSE);
        PausePlayer(true);
    }

    // Whatever was fetched ahead for the next group is given up, and the flags are cleared so that
    // the group can be started afresh when the end comes near again.
    if (m_pNextGroupManager && m_pNextGroupManager->GetNumSources() > 0) {
        m_pNextGroupManager->StopPreFetch();
        m_bLastGroup = false;
        m_bNextGroupStarted = false;
    }

    // Taken before the audio player is moved, or the starting point reported to OnPreSeek would
    // already be the target.
    m_ulSeekFromTime = AudioPlayerTime();
    m_ulSeekToTime = ulTime;
    // Only a scrub is cut short here; an ordinary seek to the current time is carried out in full.
    if (m_bQuickSeekMode && ulTime == m_ulSeekFromTime) {
        m_bSeekInProgress = false;
        return QZR_OK;
    }

    m_ulCurrentPlayTime = ulTime;
    if (IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer())
        pAudioPlayer->Seek(ulTime);
    ForEachEntry([ulTime, bSeekFlag](SourceInfo* pEntry) { pEntry->Seek(ulTime, bSeekFlag); });
    if (!bQuiet) {
        SetClientState(QZ_CLIENT_STATE_SEEKING);
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->OnPreSeek(m_ulSeekFromTime, m_ulSeekToTime);
        m_ulBufferingReason = m_bLive ? 3 : 1;
    }
    SendPreSeekEvents();

    QZRESULT result = QZR_OK;
    // A repeated source may hand its place in the source map to its twin: the entries are
    // collected first.
    std::vector<SourceInfo*> entries;
    ForEachEntry([&entries](SourceInfo* pEntry) { entries.push_back(pEntry); });
    for (SourceInfo* pEntry : entries) {
        // After a failure the remaining sources are not sought. Entries with uninitialised
        // renderers, without a source, or due to begin after the seek are passed over without
        // counting as failures.
        if (QZ_FAILED(result) || !pEntry->AreRenderersInitialized() || !pEntry->m_pSource ||
            (pEntry->m_unRepeatBits & SourceInfo::REPEAT_BEGIN_AFTER_SEEK))
            continue;
        result = pEntry->m_pPeer ? AdjustSeekOnRepeatedSource(pEntry, ulTime) : pEntry->m_pSource->DoSeek(ulTime);
    }

    m_bBufferingNotified = true;
    UpdateSourceActive();
    // The player was not stopped on entry, so a stop seen here came during the seek. It is kept
    // only if an error lies behind it.
    if (!(m_bStopped && QZ_FAILED(m_lastError)))
        m_bStopped = false;

    if (QZ_SUCCEEDED(result)) {
        if (!bQuiet)
            result = StartDownload();
        // After a failed seek or download the player stays paused. The resume flag is cleared only
        // after Begin, because BeginPlayer reads it.
        if (QZ_SUCCEEDED(result) && m_bResumeAfterSeek) {
            SeekNoticeMute mute(m_pAdviseSinkControl, m_pClientStateAdviseSink, QZ_ADVISE_BEGIN);
            Begin();
            m_bResumeAfterSeek = false;
        }
    }
    m_bSeekInProgress = false;
    // Cleared last, on the way out, so that the next seek is not taken for a quiet one.
    m_bSeekCached = false;
    m_bLastSeekFlag = bSeekFlag;
    return result;
}
