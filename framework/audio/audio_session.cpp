// The session's life: creation, preferences, players, pushdown, the check cycle and the
// device-less tick; the device-hook entry points (without effect) and the resampler factory.
#include "framework/audio/audio_session.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/cd_quality_resampler.h"
#include "framework/audio/qz_volume.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_ticks.h"

namespace {

constexpr uint32_t kAudioSessionLogCategory = 0x41444556;  // 'ADEV'

// Returns null when memory runs out, because of nothrow; CreateAudioPlayer then reports
// QZR_OUTOFMEMORY. No reference is taken here: the creator adds the first one.
CQZAudioPlayer* NewSessionAudioPlayer(CQZAudioSession* pSession)
{
    return new (std::nothrow) QZAudioPlayer(pSession);
}

QZAudioPlayerFactory& AudioPlayerFactory()
{
    // Built on first use, so a factory may be set even from another file's static initialisation.
    static QZAudioPlayerFactory factory = NewSessionAudioPlayer;
    return factory;
}

} // namespace

void QZSetAudioPlayerFactory(QZAudioPlayerFactory factory)
{
    AudioPlayerFactory() = factory ? std::move(factory) : NewSessionAudioPlayer;
}

CQZAudioSession::CQZAudioSession() = default;

CQZAudioSession::~CQZAudioSession()
{
    // Close has normally emptied most of these. It does not release m_pReplacement, and
    // ResetSession may have put that same device into m_pDevice with a reference of its own, so
    // both are let go here. m_pCoreMutex is borrowed and stays out of the list.
    ClearPending();
    QZReleaseAndNull(m_pBlockBuffer);
    QZReleaseAndNull(m_pPlayerBuffer);
    QZReleaseAndNull(m_pOpaqueData);
    QZReleaseAndNull(m_pReplacement);
    QZReleaseAndNull(m_pDevice);
    QZReleaseAndNull(m_pVolume);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pPreferences);
    ReleaseHooks();
    QZReleaseAndNull(m_pMultiPlayPause);
    QZReleaseAndNull(m_pLock);
    QZReleaseAndNull(m_pContext);
}

QZRESULT CQZAudioSession::QueryInterface(const GUID& iid, void** out)
{
    // IUnknown is inherited along many paths; the first entry fixes it to the
    // IQZAudioDeviceResponse base, the same one AsUnknown uses, so identity comparisons hold.
    // IQZCallback is not offered here: ScheduleCheck passes the session to the scheduler directly.
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZAudioDeviceResponse),
        QZ_QI_ENTRY(IQZAudioDeviceResponse),
        QZ_QI_ENTRY(IQZVolumeAdviseSink),
        QZ_QI_ENTRY(IQZAudioDeviceManager),
        QZ_QI_ENTRY(IQZAudioHookManager),
        QZ_QI_ENTRY(IQZAudioDeviceResponse2),
        QZ_QI_ENTRY(IQZAudioDeviceHookManager),
        QZ_QI_ENTRY(IQZAudioDeviceManager2),
        QZ_QI_ENTRY(IQZAudioResamplerManager),
        QZ_QI_ENTRY(IQZAudioPushdown),
        QZ_QI_ENTRY(IQZAudioPushdown2),
        QZ_QI_ENTRY(IQZInterruptSafe),
    };
    return QIFind(entries, iid, out);
}

uint32_t CQZAudioSession::AddRef()
{
    return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1);
}

uint32_t CQZAudioSession::Release()
{
    const int32_t remaining = m_lRefCount.fetch_sub(1) - 1;
    if (remaining == 0) {
        // Closing hands out and takes back references of its own.
        m_lRefCount.store(1);
        Close();
        delete this;
    }
    return static_cast<uint32_t>(remaining);
}

void CQZAudioSession::LockSession()
{
    // The lock is null before Init, after Close and when the mutex could not be created; the
    // session then runs without locking.
    if (m_pLock)
        m_pLock->Lock();
}

void CQZAudioSession::UnlockSession()
{
    if (m_pLock)
        m_pLock->Unlock();
}

QZRESULT CQZAudioSession::Init(IUnknown* pContext)
{
    if (!pContext)
        return QZR_INVALID_PARAMETER;
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    m_pContext->AddRef();
    // Lets a session that was closed be opened again.
    m_bClosed = false;

    QZReleaseAndNull(m_pLock);
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZMutex, reinterpret_cast<void**>(&m_pLock), pContext)))
        m_pLock = nullptr;
    QZReleaseAndNull(m_pPreferences);
    if (QZ_FAILED(pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPreferences))))
        m_pPreferences = nullptr;
    QZReleaseAndNull(m_pScheduler);
    // The scheduler is the one service Init insists on; without it there is no check cycle.
    // Missing preferences or a missing mutex are tolerated, and the defaults then stand.
    if (QZ_FAILED(pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler))) || !m_pScheduler) {
        m_pScheduler = nullptr;
        return QZR_INVALID_PARAMETER;
    }
    m_players.clear();

    if (m_pPreferences) {
        ReadPrefUINT32(m_pPreferences, "TargetAudioPushdown", m_ulTargetPushdown);
        ReadPrefUINT32(m_pPreferences, "MinimumAudioPushdown", m_ulMinimumPushdown);
        ReadPrefUINT32(m_pPreferences, "MinimumAudioStartupPushdown", m_ulStartupPushdown);
        ReadPrefUINT32(m_pPreferences, "MaxBlocksToPlayPerGranule", m_ulBlocksPerGranule);
        ReadPrefUINT32(m_pPreferences, "CheckAudioPct", m_ulCheckPercent);
    }
    // Keeps minimum <= startup <= target whatever the preferences say. The order matters, since
    // the target is compared with the startup value already raised: a minimum of 1200 with the
    // defaults 150 and 1000 gives 1200 for all three.
    m_ulStartupPushdown = std::max(m_ulStartupPushdown, m_ulMinimumPushdown);
    m_ulTargetPushdown = std::max(m_ulTargetPushdown, m_ulStartupPushdown);
    // With 0, CheckToPlayMoreAudio would ask PlayAudio for no blocks at all while a device is
    // open.
    if (m_ulBlocksPerGranule == 0)
        m_ulBlocksPerGranule = 1;
    QZLog2(kAudioSessionLogCategory, "Setting callback granulatiry percentage to %d", m_ulCheckPercent);

    bool bOpenOnPlayback = true;
    if (m_pPreferences)
        ReadPrefBOOL(m_pPreferences, "OpenAudioDeviceOnPlayback", bOpenOnPlayback);
    // The starting volume comes from the device when it is opened now, otherwise from the
    // preferences. If no volume was saved, it becomes 100 unless UseDirectSound is set to false.
    if (!bOpenOnPlayback) {
        CreateAudioDevice();
        if (!m_bMute) {
            // A device that could not be made is tried once more; one without volume control
            // is let go until playback opens one.
            if (!m_pDevice)
                CreateAudioDevice();
            if (m_pDevice && !m_bDeviceSupportsVolume)
                ReleaseAudioDevice();
        }
        if (m_pDevice)
            m_uVolume = m_pDevice->GetVolume();
    } else if (m_pPreferences) {
        if (QZ_FAILED(ReadPrefUINT16(m_pPreferences, "Volume", m_uVolume))) {
            bool bDirectSound = true;
            ReadPrefBOOL(m_pPreferences, "UseDirectSound", bDirectSound);
            if (bDirectSound)
                m_uVolume = 100;
        }
    }

    QZReleaseAndNull(m_pVolume);
    if (QZ_FAILED(CQZVolume::Make(m_pVolume)))
        return QZR_OUTOFMEMORY;
    // Set before the session registers as a sink, so this first level is not reported back to
    // OnVolumeChange.
    m_pVolume->SetVolume(m_uVolume);
    m_pVolume->AddAdviseSink(this);
    return QZR_OK;
}

void CQZAudioSession::SetCoreMutex(IQZMutex* pMutex)
{
    m_pCoreMutex = pMutex;
}

void CQZAudioSession::Close()
{
    // The last Release calls Close again after an explicit one. The flag is set before anything
    // else happens, so a nested call returns at once too.
    if (m_bClosed)
        return;
    m_bClosed = true;
    LockSession();
    // The list is taken out under the lock and the players are closed outside it. A player that
    // calls CloseAudioPlayer meanwhile finds an empty list, so it is not released twice.
    std::vector<CQZAudioPlayer*> players;
    players.swap(m_players);
    UnlockSession();
    // Players still open are closed as CloseAudioPlayer would.
    for (CQZAudioPlayer* player : players) {
        // Close comes first, so that a player someone else still references no longer calls the
        // session; Release then gives back the list's reference.
        player->Close();
        player->Release();
    }
    ClearPending();
    ResetSession();
    // ResetSession skips its own cancel when it finds the session playing. This must come before
    // the scheduler is released, as the entry can only be removed through it.
    CancelCallback();
    if (m_pVolume) {
        // GetDeviceVolume hands out references, so the volume object may outlive the session and
        // must not keep it as a sink.
        m_pVolume->RemoveAdviseSink(this);
        QZReleaseAndNull(m_pVolume);
    }
    QZReleaseAndNull(m_pScheduler);
    if (m_pPreferences) {
        IQZBuffer* pText = nullptr;
        // The volume is saved as decimal text for the next Init to read. 16 bytes hold any
        // uint16_t, at most five digits and the terminator. The buffer is made through the
        // context, which is therefore released later.
        if (QZ_SUCCEEDED(CreateSizedBufferCCF(pText, m_pContext, 16, true, 0)) && pText) {
            std::snprintf(reinterpret_cast<char*>(pText->GetBuffer()), 16, "%d", static_cast<int>(m_uVolume));
            m_pPreferences->WritePref("Volume", pText);
            pText->Release();
        }
        QZReleaseAndNull(m_pPreferences);
    }
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pLock);
    ReleaseHooks();
    QZReleaseAndNull(m_pMultiPlayPause);
}

QZRESULT CQZAudioSession::CreateAudioPlayer(CQZAudioPlayer*& pAudioPlayer)
{
    LockSession();
    pAudioPlayer = nullptr;
    // This result stands when the factory is empty or answers null.
    QZRESULT r = QZR_OUTOFMEMORY;
    const QZAudioPlayerFactory& factory = AudioPlayerFactory();
    if (CQZAudioPlayer* player = factory ? factory(this) : nullptr) {
        // This reference becomes the list's. If InitializeStructures fails, it is the one given
        // back below, and the caller gets null.
        player->AddRef();
        r = player->InitializeStructures();
        if (QZ_SUCCEEDED(r)) {
            // A second reference, for the caller, who must release it separately from
            // CloseAudioPlayer.
            player->AddRef();
            m_players.push_back(player);
            pAudioPlayer = player;
        } else {
            player->Release();
        }
    }
    UnlockSession();
    return r;
}

// Gives back only the list's reference; the one CreateAudioPlayer handed to the caller stays
// theirs. A player not in the list is ignored and still answers QZR_OK.
QZRESULT CQZAudioSession::CloseAudioPlayer(CQZAudioPlayer* pAudioPlayer)
{
    LockSession();
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (*it == pAudioPlayer) {
            m_players.erase(it);
            // m_pPausedBy holds no reference, so it must not outlast the player.
            if (m_pPausedBy == pAudioPlayer)
                m_pPausedBy = nullptr;
            pAudioPlayer->Close();
            pAudioPlayer->Release();
            // The erase has invalidated the iterator, so the loop must not go on.
            break;
        }
    }
    UnlockSession();
    return QZR_OK;
}

// Once the session is set up the request is ignored and the granule in force comes back, so
// callers must use the returned value. ResetSession opens it to change again.
uint32_t CQZAudioSession::SetGranularity(uint32_t ulGranularity)
{
    if (!m_bSetup) {
        m_ulGranularity = ulGranularity;
        m_dBlockDuration = ulGranularity;
        RecomputePushdownBlocks();
    }
    return m_ulGranularity;
}

void CQZAudioSession::RecomputePushdownBlocks()
{
    // No granule has been set yet, and the divisions below need a duration above 0. SetGranularity
    // calls again when there is one.
    if (m_ulGranularity == 0 || m_dBlockDuration <= 0)
        return;
    // Rounded up, so the blocks cover at least the time asked for. With 100 ms blocks and the
    // defaults 1000, 150 and 100 ms this gives 10, 2 and 1 blocks.
    m_ulBlocksToGrowTo = static_cast<uint32_t>(std::ceil(m_ulTargetPushdown / m_dBlockDuration));
    m_ulBlocksAtStart = static_cast<uint32_t>(std::ceil(m_ulStartupPushdown / m_dBlockDuration));
    m_ulBlocksAtMinimum = static_cast<uint32_t>(std::ceil(m_ulMinimumPushdown / m_dBlockDuration));
    bool bRestore = false;
    if (m_pPreferences)
        ReadPrefBOOL(m_pPreferences, "RestoreMinimumPushdown", bRestore);
    // Raises minimum and start to the full target: 10, 10 and 10 in the example above.
    if (bRestore) {
        m_ulBlocksAtMinimum = m_ulBlocksToGrowTo;
        m_ulBlocksAtStart = m_ulBlocksToGrowTo;
    }
    // Reports the time after rounding to blocks: a startup of 150 ms shows as 200 with 100 ms
    // blocks.
    const auto ms = [this](uint32_t blocks) { return static_cast<unsigned long>(blocks * m_dBlockDuration); };
    QZLog2(kAudioSessionLogCategory, "Audio pushdown values Report:");
    QZLog2(kAudioSessionLogCategory, "          Granularity: %lu", static_cast<unsigned long>(m_ulGranularity));
    QZLog2(kAudioSessionLogCategory, "Blocks at the minimum: %lu", static_cast<unsigned long>(m_ulBlocksAtMinimum));
    QZLog2(kAudioSessionLogCategory, "      Blocks at start: %lu", static_cast<unsigned long>(m_ulBlocksAtStart));
    QZLog2(kAudioSessionLogCategory, "    Blocks to grow to: %lu", static_cast<unsigned long>(m_ulBlocksToGrowTo));
    QZLog2(kAudioSessionLogCategory, "MS of data at minimum: %lu", ms(m_ulBlocksAtMinimum));
    QZLog2(kAudioSessionLogCategory, "  MS of data at start: %lu", ms(m_ulBlocksAtStart));
    QZLog2(kAudioSessionLogCategory, "MS of data to grow to: %lu", ms(m_ulBlocksToGrowTo));
}

QZRESULT CQZAudioSession::SetAudioPushdown(uint32_t ulAudioPushdown)
{
    // Changes the target only, with a floor of 100 ms; startup and minimum keep their values.
    // Before a granule is known the value just waits for SetGranularity.
    m_ulTargetPushdown = std::max<uint32_t>(ulAudioPushdown, 100);
    RecomputePushdownBlocks();
    return QZR_OK;
}

QZRESULT CQZAudioSession::GetAudioPushdown(uint32_t& ulAudioPushdown)
{
    ulAudioPushdown = m_ulTargetPushdown;
    return QZR_OK;
}

QZRESULT CQZAudioSession::GetFormat(QZAudioFormat& format)
{
    format = m_sessionFormat;
    return QZR_OK;
}

double CQZAudioSession::ConvertMsToBytes(uint32_t ulMs)
{
    // Counts in the device format, not the session format: 20 ms of 44100 Hz 16-bit stereo is 3528
    // bytes. The result may have a fraction (30 ms of 11025 Hz 8-bit mono is 330.75) and is 0
    // while the device format is still empty.
    return ulMs / 1000.0 * m_deviceFormat.ulSamplesPerSec * m_deviceFormat.uChannels *
           (m_deviceFormat.uBitsPerSample / 8);
}

void CQZAudioSession::ScheduleCheck(uint32_t ulMs)
{
    // Handle 0 means nothing is scheduled, so at most one callback is pending and a second request
    // is dropped.
    if (m_pScheduler && m_ulCallbackHandle == 0)
        m_ulCallbackHandle = m_pScheduler->RelativeEnter(this, ulMs);
}

void CQZAudioSession::CancelCallback()
{
    if (m_ulCallbackHandle && m_pScheduler)
        m_pScheduler->Remove(m_ulCallbackHandle);
    m_ulCallbackHandle = 0;
}

QZRESULT CQZAudioSession::Func()
{
    // The entry has fired, so its handle is spent. If it were kept, ScheduleCheck would take it
    // for a pending callback and the cycle would stop.
    m_ulCallbackHandle = 0;
    if (m_bTimerMode) {
        DeviceLessTick();
        return QZR_OK;
    }
    const QZRESULT r = CheckToPlayMoreAudio();
    if (r != QZR_OK)
        SetError(r);
    return r;
}

QZRESULT CQZAudioSession::CheckToPlayMoreAudio()
{
    QZRESULT r = QZR_OK;
    if (m_pCurrentDevice) {
        const uint32_t remaining = GetBlocksRemainingToPlay();
        // The test also keeps the unsigned subtraction from wrapping. With a target of 10 and at
        // most 3 blocks per granule, 8 remaining asks for 2 blocks and 2 remaining asks for 3, so
        // the device fills up over several checks.
        if (remaining < m_ulBlocksToGrowTo)
            r = PlayAudio(static_cast<uint16_t>(std::min(m_ulBlocksToGrowTo - remaining, m_ulBlocksPerGranule)));
    } else {
        r = PlayAudio(1);
    }
    // PlayAudio may have changed these flags or scheduled a callback itself, so they are looked at
    // after it.
    if (m_ulCallbackHandle == 0 && m_bHasAudio && !m_bWritingDisabled) {
        m_bTimerMode = false;
        // A share of the granule, so the next check comes before one block has played out: 100 ms
        // at 60 percent gives 60 ms.
        ScheduleCheck(m_ulGranularity * m_ulCheckPercent / 100);
    }
    return r;
}

void CQZAudioSession::DeviceLessTick()
{
    OnTimeSync(m_ulDeviceLessTime);
    // Tested after OnTimeSync, so a reset during that call, which clears m_bSetup, ends the
    // ticking.
    if (m_bSetup && m_ulCallbackHandle == 0)
        ScheduleCheck(m_ulGranularity);
    const uint32_t now = GetTickCount();
    // Advances by the time measured, not by the granule, so late callbacks do not slow the clock:
    // 200 ms becomes 310 when 110 ms have passed. The unsigned difference stays right when the
    // tick counter wraps.
    m_ulDeviceLessTime += now - m_ulLastTick;
    m_ulLastTick = now;
}

QZRESULT CQZAudioSession::ResetSession()
{
    // A playing session is left untouched, and the caller still gets QZR_OK.
    if (IsPlaying())
        return QZR_OK;
    m_bSetup = false;
    m_bWritingDisabled = false;
    // An installed replacement device survives the reset; one that is still waiting takes the
    // freed place below, with a second reference besides m_pReplacement's.
    if (!(m_bReplaced && m_bReplacementInstalled))
        ReleaseAudioDevice();
    if (m_bReplaced && !m_bReplacementInstalled && !m_pDevice && m_pReplacement) {
        m_pDevice = m_pReplacement;
        m_pDevice->AddRef();
        m_bReplacementInstalled = true;
    }
    // Cleared without a release. Until it is set again, CheckToPlayMoreAudio takes its branch
    // without a device.
    m_pCurrentDevice = nullptr;
    QZReleaseAndNull(m_pBlockBuffer);
    QZReleaseAndNull(m_pPlayerBuffer);
    m_ulDeviceLessTime = 0;
    m_ulTimeOffset = 0;
    m_ulLastPlaybackTime = 0;
    m_ulBytesPerBlock = 0;
    m_bHasAudio = false;
    m_bPaused = true;
    m_bRewound = false;
    m_bTimeSyncSeen = false;
    CancelCallback();
    m_bFirstCall = true;
    m_dMixedUpTo = 0;
    ClearPending();
    m_sessionFormat = QZAudioFormat{2, 16, 16000, 64000};
    m_ulBlocksWritten = 0;
    m_dBytesWritten = 0;
    m_dBytesPlayed = 0;
    m_bOpaqueMode = false;
    m_opaqueType.clear();
    QZReleaseAndNull(m_pOpaqueData);
    m_bResumePending = false;
    m_pPausedBy = nullptr;
    QZReleaseAndNull(m_pMultiPlayPause);
    return QZR_OK;
}

void CQZAudioSession::ClearPending()
{
    // QZAudioData is a plain record that does not release its buffer, so clearing the vector alone
    // would leak the references.
    for (QZAudioData& data : m_pending)
        QZReleaseAndNull(data.pData);
    m_pending.clear();
}

QZRESULT CQZAudioSession::ProcessAudioHook(PROCESS_ACTION, IQZAudioHook*)
{
    return QZR_OK;
}

QZRESULT CQZAudioSession::ProcessAudioDevice(PROCESS_ACTION, IQZAudioDevice*)
{
    return QZR_OK;
}

QZRESULT CQZAudioSession::AddAudioDeviceHook(IQZAudioHook*, _AudioDeviceHookType)
{
    return QZR_OK;
}

QZRESULT CQZAudioSession::RemoveAudioDeviceHook(IQZAudioHook*)
{
    return QZR_OK;
}

QZRESULT CQZAudioSession::ProcessAudioDeviceHooks(IQZBuffer*&, bool& bChanged)
{
    // Tells the caller that the buffer was left as it is.
    bChanged = false;
    return QZR_OK;
}

QZRESULT CQZAudioSession::CreateResampler(QZAudioFormat inFormat, QZAudioFormat& outFormat,
                                          IQZAudioResampler*& pResampler)
{
    pResampler = nullptr;
    auto* resampler = new (std::nothrow) QZCDQualityResampler;
    if (!resampler)
        return QZR_FAIL;
    // Holds the object through Init and QueryInterface. After the Release below, the reference
    // from QueryInterface keeps it for the caller; if either call failed, that Release drops the
    // only reference taken here.
    resampler->AddRef();
    QZRESULT r = QZR_FAIL;
    if (QZ_SUCCEEDED(resampler->Init(inFormat, outFormat)))
        r = resampler->QueryInterface(IID_IQZAudioResampler, reinterpret_cast<void**>(&pResampler));
    resampler->Release();
    // Every failure reaches the caller as QZR_FAIL, whatever the resampler answered.
    return QZ_SUCCEEDED(r) ? QZR_OK : QZR_FAIL;
}
