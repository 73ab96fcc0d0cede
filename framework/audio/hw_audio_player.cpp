/*
 * Relays the renderer's clock to the engine and keeps the play state, using a scheduler callback
 * that enters its successor each time it runs. Init supplies the scheduler and the response, Setup
 * starts the chain of time syncs, and Resume is refused until Setup has run. Pause leaves the
 * chain going, Seek cuts it until a later Resume, and Stop undoes the set-up as well. Resume takes
 * a zero m_ulCountHandle with a clear m_bCountPending to mean that no chain exists, which keeps it
 * from starting a second one.
 */
#include "framework/audio/hw_audio_player.h"

#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kLogCategory = 0x41444556;  // 'ADEV'

void LogHwPlayer(const char* pszFormat, const void* pPlayer)
{
    QZLog_Set_FileAndLine("qzaudply_new", __LINE__);
    QZLog2(kLogCategory, pszFormat, pPlayer);
}

// Adds microseconds to a scheduler time, carrying into seconds.
void AddMicroseconds(QZTimeval& time, uint32_t ulMicroseconds)
{
    // With tv_usec at 990000, adding 25000 gives 1015000: one second is carried and 15000 stays.
    // The carry has to be taken before the remainder replaces tv_usec.
    time.tv_usec += static_cast<int32_t>(ulMicroseconds);
    time.tv_sec += time.tv_usec / 1000000;
    time.tv_usec %= 1000000;
}

} // namespace

QZRESULT CQZAudioPlayer_new::QZPlaybackCountCB::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZAudioPlayer_new::QZPlaybackCountCB::Func()
{
    if (m_pOwner && m_bActive) {
        // The flag must be cleared first, because DoTimeSyncs enters the next callback only when
        // none is pending; left set, the chain would end here.
        m_pOwner->m_bCountPending = false;
        m_pOwner->DoTimeSyncs();
    }
    return QZR_OK;
}

CQZAudioPlayer_new::CQZAudioPlayer_new(IQZHwAudioRenderer* pRenderer) : m_pRenderer(pRenderer)
{
    if (m_pRenderer)
        m_pRenderer->AddRef();
    // The callback points back at the player without a reference, so the two do not keep each
    // other alive; Close breaks the link.
    m_pCountCB = new QZPlaybackCountCB(this);
    m_pCountCB->AddRef();
}

QZRESULT CQZAudioPlayer_new::QueryInterface(const GUID& iid, void** out)
{
    // IUnknown goes by way of IQZAudioPlayer because the class inherits it along several paths and
    // a direct cast would be ambiguous. IQZCallback is implemented but not listed, so a query for
    // it fails.
    QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZInterruptSafe),
        QZ_QI_ENTRY(IQZAudioPlayer),
        QZ_QI_ENTRY(IQZVolumeAdviseSink),
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<IQZAudioPlayer*>(this))},
        QZ_QI_ENTRY(IQZPlaybackVelocity),
        QZ_QI_ENTRY(IQZClockSourceManager),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZAudioPlayer_new::Init(IUnknown* pContext)
{
    if (!pContext)
        return QZR_INVALID_PARAMETER;
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    m_pContext->AddRef();
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pResponse);
    pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
    pContext->QueryInterface(IID_IQZAudioPlayerResponse, reinterpret_cast<void**>(&m_pResponse));
    // Success is judged by the pointers, not by the query results. After a failure the context
    // stays held, along with whichever interface was found, until the next Init or Close.
    if (!m_pScheduler || !m_pResponse)
        return QZR_INVALID_PARAMETER;
    return QZR_OK;
}

void CQZAudioPlayer_new::EnterTimeSync()
{
    // The granularity is in milliseconds, so times 500 is half of it in microseconds: 50 gives
    // 25000. Callers check beforehand that there is a scheduler and that nothing is pending.
    AddMicroseconds(m_countDue, m_ulGranularity * 500);
    m_bCountPending = true;
    m_ulCountHandle = m_pScheduler->AbsoluteEnter(m_pCountCB, m_countDue);
}

QZRESULT CQZAudioPlayer_new::Setup(uint32_t& ulGranularity)
{
    if (m_bSetup) {
        ulGranularity = m_ulGranularity;
        return QZR_OK;
    }
    m_ulGranularity = 50;
    ulGranularity = m_ulGranularity;
    if (m_pScheduler) {
        // The first sync falls due half a granularity from now, so syncs run from set-up on,
        // before any Resume.
        m_countDue = m_pScheduler->GetCurrentSchedulerTime();
        if (!m_bCountPending && m_pCountCB)
            EnterTimeSync();
    }
    m_bSetup = true;
    if (m_state == E_PLAYER_STOPPED)
        m_state = E_PLAYER_SETUP;
    return QZR_OK;
}

QZRESULT CQZAudioPlayer_new::Resume()
{
    LogHwPlayer("CQZAudioPlayer[%p]::Resume()", this);
    if (!m_bSetup)
        return QZR_NOT_INITIALIZED;
    if (m_state == E_PLAYER_PLAYING)
        return QZR_OK;
    // True after a Seek, which zeroes the handle. After a mere Pause the chain still runs and must
    // not be doubled. The due time restarts from now, since the old one may lie far back.
    if (!m_bCountPending && m_ulCountHandle == 0 && m_pScheduler && m_pCountCB) {
        m_countDue = m_pScheduler->GetCurrentSchedulerTime();
        EnterTimeSync();
    }
    m_state = E_PLAYER_PLAYING;
    m_ulRendererTimeAtResume = m_pRenderer ? m_pRenderer->GetCurrentPlayBackTime() : 0;
    QZLog_Set_FileAndLine("qzaudply_new", __LINE__);
    QZLog2(kLogCategory, "CQZAudioPlayer[%p]::Resume() m_Owner->GetCurrentPlayBackTime=%i", static_cast<void*>(this),
           static_cast<int>(m_ulRendererTimeAtResume));
    m_ulSeekBase = m_ulLastSyncTime;
    return QZR_OK;
}

QZRESULT CQZAudioPlayer_new::Pause()
{
    LogHwPlayer("CQZAudioPlayer[%p]::Pause()", this);
    // The time syncs go on: the renderer's clock stands still while it is paused.
    m_state = E_PLAYER_PAUSED;
    return QZR_OK;
}

QZRESULT CQZAudioPlayer_new::Stop(bool)
{
    LogHwPlayer("CQZAudioPlayer[%p]::Stop()", this);
    m_state = E_PLAYER_STOPPED;
    m_ulSeekBase = 0;
    // This clears m_bSetup, so Setup has to come before the next Resume.
    ResetPlayer();
    return QZR_OK;
}

QZRESULT CQZAudioPlayer_new::Seek(uint32_t ulSeekTime)
{
    QZLog_Set_FileAndLine("qzaudply_new", __LINE__);
    QZLog2(kLogCategory, "CQZAudioPlayer[%p]::Seek(): to = %lu", static_cast<void*>(this),
           static_cast<unsigned long>(ulSeekTime));
    // Resume schedules syncs only when the player is not already playing, so a seek belongs after
    // a Pause.
    m_ulLastSyncTime = m_ulSeekBase = ulSeekTime;
    // The engine's resume after the seek schedules the time syncs again.
    StopFakeTimeline();
    m_ulCurrentTime = ulSeekTime;
    m_clock.Seek(ulSeekTime);
    return QZR_OK;
}

uint32_t CQZAudioPlayer_new::GetCurrentPlayBackTime()
{
    if (m_state != E_PLAYER_PLAYING)
        return m_ulCurrentTime;
    // The renderer's time is the whole answer at normal speed; the resume time and the seek base
    // appear only in the log line.
    if (m_clock.Velocity() == 100) {
        m_ulCurrentTime = m_pRenderer ? m_pRenderer->GetCurrentPlayBackTime() : 0;
        QZLog_Set_FileAndLine("qzaudply_new", __LINE__);
        QZLog2(kLogCategory, "CQZAudioPlayer[%p]::GetCurrentPlayBackTime() %i = (%i - %i) + %i", static_cast<void*>(this),
               static_cast<int>(m_ulCurrentTime), static_cast<int>(m_pRenderer ? m_pRenderer->GetCurrentPlayBackTime() : 0),
               static_cast<int>(m_ulRendererTimeAtResume), static_cast<int>(m_ulSeekBase));
    } else {
        m_clock.AdvanceFakeTime();
        m_ulCurrentTime = m_clock.FakeTime();
    }
    m_ulLastSyncTime = m_ulCurrentTime;
    // The members keep the time as it was read, while the caller gets what the velocity clock
    // makes of it.
    return m_clock.Return(m_ulCurrentTime);
}

QZRESULT CQZAudioPlayer_new::OnTimeSync(uint32_t ulTime)
{
    m_ulLastSyncTime = m_ulCurrentTime = ulTime;
    const uint32_t ulReturned = m_clock.Return(ulTime);
    return m_pResponse ? m_pResponse->OnTimeSync(ulReturned) : QZR_OK;
}

QZRESULT CQZAudioPlayer_new::DoTimeSyncs()
{
    // Due times advance by half a granularity from the first, however late a callback runs.
    if (!m_bCountPending && m_pScheduler && m_pCountCB)
        EnterTimeSync();
    // Reported after the next callback has been entered: if the response stops or seeks the player
    // from within this call, that callback is removed too. In the reverse order the chain would
    // start again behind its back.
    return OnTimeSync(m_pRenderer ? m_pRenderer->GetCurrentPlayBackTime() : 0);
}

// Cancels the time syncs as well as the fake timeline. Zero marks a handle as unused.
QZRESULT CQZAudioPlayer_new::StopFakeTimeline()
{
    if (m_ulFakeHandle && m_pScheduler)
        m_pScheduler->Remove(m_ulFakeHandle);
    m_ulFakeHandle = 0;
    if (m_ulCountHandle && m_pScheduler)
        m_pScheduler->Remove(m_ulCountHandle);
    m_ulCountHandle = 0;
    m_bCountPending = false;
    m_clock.StopActiveClock();
    return QZR_OK;
}

void CQZAudioPlayer_new::ResetPlayer()
{
    m_bSetup = false;
    m_ulLastSyncTime = m_ulSeekBase = m_ulRendererTimeAtResume = 0;
    m_ulCurrentTime = 0;
    m_clock.ForgetLastTick();
    StopFakeTimeline();
}

void CQZAudioPlayer_new::Close()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    // Runs while the scheduler is still held, since removing the callbacks needs it.
    ResetPlayer();
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pRenderer);
    QZReleaseAndNull(m_pScheduler);
    if (m_pCountCB) {
        // Should anything else still hold the callback, its Func now does nothing instead of
        // reaching into a destroyed player.
        m_pCountCB->Deactivate();
        QZReleaseAndNull(m_pCountCB);
    }
    m_clock.ReleaseClockSources();
}

IQZVolume* CQZAudioPlayer_new::GetDeviceVolume()
{
    return m_pRenderer ? m_pRenderer->GetDeviceVolume() : nullptr;
}

QZRESULT CQZAudioPlayer_new::CreateAudioStream(QZAudioStream*& pStream)
{
    pStream = nullptr;
    return QZR_OK;
}

QZRESULT CQZAudioPlayer_new::AddPostMixHook(IQZAudioHook*, bool, bool)
{
    // No hook is kept; the result depends only on whether the player is set up.
    return m_bSetup ? QZR_FAIL : QZR_OK;
}

QZRESULT CQZAudioPlayer_new::RemovePostMixHook(IQZAudioHook*)
{
    return m_bSetup ? QZR_FAIL : QZR_OK;
}

QZRESULT CQZAudioPlayer_new::OnVolumeChange(uint16_t uVolume)
{
    // Only recorded, not passed on to the renderer.
    m_uVolume = uVolume;
    return QZR_OK;
}

QZRESULT CQZAudioPlayer_new::OnMuteChange(bool bMute)
{
    m_bMute = bMute;
    return QZR_OK;
}

void CQZAudioPlayer_new::SetError(QZRESULT result)
{
    IQZErrorMessages* messages = nullptr;
    if (result == QZR_OK || !m_pContext ||
        QZ_FAILED(m_pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&messages))) || !messages)
        return;
    messages->Report(3, result, 0, nullptr, nullptr);
    messages->Release();
}

QZRESULT CQZAudioPlayer_new::Func()
{
    // This callback has been used up, so its handle no longer names anything that could be
    // removed.
    m_ulFakeHandle = 0;
    m_clock.AdvanceFakeTime();
    const QZRESULT r = OnTimeSync(m_clock.FakeTime());
    // Checked after the sync, because the response may have paused or stopped the player
    // meanwhile. The fake timeline steps by a whole granularity, 50000 microseconds, not by half.
    if (m_bSetup && m_state == E_PLAYER_PLAYING && m_ulFakeHandle == 0 && m_pScheduler) {
        AddMicroseconds(m_fakeDue, m_ulGranularity * 1000);
        m_ulFakeHandle = m_pScheduler->AbsoluteEnter(this, m_fakeDue);
    }
    return r;
}

QZRESULT CQZAudioPlayer_new::QueryVelocityCaps(IQZPlaybackVelocityCaps*& pCaps)
{
    pCaps = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT CQZAudioPlayer_new::SetVelocity(int32_t lVelocity, bool bKeyFrameMode, bool)
{
    return m_clock.SetVelocity(lVelocity, bKeyFrameMode, m_ulCurrentTime);
}

QZVelocityClock::CurrentTime CQZAudioPlayer_new::CurrentTimeGetter()
{
    // Calling the getter also refreshes the player's stored times, and it is valid only as long as
    // the player lives.
    return [this] { return GetCurrentPlayBackTime(); };
}

// The player never has audio of its own: a source becomes active at once when none is.
QZRESULT CQZAudioPlayer_new::RegisterClockSource(IQZClockSource* pSource)
{
    return m_clock.RegisterClockSource(pSource, false, m_state == E_PLAYER_PLAYING, CurrentTimeGetter());
}

QZRESULT CQZAudioPlayer_new::UnregisterClockSource(IQZClockSource* pSource)
{
    return m_clock.UnregisterClockSource(pSource, false, m_state == E_PLAYER_PLAYING, CurrentTimeGetter());
}
