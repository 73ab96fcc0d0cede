// The audio player's life, format derivation and device set-up, its streams (made, managed in
// groups, cross-faded), post-mix hooks, volume, and the pause/resume/seek/stop controls.
#include "framework/audio/audio_player.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "framework/audio/audio_session.h"
#include "framework/audio/held_interfaces.h"
#include "framework/audio/qz_volume.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"

namespace {

// Keeps a list of reference-counted streams and moves them together with the session that plays
// them. Setup derives a wanted format from the streams, sets the session up and hands the
// resulting device format back to them; Resume needs this done first. Resume, Pause, Seek and Stop
// act on the streams and then on the session, or, without usable audio, on a timeline run by the
// clock. Loops that call into streams mostly walk a snapshot with its own references, so that the
// list may change meanwhile. Stop and Close let go of the streams.
constexpr uint32_t kAudioPlayerLogCategory = 0x41444556;  // 'ADEV'

void LogPlayer(const char* pszFormat, const void* pPlayer)
{
    QZLog_Set_FileAndLine("qzaudply", __LINE__);
    QZLog2(kAudioPlayerLogCategory, pszFormat, pPlayer);
}

} // namespace

QZAudioPlayer::QZAudioPlayer(CQZAudioSession* pSession) : m_pSession(pSession)
{
    if (m_pSession)
        m_pSession->AddRef();
}

QZAudioPlayer::~QZAudioPlayer()
{
    Close();
}

QZRESULT QZAudioPlayer::QueryInterface(const GUID& iid, void** out)
{
    // IUnknown is reached through IQZAudioPlayer because the class has several interface bases and
    // a direct cast would be ambiguous.
    QZInterfaceEntry entries[] = {
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<IQZAudioPlayer*>(this))},
        QZ_QI_ENTRY(IQZAudioPlayer),
        QZ_QI_ENTRY(IQZVolumeAdviseSink),
        QZ_QI_ENTRY(IQZPlaybackVelocity),
        QZ_QI_ENTRY(IQZClockSourceManager),
        QZ_QI_ENTRY(IQZInterruptSafe),
        QZ_QI_ENTRY(IQZAudioCrossFade),
        QZ_QI_ENTRY(IQZAudioStreamMaker),
        QZ_QI_ENTRY(IQZAudioPlayer2),
    };
    const QZRESULT r = QIFind(entries, iid, out);
    if (QZ_SUCCEEDED(r) || !m_pSession)
        return r;
    // What the player lacks is asked of the session, so the returned pointer may belong to another
    // object than the player.
    return m_pSession->QueryInterface(iid, out);
}

QZRESULT QZAudioPlayer::InitializeStructures()
{
    const QZRESULT made = m_volume.Make(this);
    if (QZ_FAILED(made))
        return made;
    m_volume.Volume()->SetVolume(100);
    // Hooks are refused until this flag is set, so a player whose volume could not be made takes
    // none.
    m_bStructures = true;
    return QZR_OK;
}

QZRESULT QZAudioPlayer::Init(IUnknown* pContext)
{
    if (!pContext)
        return QZR_INVALID_PARAMETER;
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    m_pContext->AddRef();
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pPreferences);
    pContext->QueryInterface(IID_IQZScheduler, reinterpret_cast<void**>(&m_pScheduler));
    pContext->QueryInterface(IID_IQZAudioPlayerResponse, reinterpret_cast<void**>(&m_pResponse));
    pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPreferences));
    // Preferences are optional; the scheduler and the response are not. After a failure the
    // pointers already taken stay held until the next Init or Close.
    if (!m_pScheduler || !m_pResponse)
        return QZR_INVALID_PARAMETER;
    return QZR_OK;
}

void QZAudioPlayer::Close()
{
    // The reset comes first because it stops the clock and lets go of the streams, and does so
    // while the clock sources, the context and the session are still held.
    ResetPlayer();
    for (QZPostMixHookRecord& record : m_hooks)
        record.pHook->Release();
    m_hooks.clear();
    QZLetGoAll(m_infoResponses);
    m_volume.Drop();
    m_clock.ReleaseClockSources();
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pPreferences);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pSession);
}

QZRESULT QZAudioPlayer::ReadAudioPrefs()
{
    if (!m_pContext)
        return QZR_INVALID_PARAMETER;
    IQZPreferences* prefs = nullptr;
    m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&prefs));
    if (!prefs)
        return QZR_OK;
    QZReleaseAndNull(m_pPreferences);
    m_pPreferences = prefs;
    uint32_t ulRate = 0;
    // Only 11025 means anything here: any other rate that can be read clears the flag, and a rate
    // that cannot be read leaves it as it was.
    if (QZ_SUCCEEDED(ReadPrefUINT32(m_pPreferences, "SamplingRate", ulRate)))
        m_bForce11025 = ulRate == 11025;
    ReadPrefUINT16(m_pPreferences, "BitsPerSample", m_uBitsPreference);
    ReadPrefUINT16(m_pPreferences, "Quality", m_uQuality);
    return QZR_OK;
}

// Merges the formats of the streams that know theirs into m_format, with the most channels and the
// most bits found. For streams of 8000 and 44100 Hz, a quality of 2 asks for 8000 and a quality of
// 3 for 44100. A stream without a format is passed over.
void QZAudioPlayer::DeriveFormat()
{
    uint32_t ulLowest = 44100;
    uint32_t ulHighest = 8000;
    uint16_t uChannels = 1;
    uint16_t uBits = 0;
    uint16_t uBlock = 0;
    bool bFirst = true;
    for (QZAudioStream* stream : m_streams) {
        QZAudioFormat f{};
        if (QZ_FAILED(stream->GetFormat(f)))
            continue;
        // The block size is kept in 16 bits: a larger one is stored modulo 65536.
        if (bFirst) {
            uChannels = f.uChannels;
            uBits = f.uBitsPerSample;
            uBlock = static_cast<uint16_t>(f.ulMaxBlockSize);
            ulLowest = ulHighest = f.ulSamplesPerSec;
            bFirst = false;
            continue;
        }
        uChannels = std::max(uChannels, f.uChannels);
        uBits = std::max(uBits, f.uBitsPerSample);
        if (f.ulMaxBlockSize > uBlock)
            uBlock = static_cast<uint16_t>(f.ulMaxBlockSize);
        ulHighest = std::max(ulHighest, f.ulSamplesPerSec);
        ulLowest = std::min(ulLowest, f.ulSamplesPerSec);
    }
    m_format.uChannels = std::max<uint16_t>(uChannels, 2);
    m_format.uBitsPerSample = uBits;
    m_format.ulSamplesPerSec = m_uQuality < 3 ? ulLowest : ulHighest;
    m_format.ulMaxBlockSize = uBlock;
}

QZRESULT QZAudioPlayer::Setup(uint32_t& ulGranularity)
{
    // Later calls only report the granularity; code that wants the work done again clears m_bSetup
    // first, as AudioFormatNowKnown does.
    if (m_bSetup) {
        ulGranularity = m_ulGranularity;
        return QZR_OK;
    }
    m_ulGranularity = 50;
    // Without audio or a session the player still counts as set up, and the clock's timeline
    // stands in for the device.
    if (!m_bHasAudio || !m_pSession) {
        m_bSetup = true;
        ulGranularity = m_ulGranularity;
        return QZR_OK;
    }
    // The session may answer with another value than the 50 asked for, and its answer is what the
    // streams get.
    m_ulGranularity = m_pSession->SetGranularity(50);
    ulGranularity = m_ulGranularity;
    const QZRESULT rPrefs = ReadAudioPrefs();
    if (QZ_SUCCEEDED(rPrefs) && !m_streams.empty())
        DeriveFormat();
    // The forced rate overrides the derived one, so it has to come after DeriveFormat.
    if (m_bForce11025)
        m_format.ulSamplesPerSec = 11025;
    QZRESULT r = rPrefs;
    if (QZ_SUCCEEDED(r))
        r = m_pSession->Setup(m_bHasAudio);
    if (QZ_SUCCEEDED(r)) {
        // The session is set up first because SetupStreams reads the device format from it.
        SetupStreams(false);
        std::vector<QZAudioStream*> snapshot = StreamSnapshot();
        for (IQZAudioStreamInfoResponse* response : m_infoResponses) {
            for (QZAudioStream* stream : snapshot) {
                QZAudioFormat f{};
                if (QZ_SUCCEEDED(stream->GetAudioFormat(&f)))
                    response->OnStream(stream);
            }
        }
        ReleaseSnapshot(snapshot);
        // Hooks added before the set-up have had no format yet; they get the device's now that the
        // session can tell it.
        if (!m_hooks.empty()) {
            m_pSession->GetFormat(m_deviceFormat);
            for (const QZPostMixHookRecord& record : m_hooks)
                InitHookNow(record.pHook);
        }
        m_bSetup = true;
        // Only a stopped player changes state, so a set-up repeated while playing leaves it
        // playing.
        if (m_state == E_PLAYER_STOPPED)
            m_state = E_PLAYER_SETUP;
        return QZR_OK;
    }
    // The session could not be set up. If the presentation is nothing but audio, the caller gets
    // the error; otherwise the player reports success and goes on without sound.
    if (IsAudioOnlyTrue())
        return r;
    m_bSetup = true;
    m_bHasAudio = false;
    return QZR_OK;
}

QZRESULT QZAudioPlayer::SetupStreams(bool bReconfigure)
{
    if (m_pSession)
        m_pSession->GetFormat(m_deviceFormat);
    const uint32_t ulProduct = m_deviceFormat.ulSamplesPerSec * m_deviceFormat.uChannels *
                               (m_deviceFormat.uBitsPerSample == 8 ? 1u : 2u);
    // 44100 Hz, stereo, 16 bits make 176400 bytes a second, so 8820 for 50 ms. 11025 Hz, mono, 8
    // bits give 551.25, cut to 551 and then raised to 552: the size is kept even so that it does
    // not end inside a 16-bit sample.
    m_ulBytesPerGranule = static_cast<uint32_t>(ulProduct / 1000.0 * m_ulGranularity);
    if (m_ulBytesPerGranule & 1)
        ++m_ulBytesPerGranule;
    std::vector<QZAudioStream*> snapshot = StreamSnapshot();
    for (QZAudioStream* stream : snapshot)
        stream->Setup(m_deviceFormat, m_ulGranularity, bReconfigure);
    ReleaseSnapshot(snapshot);
    return QZR_OK;
}

QZRESULT QZAudioPlayer::GetFormat(QZAudioFormat& format)
{
    format = m_format;
    return QZR_OK;
}

// Each stream in the copy carries an extra reference, so it outlives its removal from m_streams
// during a loop. Every snapshot has to go back through ReleaseSnapshot, or its streams leak.
std::vector<QZAudioStream*> QZAudioPlayer::StreamSnapshot() const
{
    std::vector<QZAudioStream*> snapshot = m_streams;
    for (QZAudioStream* stream : snapshot)
        stream->AddRef();
    return snapshot;
}

void QZAudioPlayer::ReleaseSnapshot(std::vector<QZAudioStream*>& snapshot)
{
    for (QZAudioStream* stream : snapshot)
        stream->Release();
    snapshot.clear();
}

// Compares addresses only and does not touch the object behind pStream, so null or another
// player's stream just gives null.
QZAudioStream* QZAudioPlayer::FindStream(const CQZAudioStream* pStream) const
{
    for (QZAudioStream* stream : m_streams) {
        if (static_cast<const CQZAudioStream*>(stream) == pStream)
            return stream;
    }
    return nullptr;
}

void QZAudioPlayer::RemoveStream(QZAudioStream* pStream)
{
    const auto it = std::find(m_streams.begin(), m_streams.end(), pStream);
    // Null and streams already removed end here, which lets callers pass on the result of
    // FindStream unchecked.
    if (it == m_streams.end())
        return;
    m_streams.erase(it);
    if (m_pMappingStream == pStream)
        m_pMappingStream = nullptr;
    // Gives up the list's reference, which may be the last one, so pStream is not used after it.
    pStream->Release();
}

QZRESULT QZAudioPlayer::CreateAudioStream(IQZAudioStream*& pStream)
{
    QZAudioStream* made = nullptr;
    const QZRESULT res = CreateAudioStream(made);
    pStream = made;
    return res;
}

QZRESULT QZAudioPlayer::CreateAudioStream(QZAudioStream*& pStream)
{
    pStream = new (std::nothrow) QZAudioStream(this, static_cast<IQZAudioPlayer*>(this), m_pContext);
    if (!pStream)
        return QZR_OUTOFMEMORY;
    // One reference for the list, one for the caller.
    pStream->AddRef();
    pStream->AddRef();
    m_streams.push_back(pStream);
    pStream->SetLive(m_bLive);
    // The player was set up without audio, so there is no device format to hand out. The stream is
    // marked as awaiting its format, and AudioFormatNowKnown repeats the set-up once that is
    // known.
    if (m_bSetup && !m_bHasAudio) {
        pStream->SetFormatAwaited(true);
        return QZR_OK;
    }
    m_bHasAudio = true;
    m_clock.RequeueActiveClock();
    if (m_pSession)
        m_pSession->CheckIfLastNMilliSecsToBeStored();
    // Setup has already run and will not visit this stream, so it gets the device format here.
    if (m_bSetup)
        pStream->Setup(m_deviceFormat, m_ulGranularity, false);
    return QZR_OK;
}

CQZAudioStream* QZAudioPlayer::GetCQZAudioStream(uint16_t uIndex)
{
    if (uIndex >= m_streams.size())
        return nullptr;
    m_streams[uIndex]->AddRef();
    return m_streams[uIndex];
}

IQZAudioStream* QZAudioPlayer::GetAudioStream(uint16_t uIndex)
{
    if (uIndex >= m_streams.size())
        return nullptr;
    IQZAudioStream* pStream = nullptr;
    m_streams[uIndex]->QueryInterface(IID_IQZAudioStream, reinterpret_cast<void**>(&pStream));
    return pStream;
}

void QZAudioPlayer::StreamInitialized(CQZAudioStream* pStream)
{
    // Before the set-up nothing is announced here, as Setup does it for the streams it finds;
    // doing both would announce a stream twice.
    if (m_bSetup) {
        for (IQZAudioStreamInfoResponse* response : m_infoResponses)
            response->OnStream(pStream);
    }
    m_bHasAudio = true;
    m_clock.RequeueActiveClock();
}

void QZAudioPlayer::AudioFormatNowKnown(CQZAudioStream*)
{
    if (m_bHasAudio)
        return;
    // Clearing the flag makes Setup run in full instead of returning at once, and setting
    // m_bHasAudio steers it to the session.
    m_bSetup = false;
    m_bHasAudio = true;
    if (m_pSession)
        m_pSession->CheckIfLastNMilliSecsToBeStored();
    uint32_t ulGranularity = 0;
    const QZRESULT r = Setup(ulGranularity);
    if (QZ_FAILED(r)) {
        ReportError(r);
        return;
    }
    // Until now the clock's timeline has run in place of the device. It is stopped, and the Seek
    // to the time reached lets streams and session go on from there.
    if (m_bResumedOnce) {
        CancelFakeTimeline();
        m_clock.StopActiveClock();
        m_clock.RequeueActiveClock();
        Seek(m_ulCurrentTime);
        // Resume would return early because the state is already playing, so the session is
        // started directly.
        if (m_state == E_PLAYER_PLAYING && m_pSession)
            m_pSession->Resume(nullptr, false);
    }
}

QZRESULT QZAudioPlayer::ManageStream(CQZAudioStream* pStream, uint32_t ulAction)
{
    IUnknown* list[] = {pStream};
    return ManageAudioStreams(list, 1, ulAction, 0);
}

// Works in two passes: the action on each stream, noting in bAny whether one of them calls for the
// session to react, then a single reaction for the group. The first failure returns at once:
// streams before it keep the action, and the reaction is skipped.
QZRESULT QZAudioPlayer::ManageAudioStreams(IUnknown** ppStreams, uint32_t ulCount, uint32_t ulAction, uint32_t)
{
    if (!ppStreams || ulCount == 0)
        return QZR_INVALID_PARAMETER;
    bool bAny = false;
    for (uint32_t i = 0; i < ulCount; ++i) {
        IQZAudioStream3* control = nullptr;
        const QZRESULT rQuery =
            ppStreams[i] ? ppStreams[i]->QueryInterface(IID_IQZAudioStream3, reinterpret_cast<void**>(&control))
                         : QZR_POINTER;
        if (QZ_FAILED(rQuery))
            return rQuery;
        if (!control)
            return QZR_FAIL;
        bool bValue = false;
        QZRESULT r = QZR_OK;
        switch (ulAction) {
        case QZ_AUDIO_STREAMS_REMOVE: {
            // The list's reference goes first; the one from QueryInterface keeps the stream alive
            // for the calls below. The casts need every stream passed in to be a QZAudioStream.
            RemoveStream(FindStream(static_cast<CQZAudioStream*>(static_cast<QZAudioStream*>(control))));
            bValue = !control->IsRewound();
            r = control->Stop();
            break;
        }
        case QZ_AUDIO_STREAMS_PAUSE:
            // Read before Pause, which may change it: a stream already rewound does not call for
            // another rewind of the session. Resume below reads it afterwards, since it asks
            // whether the stream really resumed.
            bValue = !control->IsRewound();
            r = control->Pause();
            break;
        case QZ_AUDIO_STREAMS_RESUME:
            r = control->Resume();
            bValue = control->IsRewound() && control->IsResumed();
            break;
        case QZ_AUDIO_STREAMS_FLUSH:
            r = control->Flush();
            bValue = !control->IsRewound();
            break;
        case QZ_AUDIO_STREAMS_STOP:
            bValue = !control->IsRewound();
            r = control->Stop();
            break;
        case QZ_AUDIO_STREAMS_REFLUSH: {
            // The hint travels as a property of a fresh header object passed to Reconfig. After
            // the loop the session checks again whether the last milliseconds are to be stored.
            IQZValues* hint = nullptr;
            IUnknown* header = nullptr;
            if (QZ_SUCCEEDED(CQZHeader::CreateInstance(nullptr, &header)) && header) {
                header->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&hint));
                header->Release();
            }
            if (hint) {
                hint->SetPropertyULONG32("audioDeviceReflushHint", 1);
                r = control->Reconfig(hint);
                hint->Release();
            } else {
                r = QZR_OUTOFMEMORY;
            }
            break;
        }
        default:
            r = QZR_INVALID_PARAMETER;
            break;
        }
        control->Release();
        if (QZ_FAILED(r))
            return r;
        bAny = bAny || bValue;
    }
    switch (ulAction) {
    case QZ_AUDIO_STREAMS_REMOVE:
        // With the last stream gone the player changes over to no audio: the session is stopped,
        // Setup runs again on its path without a device, and a clock source and the timeline take
        // over so that the time goes on.
        if (m_streams.empty()) {
            m_bHasAudio = false;
            m_bPendingRewind = bAny;
            if (m_pSession)
                m_pSession->Stop(this, true);
            m_bSetup = false;
            uint32_t ulGranularity = 0;
            const QZRESULT r = Setup(ulGranularity);
            if (QZ_FAILED(r)) {
                ReportError(r);
                return QZR_OK;
            }
            const QZRESULT rClock = m_clock.InstallAnyInactiveClockSource(m_bHasAudio, m_state == E_PLAYER_PLAYING, CurrentTimeGetter());
            if (QZ_FAILED(rClock))
                return rClock;
            return ResumeFakeTimeline();
        }
        AudioStreamStateChanged(E_PLAYER_STOPPED, bAny);
        break;
    case QZ_AUDIO_STREAMS_PAUSE:
        AudioStreamStateChanged(E_PLAYER_PAUSED, bAny);
        break;
    case QZ_AUDIO_STREAMS_RESUME:
        AudioStreamStateChanged(E_PLAYER_PLAYING, bAny);
        break;
    case QZ_AUDIO_STREAMS_STOP:
        AudioStreamStateChanged(E_PLAYER_STOPPED, bAny);
        break;
    case QZ_AUDIO_STREAMS_REFLUSH:
        if (m_pSession)
            m_pSession->CheckIfLastNMilliSecsToBeStored();
        break;
    default:
        break;
    }
    return QZR_OK;
}

// Rewinds the session, then starts it again only if it is still needed: after a pause or stop,
// when this player is playing and has a stream playing, or when several players may play at once
// and one is resumed. A false bAny means no stream called for a reaction, and the session is left
// alone.
void QZAudioPlayer::AudioStreamStateChanged(EPlayerState state, bool bAny)
{
    if (!m_pSession || !bAny)
        return;
    if (state == E_PLAYER_PAUSED || state == E_PLAYER_STOPPED) {
        m_pSession->RewindSession(nullptr);
        bool bStillPlaying = false;
        for (QZAudioStream* stream : m_streams)
            bStillPlaying = bStillPlaying || stream->GetStreamState() == E_PLAYER_PLAYING;
        if ((m_state == E_PLAYER_PLAYING && bStillPlaying) ||
            (!m_pSession->GetDisableMultiPlayPauseSupport() && m_pSession->NumberOfResumedPlayers() > 0))
            m_pSession->ActualResume();
    } else if (state == E_PLAYER_PLAYING && m_state == E_PLAYER_PLAYING) {
        m_pSession->RewindSession(nullptr);
        m_pSession->ActualResume();
    }
}

QZRESULT QZAudioPlayer::CrossFade(IQZAudioStream* pFrom, IQZAudioStream* pTo, uint32_t ulFromStart, uint32_t ulToStart,
                                  uint32_t ulDuration)
{
    // A pointer that is null or of a foreign class becomes null here, which the other overload
    // takes as a missing side.
    return CrossFade(dynamic_cast<CQZAudioStream*>(pFrom), dynamic_cast<CQZAudioStream*>(pTo), ulFromStart, ulToStart,
                     ulDuration);
}

QZRESULT QZAudioPlayer::CrossFade(CQZAudioStream* pFrom, CQZAudioStream* pTo, uint32_t ulFromStart, uint32_t ulToStart,
                                  uint32_t ulDuration)
{
    QZAudioStream* from = FindStream(pFrom);
    QZAudioStream* to = FindStream(pTo);
    // One side may be missing, which gives a plain fade-out or fade-in; only when both are is the
    // call refused.
    if (!from && !to)
        return QZR_INVALID_PARAMETER;
    if (from) {
        const QZRESULT r = from->StartCrossFade(nullptr, ulFromStart, ulDuration, false);
        if (QZ_FAILED(r))
            return r;
    }
    if (!to)
        return QZR_OK;
    const QZRESULT r = to->StartCrossFade(from, ulToStart, ulDuration, true);
    if (QZ_FAILED(r))
        return r;
    if (from) {
        // Both go to the end of the list: first the one fading in, then the one fading out.
        m_streams.erase(std::find(m_streams.begin(), m_streams.end(), to));
        m_streams.erase(std::find(m_streams.begin(), m_streams.end(), from));
        m_streams.push_back(to);
        m_streams.push_back(from);
    }
    return QZR_OK;
}

QZRESULT QZAudioPlayer::SetSoundLevel(IUnknown** ppStreams, uint32_t ulCount, uint16_t uLevel, bool bNotify)
{
    if (!ppStreams || ulCount == 0)
        return QZR_OK;
    for (uint32_t i = 0; i < ulCount; ++i) {
        IQZAudioStream* stream = nullptr;
        if (ppStreams[i] && QZ_SUCCEEDED(ppStreams[i]->QueryInterface(IID_IQZAudioStream, reinterpret_cast<void**>(&stream))) &&
            stream) {
            if (IQZVolume* volume = stream->GetAudioVolume()) {
                volume->SetVolume(uLevel);
                volume->Release();
            }
            stream->Release();
        }
    }
    // Handled like a resumed stream: if the player is playing, the session is rewound and
    // restarted.
    if (bNotify)
        AudioStreamStateChanged(E_PLAYER_PLAYING, true);
    return QZR_OK;
}

QZRESULT QZAudioPlayer::SetSoundLevelOffset(IUnknown** ppStreams, uint32_t ulCount, int16_t nOffset)
{
    for (uint32_t i = 0; ppStreams && i < ulCount; ++i) {
        IQZAudioStream* stream = nullptr;
        if (ppStreams[i] && QZ_SUCCEEDED(ppStreams[i]->QueryInterface(IID_IQZAudioStream, reinterpret_cast<void**>(&stream))) &&
            stream) {
            if (QZAudioStream* own = FindStream(static_cast<QZAudioStream*>(stream)))
                own->SetSoundLevelOffset(nOffset);
            stream->Release();
        }
    }
    return QZR_OK;
}

QZRESULT QZAudioPlayer::RewindPlayer(uint32_t ulMs)
{
    std::vector<QZAudioStream*> snapshot = StreamSnapshot();
    for (QZAudioStream* stream : snapshot)
        stream->RewindStream(ulMs);
    ReleaseSnapshot(snapshot);
    return QZR_OK;
}

void QZAudioPlayer::SaveLastNMilliSeconds(bool bStore, uint32_t ulMs)
{
    for (QZAudioStream* stream : m_streams)
        stream->SaveLastNMilliSeconds(bStore, ulMs);
}

bool QZAudioPlayer::IsLastNMilliSecsToBeStored()
{
    if (!m_bHasAudio)
        return false;
    return std::any_of(m_streams.begin(), m_streams.end(), [](const QZAudioStream* s) { return s->IsReflushHinted(); });
}

void QZAudioPlayer::UpdateStreamsLastWriteTime(bool, bool, bool)
{
    std::vector<QZAudioStream*> snapshot = StreamSnapshot();
    for (QZAudioStream* stream : snapshot)
        stream->UpdateStreamLastWriteTime(false, false, false);
    ReleaseSnapshot(snapshot);
}

double QZAudioPlayer::NumberOfBytesWritten()
{
    return m_pSession ? m_pSession->NumberOfBytesWritten() : 0;
}

double QZAudioPlayer::ConvertMsToBytes(uint32_t ulMs)
{
    return m_pSession ? m_pSession->ConvertMsToBytes(ulMs) : 0;
}

// Tells whether every stream it can reach in the presentation is one of the player's own, by
// comparing header pointers with the stream info of each stream in the list. With one audio and
// one video stream, the video header matches none, both loops end and the answer is no. Setup uses
// this to choose between failing and going on without sound.
bool QZAudioPlayer::IsAudioOnlyTrue()
{
    IQZPlayer* player = nullptr;
    // Without a player to ask, the answer is yes, so that Setup returns its error instead of
    // hiding it.
    if (!m_pContext || QZ_FAILED(m_pContext->QueryInterface(IID_IQZPlayer, reinterpret_cast<void**>(&player))) || !player)
        return true;
    bool bAudioOnly = true;
    for (uint16_t s = 0; s < player->GetSourceCount() && bAudioOnly; ++s) {
        IUnknown* unknown = nullptr;
        IQZStreamSource* source = nullptr;
        if (QZ_FAILED(player->GetSource(s, unknown)) || !unknown)
            continue;
        unknown->QueryInterface(IID_IQZStreamSource, reinterpret_cast<void**>(&source));
        unknown->Release();
        for (uint16_t i = 0; source && i < source->GetStreamCount() && bAudioOnly; ++i) {
            IUnknown* streamUnknown = nullptr;
            IQZStream* stream = nullptr;
            if (QZ_FAILED(source->GetStream(i, streamUnknown)) || !streamUnknown)
                continue;
            streamUnknown->QueryInterface(IID_IQZStream, reinterpret_cast<void**>(&stream));
            streamUnknown->Release();
            if (!stream)
                continue;
            IQZValues* header = stream->GetHeader();
            bool bOurs = false;
            for (QZAudioStream* audio : m_streams) {
                IQZValues* info = audio->GetStreamInfo();
                bOurs = bOurs || (info && info == header);
                QZReleaseAndNull(info);
            }
            bAudioOnly = bOurs;
            QZReleaseAndNull(header);
            stream->Release();
        }
        QZReleaseAndNull(source);
    }
    player->Release();
    return bAudioOnly;
}

void QZAudioPlayer::InitHookNow(IQZAudioHook* pHook)
{
    QZAudioFormat copy = m_deviceFormat;
    pHook->OnInit(copy);
}

QZRESULT QZAudioPlayer::AddPostMixHook(IQZAudioHook* pHook, bool bDisableWrite, bool bFinal)
{
    return m_bSetup ? QZR_FAIL : ActualAddPostMixHook(pHook, bDisableWrite, bFinal);
}

QZRESULT QZAudioPlayer::RemovePostMixHook(IQZAudioHook* pHook)
{
    return m_bSetup ? QZR_FAIL : ActualRemovePostMixHook(pHook);
}

QZRESULT QZAudioPlayer::ActualAddPostMixHook(IQZAudioHook* pHook, bool bDisableWrite, bool bFinal)
{
    if (!m_bStructures || !pHook)
        return QZR_FAIL;
    for (const QZPostMixHookRecord& record : m_hooks) {
        if (record.pHook == pHook)
            return QZR_FAIL;
    }
    QZPostMixHookRecord record{pHook, bDisableWrite, false, false};
    QZReadAudioHookTraits(pHook, record.bIgnoreAudioData, record.bMultiChannel);
    if (bDisableWrite)
        m_bDisableWrite = true;
    pHook->AddRef();
    // A final hook goes to the end, any other to the front. Adding A, B, a final F and then C
    // gives C, B, A, F.
    if (bFinal && !m_hooks.empty())
        m_hooks.push_back(record);
    else
        m_hooks.insert(m_hooks.begin(), record);
    // Setup has already initialized the hooks it found, so a late one is initialized here.
    if (m_bSetup) {
        if (m_pSession)
            m_pSession->GetFormat(m_deviceFormat);
        InitHookNow(pHook);
    }
    return QZR_OK;
}

QZRESULT QZAudioPlayer::ActualRemovePostMixHook(IQZAudioHook* pHook)
{
    const auto it = std::find_if(m_hooks.begin(), m_hooks.end(),
                                 [pHook](const QZPostMixHookRecord& record) { return record.pHook == pHook; });
    if (!m_bStructures || !pHook || it == m_hooks.end())
        return QZR_FAIL;
    m_hooks.erase(it);
    pHook->Release();
    // The flag is worked out anew, since another hook may still want writing disabled.
    m_bDisableWrite = std::any_of(m_hooks.begin(), m_hooks.end(),
                                  [](const QZPostMixHookRecord& record) { return record.bDisableWrite; });
    return QZR_OK;
}

QZRESULT QZAudioPlayer::SetStreamInfoResponse(IQZAudioStreamInfoResponse* pResponse)
{
    return QZHoldOnce(m_infoResponses, pResponse) ? QZR_OK : QZR_FAIL;
}

QZRESULT QZAudioPlayer::RemoveStreamInfoResponse(IQZAudioStreamInfoResponse* pResponse)
{
    return QZLetGo(m_infoResponses, pResponse) ? QZR_OK : QZR_FAIL;
}

IQZVolume* QZAudioPlayer::GetAudioVolume()
{
    return m_volume.Share();
}

IQZVolume* QZAudioPlayer::GetDeviceVolume()
{
    IQZVolume* volume = nullptr;
    if (m_pSession)
        m_pSession->GetDeviceVolume(volume);
    return volume;
}

QZRESULT QZAudioPlayer::OnVolumeChange(uint16_t uVolume)
{
    m_uVolume = uVolume;
    return QZR_OK;
}

QZRESULT QZAudioPlayer::OnMuteChange(bool bMute)
{
    m_bMute = bMute;
    return QZR_OK;
}

void QZAudioPlayer::SetLive(bool bLive)
{
    // Kept for streams made later, which get it in CreateAudioStream.
    m_bLive = bLive;
    for (QZAudioStream* stream : m_streams)
        stream->SetLive(bLive);
}

void QZAudioPlayer::SetError(QZRESULT result)
{
    if (result != QZR_OK)
        ReportError(result);
}

void QZAudioPlayer::ReportError(QZRESULT result)
{
    IQZErrorMessages* messages = nullptr;
    if (m_pContext && QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&messages))) &&
        messages) {
        messages->Report(3, result, 0, nullptr, nullptr);
        messages->Release();
    }
}

QZRESULT QZAudioPlayer::Resume()
{
    LogPlayer("CQZAudioPlayer[%p]::Resume()", this);
    if (!m_bSetup)
        return QZR_NOT_INITIALIZED;
    if (m_state == E_PLAYER_PLAYING)
        return QZR_OK;
    m_bWaitingForFirstResume = false;
    m_state = E_PLAYER_PLAYING;
    // With no audio, no session or a velocity other than 100, the clock's timeline keeps the time
    // instead of the device. After a reset or a Seek on the timeline, the first Resume also
    // reports one time at once.
    if (!m_bHasAudio || m_clock.Velocity() != 100 || !m_pSession) {
        ResumeFakeTimeline();
        if (m_bNeedsInitialSync) {
            m_bNeedsInitialSync = false;
            OnTimeSync(m_clock.FakeTime());
        }
        m_bResumedOnce = true;
        return QZR_OK;
    }
    m_ulSessionTimeAtResume = m_pSession->GetCurrentPlayBackTime();
    QZLog_Set_FileAndLine("qzaudply", __LINE__);
    QZLog2(kAudioPlayerLogCategory, "CQZAudioPlayer[%p]::Resume() m_Owner->GetCurrentPlayBackTime=%i",
           static_cast<void*>(this), static_cast<int>(m_ulSessionTimeAtResume));
    m_ulSeekBase = m_ulLastSyncTime;
    bool bRewound = false;
    bool bDecided = false;
    std::vector<QZAudioStream*> snapshot = StreamSnapshot();
    for (QZAudioStream* stream : snapshot) {
        if (stream->IsResumed())
            continue;
        stream->_Resume(true);
        // The first stream found rewound after its resume decides what the session is told; later
        // ones do not change it.
        if (!bDecided && stream->IsRewound()) {
            bDecided = true;
            bRewound = stream->IsResumed();
        }
    }
    ReleaseSnapshot(snapshot);
    m_bResumedOnce = true;
    // Whatever code the session fails with, the caller sees QZR_FAIL, and the state remains
    // playing.
    return QZ_FAILED(m_pSession->Resume(this, bRewound)) ? QZR_FAIL : QZR_OK;
}

QZRESULT QZAudioPlayer::Pause()
{
    LogPlayer("CQZAudioPlayer[%p]::Pause()", this);
    if (m_state == E_PLAYER_PAUSED)
        return QZR_OK;
    m_state = E_PLAYER_PAUSED;
    if (m_bHasAudio && m_clock.Velocity() == 100 && m_pSession) {
        std::vector<QZAudioStream*> snapshot = StreamSnapshot();
        for (QZAudioStream* stream : snapshot) {
            if (stream->GetStreamState() != E_PLAYER_PAUSED)
                stream->_Pause(true);
        }
        ReleaseSnapshot(snapshot);
        m_pSession->Pause(this);
    } else {
        CancelFakeTimeline();
        m_clock.StopActiveClock();
    }
    return QZR_OK;
}

QZRESULT QZAudioPlayer::Stop(bool bFlush)
{
    LogPlayer("CQZAudioPlayer[%p]::Stop()", this);
    m_state = E_PLAYER_STOPPED;
    m_ulSeekBase = 0;
    if (m_bHasAudio && m_pSession) {
        std::vector<QZAudioStream*> snapshot = StreamSnapshot();
        for (QZAudioStream* stream : snapshot) {
            if (stream->GetStreamState() != E_PLAYER_STOPPED)
                stream->Stop();
        }
        ReleaseSnapshot(snapshot);
        m_pSession->Stop(this, bFlush);
    } else {
        CancelFakeTimeline();
        m_clock.StopActiveClock();
    }
    // This has to come last, as it clears m_bHasAudio and the stream list used above. It also
    // undoes the set-up, so the player needs Setup again before the next Resume.
    ResetPlayer();
    return QZR_OK;
}

QZRESULT QZAudioPlayer::Seek(uint32_t ulSeekTime)
{
    QZLog_Set_FileAndLine("qzaudply", __LINE__);
    QZLog2(kAudioPlayerLogCategory, "CQZAudioPlayer[%p]::Seek(): to = %lu", static_cast<void*>(this),
           static_cast<unsigned long>(ulSeekTime));
    m_ulLastSyncTime = m_ulSeekBase = ulSeekTime;
    if (m_bHasAudio && m_clock.Velocity() == 100 && m_pSession) {
        std::vector<QZAudioStream*> snapshot = StreamSnapshot();
        for (QZAudioStream* stream : snapshot)
            stream->Seek(ulSeekTime);
        ReleaseSnapshot(snapshot);
        m_pSession->Seek(this, ulSeekTime);
        // Read after the session's seek, so that it goes with the new position in m_ulSeekBase.
        m_ulSessionTimeAtResume = m_pSession->GetCurrentPlayBackTime();
    } else {
        CancelFakeTimeline();
        m_clock.StopActiveClock();
        // Makes the next Resume on the timeline report the new time at once.
        m_bNeedsInitialSync = true;
    }
    m_ulCurrentTime = ulSeekTime;
    m_clock.Seek(ulSeekTime);
    m_ulLastReported = ulSeekTime;
    m_bHaveLast = false;
    m_bPendingRewind = false;
    return QZR_OK;
}

// Takes the player back to before its set-up. Hooks, info responses and the volume stay, as only
// Close drops them, and m_state is left to the caller.
void QZAudioPlayer::ResetPlayer()
{
    m_bSetup = false;
    m_bHasAudio = false;
    m_bNeedsInitialSync = true;
    m_ulSeekBase = m_ulLastSyncTime = m_ulSessionTimeAtResume = 0;
    m_ulCurrentTime = m_ulLastReported = m_ulRawAtReport = 0;
    m_bHaveLast = false;
    m_bLive = false;
    m_bResumedOnce = false;
    m_bWaitingForFirstResume = true;
    m_bPendingRewind = false;
    std::vector<QZAudioStream*> streams;
    // The list is emptied before the streams are called, so a call back into the player finds none
    // of them. The references move along and are given up in the loop.
    streams.swap(m_streams);
    m_pMappingStream = nullptr;
    for (QZAudioStream* stream : streams) {
        stream->ResetStream();
        stream->Release();
    }
    // The block size is one second of this format: 16000 frames of 4 bytes.
    m_format = QZAudioFormat{2, 16, 16000, 64000};
    m_clock.ForgetLastTick();
    CancelFakeTimeline();
    m_clock.StopActiveClock();
}
