// Trick play: the player hands each velocity command to every party that takes part in
// timing (each source and its renderers, the audio player, the advise-sink control), keeps
// the capabilities they share, caches a velocity asked for before the presentation opens,
// and changes velocity as a silent pause and re-seek to the current media time.
#include "framework/audio/audio_services.h"
#include "framework/engine/player_busy_scope.h"
#include "framework/engine/player_log.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/qz_source.h"
#include "framework/engine/renderer_info.h"
#include "framework/engine/source_info.h"

namespace {

// On this scale 100 is normal speed and negative values play backwards. Both bounds are themselves
// accepted by SetVelocity.
constexpr int32_t kMinVelocity = -10000;
constexpr int32_t kMaxVelocity = 10000;
// The notices a velocity change keeps from the application until the next time sync.
constexpr uint32_t kVelocityChangeMutedEvents =
    QZ_ADVISE_POS_LENGTH | QZ_ADVISE_PRE_SEEK | QZ_ADVISE_POST_SEEK | QZ_ADVISE_BUFFERING;

// Asks a party of any interface type for its velocity control. The pointer returned carries a
// reference that the caller must release; a null party gives QZR_NOINTERFACE.
template <class Party>
IQZPlaybackVelocity* AskVelocity(Party* pParty, QZRESULT& result)
{
    IQZPlaybackVelocity* pVelocity = nullptr;
    result = pParty ? pParty->QueryInterface(IID_IQZPlaybackVelocity, reinterpret_cast<void**>(&pVelocity))
                    : QZR_NOINTERFACE;
    // A success without a pointer is turned into a failure, so a caller that looks at the result
    // alone never takes a missing interface for a working one.
    if (QZ_SUCCEEDED(result) && !pVelocity)
        result = QZR_NOINTERFACE;
    return pVelocity;
}

} // namespace

// Carries one command to one party. The arguments come from the player's own fields, so the new
// velocity and modes must be stored before a set command is sent.
QZRESULT QZPlayer::DoVelocityCommand(IQZPlaybackVelocity* pParty, uint32_t ulCommand)
{
    if (!pParty)
        return QZR_FAIL;
    switch (ulCommand) {
    case VELOCITY_COMMAND_INIT:
        // The player names itself as the listener, so a party's own reports arrive in
        // UpdateVelocity, UpdateKeyFrameMode and UpdateVelocityCaps below.
        return pParty->InitVelocityControl(static_cast<IQZPlaybackVelocityResponse*>(this));
    case VELOCITY_COMMAND_SET_VELOCITY:
        return pParty->SetVelocity(m_lVelocity, m_bKeyFrameMode, m_bAutoSwitch);
    case VELOCITY_COMMAND_SET_KEY_FRAME_MODE:
        return pParty->SetKeyFrameMode(m_bKeyFrameMode);
    case VELOCITY_COMMAND_CLOSE:
        return pParty->CloseVelocityControl();
    case VELOCITY_COMMAND_QUERY_CAPS: {
        IQZPlaybackVelocityCaps* pCaps = nullptr;
        const QZRESULT result = pParty->QueryVelocityCaps(pCaps);
        // A party that does not implement the query places no limit on the shared range, so it
        // counts as success.
        if (result == QZR_NOTIMPL)
            return QZR_OK;
        // Each answer can only narrow the range kept so far: -400..800 combined with -1000..400
        // leaves -400..400.
        if (QZ_SUCCEEDED(result) && pCaps && m_pVelocityCaps)
            m_pVelocityCaps->CombineCapsLogicalAnd(pCaps);
        QZReleaseAndNull(pCaps);
        return result;
    }
    default:
        return QZR_FAIL;
    }
}

// Sends a command to each source followed by its renderers, then to the audio player, then to the
// advise-sink control, and stops at the first failure. Parties reached before the failure have
// already acted on the command, so callers that change a setting must send the old one again.
QZRESULT QZPlayer::PlaybackVelocityCommand(uint32_t ulCommand)
{
    IQZAudioPlayer* pAudioPlayer = GetActiveAudioPlayer();
    // Without a source map, an active audio player and the sink control the command fails before
    // any party hears it.
    if (!m_pSourceMap || !pAudioPlayer || !m_pAdviseSinkControl)
        return QZR_FAIL;

    QZRESULT result = QZR_OK;
    // The outcome goes into the shared result, which the loops test before each step. A party
    // without velocity control therefore ends the round just as one that refuses the command.
    auto apply = [this, ulCommand, &result](auto* pParty) {
        IQZPlaybackVelocity* pVelocity = AskVelocity(pParty, result);
        if (pVelocity) {
            result = DoVelocityCommand(pVelocity, ulCommand);
            pVelocity->Release();
        }
    };
    for (auto it = m_pSourceMap->Begin(); it != m_pSourceMap->End() && QZ_SUCCEEDED(result); ++it) {
        auto* pEntry = static_cast<SourceInfo*>(*it);
        if (!pEntry->m_pSource)
            continue;
        apply(pEntry->m_pSource);
        CQZMapLongToObj* pRenderers = pEntry->GetRendererMap();
        if (!pRenderers)
            continue;
        for (auto r = pRenderers->Begin(); r != pRenderers->End() && QZ_SUCCEEDED(result); ++r) {
            if (IQZRenderer* pRenderer = static_cast<RendererInfo*>(*r)->renderer)
                apply(pRenderer);
        }
    }
    if (QZ_FAILED(result))
        return result;

    apply(pAudioPlayer);
    if (QZ_FAILED(result))
        return result;

    result = DoVelocityCommand(static_cast<IQZPlaybackVelocity*>(m_pAdviseSinkControl), ulCommand);
    // The event list learns the velocity last, once each party has accepted it, and hears of no
    // other command.
    if (QZ_SUCCEEDED(result) && ulCommand == VELOCITY_COMMAND_SET_VELOCITY)
        m_eventList.SetVelocity(m_lVelocity);
    return result;
}

QZRESULT QZPlayer::InitVelocityControl(IQZPlaybackVelocityResponse* pResponse)
{
    if (pResponse) {
        // The new listener gains its reference before the old one is released, so passing the
        // listener already held does not destroy it. A null argument keeps the present one.
        pResponse->AddRef();
        QZReleaseAndNull(m_pVelocityResponse);
        m_pVelocityResponse = pResponse;
    }
    const QZRESULT result = PlaybackVelocityCommand(VELOCITY_COMMAND_INIT);
    // The flag is set after a complete round only, so a failed initialisation is tried again by
    // the next call that needs it.
    if (QZ_SUCCEEDED(result))
        m_bVelocityControlInitialized = true;
    return result;
}

QZRESULT QZPlayer::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    pCaps = nullptr;
    // A party that cannot take part in velocity control (its initialisation fails) leaves
    // normal speed only, as a party whose capabilities cannot be had.
    const bool bAllParties = m_bVelocityControlInitialized || QZ_SUCCEEDED(InitVelocityControl(nullptr));
    // The shared range starts full on each call and is narrowed by the parties' answers, so an
    // earlier, narrower result does not carry over.
    QZRESULT result = CQZPlaybackVelocityCaps::CreateFullRangeCaps(m_pVelocityCaps);
    // A round that breaks off halfway would leave a range that some parties never agreed to; it is
    // replaced by normal speed alone.
    if (QZ_SUCCEEDED(result) && (!bAllParties || QZ_FAILED(PlaybackVelocityCommand(VELOCITY_COMMAND_QUERY_CAPS))))
        result = CQZPlaybackVelocityCaps::Create1xOnlyCaps(m_pVelocityCaps);
    if (QZ_SUCCEEDED(result) && m_pVelocityCaps) {
        // The player keeps its own reference for later checks in SetVelocity, and the caller must
        // release the one added here.
        m_pVelocityCaps->AddRef();
        pCaps = m_pVelocityCaps;
    }
    QZPLAYER_LOG("TRIK", "QZPlayer QueryVelocityCaps() returns 0x%08x", static_cast<unsigned>(result));
    if (pCaps)
        QZPLAYER_LOG("TRIK", "\tNum Ranges: %lu", static_cast<unsigned long>(pCaps->GetNumRanges()));
    return result;
}

// Checks the range, caches the request if the presentation is not open yet, and otherwise makes
// sure the parties can do the velocity before anything is disturbed. During play the order is
// mute, note the position, pause, tell the parties, seek back, begin, and report the new velocity.
QZRESULT QZPlayer::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool bAutoSwitch)
{
    QZPLAYER_LOG1("TRIK", "QZPlayer SetVelocity(velocity=%ld,keyframemode=%lu,autoswitch=%lu)",
                  static_cast<long>(lVelocity), static_cast<unsigned long>(bKeyFrameMode),
                  static_cast<unsigned long>(bAutoSwitch));
    if (lVelocity < kMinVelocity || lVelocity > kMaxVelocity)
        return QZR_FAIL;

    if (!m_pClientState || m_pClientState->GetState() < QZ_CLIENT_STATE_OPENED) {
        QZPLAYER_LOG1("TRIK",
                      "QZPlayer SetVelocity(velocity=%ld,keyframemode=%lu,autoswitch=%lu) Caching until client "
                      "state is OPENED",
                      static_cast<long>(lVelocity), static_cast<unsigned long>(bKeyFrameMode),
                      static_cast<unsigned long>(bAutoSwitch));
        // One request is kept: a later call before the open overwrites it, and
        // ApplyPendingVelocity replays the last. QZR_OK here means stored, not yet checked against
        // the parties' capabilities.
        m_bVelocityPending = true;
        m_lCachedVelocity = lVelocity;
        m_bCachedKeyFrameMode = bKeyFrameMode;
        m_bCachedAutoSwitch = bAutoSwitch;
        return QZR_OK;
    }

    QZRESULT result = QZR_OK;
    if (!m_bVelocityControlInitialized)
        result = InitVelocityControl(nullptr);
    // Asking for the current velocity ends here, before the two mode arguments are looked at:
    // SetVelocity(100, true, false) at velocity 100 does not turn key-frame mode on.
    if (lVelocity == m_lVelocity)
        return result;
    if (!m_pVelocityCaps) {
        IQZPlaybackVelocityCaps* pCaps = nullptr;
        result = QueryVelocityCaps(pCaps);
        // The call is made for its effect on m_pVelocityCaps; the extra reference it hands out is
        // given back at once.
        QZReleaseAndNull(pCaps);
        if (QZ_FAILED(result))
            return result;
    }
    if (!m_pVelocityCaps || !m_pVelocityCaps->IsCapable(lVelocity))
        return QZR_FAIL;

    // Stores the velocity and tells every party; on a failure every party goes back to the
    // old velocity, key-frame mode and auto-switch.
    auto applyToParties = [this, lVelocity, bKeyFrameMode, bAutoSwitch]() {
        const int32_t lOldVelocity = m_lVelocity;
        const bool bOldKeyFrameMode = m_bKeyFrameMode;
        const bool bOldAutoSwitch = m_bAutoSwitch;
        m_lVelocity = lVelocity;
        // Backwards play is always in key-frame mode, whatever the caller passed.
        m_bKeyFrameMode = lVelocity < 0 ? true : bKeyFrameMode;
        m_bAutoSwitch = bAutoSwitch;
        const QZRESULT applied = PlaybackVelocityCommand(VELOCITY_COMMAND_SET_VELOCITY);
        if (QZ_FAILED(applied)) {
            m_lVelocity = lOldVelocity;
            m_bKeyFrameMode = bOldKeyFrameMode;
            m_bAutoSwitch = bOldAutoSwitch;
            // The fields hold the old values again by now, so this round undoes the change at
            // parties that had accepted it. Its own result is not used; the caller gets the first
            // error.
            PlaybackVelocityCommand(VELOCITY_COMMAND_SET_VELOCITY);
        }
        return applied;
    };

    // Before Begin nothing has played yet: the parties only learn the new velocity, and the
    // sources start at it when they resume.
    if (m_bNotBegunSinceReset) {
        result = applyToParties();
        if (QZ_SUCCEEDED(result))
            UpdateVelocity(m_lVelocity);
        return result;
    }

    // The pause and re-seek below are the player's own: the application hears none of their
    // notices until the next time sync, only the new velocity.
    const bool bWasPlaying = m_bPlaying;
    // A change may follow another before any time sync. The masks read below are then already
    // reduced, so a refusal must leave the restoring to UnmuteAfterVelocityChange.
    const bool bWasMuted = m_bVelocityChangeMuted;
    // Both masks have to be read before the bits are cleared, or the refusal path would restore
    // the muted state.
    const uint32_t ulAdviseMask = m_pAdviseSinkControl ? m_pAdviseSinkControl->GetEventMask() : 0;
    const uint32_t ulStateMask = m_pClientStateAdviseSink ? m_pClientStateAdviseSink->GetEventMask() : 0;
    m_bVelocityChangeMuted = true;
    if (m_pAdviseSinkControl)
        m_pAdviseSinkControl->ClearEventBits(kVelocityChangeMutedEvents);
    if (bWasPlaying && m_pClientStateAdviseSink)
        m_pClientStateAdviseSink->ClearEventBits(CQZClientStateAdviseSink::kStateChangeEvent);

    // The position is taken before the pause and before the parties change speed, then turned from
    // re-timed playback time into media time, which is what the seek needs.
    uint32_t ulPosition = GetCurrentPlayTime();
    if (m_pAdviseSinkControl)
        ulPosition = m_pAdviseSinkControl->GetOriginalTime(ulPosition);

    if (bWasPlaying) {
        QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
        // The pause bit is off just around this call and returns at once, unlike the other muted
        // notices, so that a later pause by the application is still reported.
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->ClearEventBits(QZ_ADVISE_PAUSE);
        PausePlayer(true);
        if (m_pAdviseSinkControl)
            m_pAdviseSinkControl->SetEventBits(QZ_ADVISE_PAUSE);
    }

    result = applyToParties();

    // Shared by the success and the failure path. It returns to the noted position, and begins
    // only if the player was playing, so a change while paused stays paused.
    auto seekAndBegin = [this, ulPosition, bWasPlaying]() {
        QZPlayerBusyScope busy(m_pCoreMutex, m_lBusyCount);
        SeekPlayer(ulPosition, true);
        if (bWasPlaying) {
            if (m_pAdviseSinkControl)
                m_pAdviseSinkControl->ClearEventBits(QZ_ADVISE_BEGIN);
            BeginPlayer();
            if (m_pAdviseSinkControl)
                m_pAdviseSinkControl->SetEventBits(QZ_ADVISE_BEGIN);
        }
    };

    if (QZ_FAILED(result)) {
        // Playback goes on where it was; the notices come back as after a change (at the next
        // time sync), or at once when nothing plays.
        if (bWasPlaying) {
            // The player has been paused for the attempt, so a refusal still needs the seek and
            // the begin to get playback going again.
            seekAndBegin();
        } else if (!bWasMuted) {
            // While paused, no time sync may come to lift the muting, so it is undone here with
            // the saved masks.
            m_bVelocityChangeMuted = false;
            if (m_pAdviseSinkControl)
                m_pAdviseSinkControl->SetEventMask(ulAdviseMask);
            if (m_pClientStateAdviseSink)
                m_pClientStateAdviseSink->SetEventMask(ulStateMask);
        }
        return result;
    }

    seekAndBegin();
    // Listeners hear of the velocity last, after the seek, and not at all when the change was
    // refused.
    UpdateVelocity(m_lVelocity);
    return result;
}

int32_t QZPlayer::GetVelocity() { return m_lVelocity; }

// Tells the parties the new mode and goes back to the old one if any refuses. The return value is
// QZR_OK in both cases, so the outcome has to be read from GetKeyFrameMode.
QZRESULT QZPlayer::SetKeyFrameMode(bool bKeyFrameMode)
{
    if (bKeyFrameMode == m_bKeyFrameMode)
        return QZR_OK;
    if (!m_bVelocityControlInitialized)
        InitVelocityControl(nullptr);
    if (!m_pVelocityCaps) {
        IQZPlaybackVelocityCaps* pCaps = nullptr;
        QueryVelocityCaps(pCaps);
        QZReleaseAndNull(pCaps);
    }
    m_bKeyFrameMode = bKeyFrameMode;
    if (QZ_FAILED(PlaybackVelocityCommand(VELOCITY_COMMAND_SET_KEY_FRAME_MODE))) {
        // Equal modes returned at the top, so the opposite of the request is the mode that was in
        // force.
        m_bKeyFrameMode = !bKeyFrameMode;
        PlaybackVelocityCommand(VELOCITY_COMMAND_SET_KEY_FRAME_MODE);
    }
    return QZR_OK;
}

bool QZPlayer::GetKeyFrameMode() { return m_bKeyFrameMode; }

uint32_t QZPlayer::GetKeyFrameInterval() { return m_ulKeyFrameInterval; }

// Returns to velocity 100 and drops the listener and the shared capabilities. With the flag
// cleared, the next velocity request initialises the parties and asks for their range again.
QZRESULT QZPlayer::CloseVelocityControl()
{
    m_lVelocity = 100;
    QZReleaseAndNull(m_pVelocityResponse);
    QZReleaseAndNull(m_pVelocityCaps);
    PlaybackVelocityCommand(VELOCITY_COMMAND_CLOSE);
    m_bVelocityControlInitialized = false;
    return QZR_OK;
}

QZRESULT QZPlayer::UpdateVelocityCaps(IQZPlaybackVelocityCaps*) { return QZR_OK; }

// Only passes the news on to the sinks; m_lVelocity stays as it is. A party that reports 300 while
// the player runs at 100 leaves GetVelocity at 100.
QZRESULT QZPlayer::UpdateVelocity(int32_t lVelocity)
{
    if (m_pAdviseSinkControl)
        m_pAdviseSinkControl->UpdateVelocity(lVelocity);
    return QZR_OK;
}

// A party's wish for key frames is adopted, unlike its velocity: it goes through SetKeyFrameMode
// to the other parties before the sinks hear of it.
QZRESULT QZPlayer::UpdateKeyFrameMode(bool bKeyFrameMode)
{
    const QZRESULT result = SetKeyFrameMode(bKeyFrameMode);
    if (QZ_SUCCEEDED(result) && m_pAdviseSinkControl)
        m_pAdviseSinkControl->UpdateKeyFrameMode(bKeyFrameMode);
    return result;
}

// Gives the application back the notices SetVelocity took away, and does nothing if none are
// muted. Pause and begin are not in this set because SetVelocity restores those bits itself.
void QZPlayer::UnmuteAfterVelocityChange()
{
    if (!m_bVelocityChangeMuted)
        return;
    m_bVelocityChangeMuted = false;
    if (m_pAdviseSinkControl)
        m_pAdviseSinkControl->SetEventBits(kVelocityChangeMutedEvents);
    if (m_pClientStateAdviseSink)
        m_pClientStateAdviseSink->SetEventBits(CQZClientStateAdviseSink::kStateChangeEvent);
}

void QZPlayer::ApplyPendingVelocity()
{
    if (!m_bVelocityPending)
        return;
    // Cleared before the call, because SetVelocity sets the flag again if it has to cache the
    // request once more.
    m_bVelocityPending = false;
    SetVelocity(m_lCachedVelocity, m_bCachedKeyFrameMode, m_bCachedAutoSwitch);
}

// Ends key-frame play at either edge of the presentation. Normal speed, and other speeds without
// key-frame mode, are left alone.
void QZPlayer::CheckTrickPlayEnd()
{
    if (m_lVelocity == 100 || !m_bKeyFrameMode || !m_pAdviseSinkControl)
        return;
    const uint32_t ulMediaTime = m_pAdviseSinkControl->GetOriginalTime(m_ulCurrentPlayTime);
    bool bDone = false;
    if (m_lVelocity < 1) {
        if (ulMediaTime != 0)
            return;
        // Unless the player is set to stop at the start, backwards play turns into normal forward
        // play from there and the presentation is not marked done.
        if (!m_bStopWhenHitStartInReverse) {
            SetVelocity(100, false, false);
            return;
        }
        bDone = true;
    } else {
        // An end time that is not known yet is not passed.
        bDone = m_ulPresentationDuration != 0 && ulMediaTime > m_ulPresentationDuration;
    }
    if (!bDone)
        return;
    m_bDone = true;
    if (m_pAudioPlayer)
        m_pAudioPlayer->SetPresentationDone(true);
}
