// The audio stream's life: creation, Init and Setup in either order, pre-mix hooks, dry
// notifications, volume, the pause/resume/flush/stop states and the buffer pool.
#include "framework/audio/audio_stream.h"

#include <algorithm>

#include "framework/audio/audio_session.h"
#include "framework/audio/held_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ticks.h"

// Brings an audio stream from creation to a state where it can be mixed, and takes it apart again.
// Init supplies the input format and header, Setup the device format and granularity; whichever
// comes second runs ProcessInfo, which sizes the blocks, prepares the mix engine and asks the
// owner to resume or pause the stream. The state, the flag bits and the pause marker then decide
// what resume, flush and seek may do. Buffers leaving the data lists pass through FreeBuffer into
// a small pool that CreateInstance hands out again. The owner is a plain pointer, kept alive by
// the reference on its IUnknown, and ResetStream gives up both.
QZAudioStream::QZAudioStream(CQZAudioStreamOwner* pOwner, IUnknown* pOwnerUnknown, IUnknown* pContext)
    : m_pOwner(pOwner), m_pOwnerUnknown(pOwnerUnknown)
{
    if (m_pOwnerUnknown)
        m_pOwnerUnknown->AddRef();
    if (pContext)
        pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
}

QZAudioStream::~QZAudioStream()
{
    ResetStream();
    // ResetStream does not touch the pending buffer, so its reference is given back here.
    QZReleaseAndNull(m_pPending);
}

QZRESULT QZAudioStream::QueryInterface(const GUID& iid, void** out)
{
    // Several bases derive from IUnknown, so the cast goes through IQZAudioStream to pick one. COM
    // identity needs the same IUnknown pointer for each query.
    QZInterfaceEntry entries[] = {
        QZ_QI_ENTRY(IQZAudioStream),
        QZ_QI_ENTRY(IQZAuvelaSync),
        QZ_QI_ENTRY(IQZAudioStream2),
        QZ_QI_ENTRY(IQZAudioStream3),
        QZ_QI_ENTRY(IQZCommonClassFactory),
        QZ_QI_ENTRY(IQZUpdateProperties),
        {&IID_IUnknown, static_cast<IUnknown*>(static_cast<IQZAudioStream*>(this))},
        QZ_QI_ENTRY(IQZVolumeAdviseSink),
    };
    return QIFind(entries, iid, out);
}

QZRESULT QZAudioStream::Init(const QZAudioFormat& format, IQZValues* pHeader)
{
    // A repeated Init succeeds without looking at its arguments; the first format stays until
    // ResetStream clears the flag.
    if (m_bInitDone)
        return QZR_OK;
    if (format.uChannels == 0 || format.uBitsPerSample == 0 || format.ulSamplesPerSec == 0)
        return QZR_INVALID_PARAMETER;
    // An Init that failed further down leaves its header held, so a retry must release that one
    // first.
    QZReleaseAndNull(m_pHeader);
    m_pHeader = pHeader;
    if (m_pHeader) {
        m_pHeader->AddRef();
        uint32_t ulHint = 0;
        if (QZ_SUCCEEDED(m_pHeader->GetPropertyULONG32("audioDeviceReflushHint", ulHint)) && ulHint == 1) {
            m_ulFlags |= kReflushHintBit;
            if (CQZAudioSession* session = m_pOwner ? m_pOwner->GetOwnerSession() : nullptr)
                session->CheckIfLastNMilliSecsToBeStored();
        }
        uint32_t ulOpaque = 0;
        if (QZ_SUCCEEDED(m_pHeader->GetPropertyULONG32("IsOpaqueAudioStream", ulOpaque)) && ulOpaque != 0) {
            m_bOpaque = true;
            IQZBuffer* type = nullptr;
            IQZBuffer* data = nullptr;
            m_pHeader->GetPropertyCString("OpaqueAudioStreamType", type);
            m_pHeader->GetPropertyBuffer("OpaqueAudioStreamData", data);
            CQZAudioSession* session = m_pOwner ? m_pOwner->GetOwnerSession() : nullptr;
            // An opaque stream needs its type, its data and a session that accepts both. Otherwise
            // Init fails before m_bInitDone is set, and the two buffers are released either way.
            const bool bAccepted = type && data && session &&
                                   session->SetOpaqueMode(reinterpret_cast<const char*>(type->GetBuffer()), data);
            QZReleaseAndNull(type);
            QZReleaseAndNull(data);
            if (!bAccepted)
                return QZR_FAIL;
        }
    }
    m_format = format;
    m_bHooksInitialised = false;
    if (!m_volume.Volume()) {
        const QZRESULT made = m_volume.Make(this);
        if (QZ_FAILED(made))
            return made;
    }
    m_bInitDone = true;
    // The flag is cleared before the call, so the owner is told once for each time it asked to
    // wait.
    if (m_bFormatAwaited) {
        m_bFormatAwaited = false;
        if (m_pOwner)
            m_pOwner->AudioFormatNowKnown(this);
    }
    // Setup came first and could not finish without the input format, so the work it put off is
    // done now.
    if (m_bSetupDone && !m_bSetUp)
        return ProcessInfo();
    return QZR_OK;
}

QZRESULT QZAudioStream::Setup(const QZAudioFormat& deviceFormat, uint32_t ulGranularity, bool bReconfigure)
{
    m_deviceFormat = deviceFormat;
    m_ulGranularity = ulGranularity;
    // A reconfiguring stream takes the owner's format as its input format, replacing the one given
    // to Init.
    if (bReconfigure) {
        m_bReconfiguring = true;
        if (m_pOwner)
            m_pOwner->GetOwnerFormat(m_format);
    }
    m_bSetupDone = true;
    // Before Init only the values are stored. Once set up, a further plain Setup stores its values
    // but does not rebuild the engine; only a reconfigure does.
    if (m_bInitDone && (!m_bSetUp || m_bReconfiguring))
        return ProcessInfo();
    return QZR_OK;
}

QZRESULT QZAudioStream::ProcessInfo()
{
    m_ulBytesPerFrame = m_format.uChannels * (m_format.uBitsPerSample / 8u);
    m_ulPendingBytes = 0;
    // Bytes in one granule, with m_ulGranularity in milliseconds, cut down to whole frames. For
    // 22050 Hz, 16-bit stereo and 10 ms, that is about 882 bytes, and 880 after rounding to 4-byte
    // frames. The lower bound of 1 keeps the remainder from dividing by zero when a format has no
    // whole bytes per sample.
    const auto perGranule = [this](const QZAudioFormat& f) {
        const uint32_t ulFrame = std::max(1u, f.uChannels * (f.uBitsPerSample / 8u));
        const auto bytes = static_cast<uint32_t>(f.ulSamplesPerSec * f.uChannels * (f.uBitsPerSample / 8u) / 1000.0 *
                                                 m_ulGranularity);
        return bytes - bytes % ulFrame;
    };
    m_ulInputBytesPerGranule = perGranule(m_format);
    m_ulOutputBytesPerGranule = perGranule(m_deviceFormat);

    QZRESULT r = m_engine.Init(static_cast<int32_t>(m_format.ulSamplesPerSec),
                               static_cast<int32_t>(m_deviceFormat.ulSamplesPerSec), m_format.uChannels,
                               m_deviceFormat.uChannels);
    if (QZ_SUCCEEDED(r))
        r = m_engine.SetSampleConverter(this);
    if (QZ_SUCCEEDED(r))
        r = m_engine.SetOutputBytesPerSample(m_deviceFormat.uBitsPerSample / 8);
    // Volume changes that arrive before setup are only stored, so the engine gets the current
    // level here, at once.
    if (QZ_SUCCEEDED(r))
        ApplyEngineVolume(true);
    // A reconfigure ends here whatever the result: the owner is not notified again, and the play
    // state stays as it was.
    if (m_bReconfiguring) {
        m_bReconfiguring = false;
        return r;
    }
    if (QZ_FAILED(r))
        return r;
    m_bSetUp = true;
    if (m_state == E_PLAYER_STOPPED)
        m_state = E_PLAYER_SETUP;
    if (m_pOwner)
        m_pOwner->StreamInitialized(this);

    bool bStartNow = false;
    uint32_t ulResumed = 0;
    uint32_t ulDelay = 0;
    // The mere presence of "Resumed" decides: with a value of 0 the stream is paused and "Delay"
    // is not read. With neither property the stream starts paused.
    if (m_pHeader && QZ_SUCCEEDED(m_pHeader->GetPropertyULONG32("Resumed", ulResumed))) {
        bStartNow = ulResumed != 0;
    } else if (m_pHeader && QZ_SUCCEEDED(m_pHeader->GetPropertyULONG32("Delay", ulDelay))) {
        UpdateStreamLastWriteTime(false, true, true);
        // IsRewound must be read before the next line sets the bit, or the stream could never
        // start from here.
        bStartNow = m_bStartPending && !IsRewound();
        m_ulFlags |= kRewoundBit;
        m_bStartPending = false;
    }
    if (m_pOwner)
        m_pOwner->ManageStream(this, bStartNow ? QZ_AUDIO_STREAMS_RESUME : QZ_AUDIO_STREAMS_PAUSE);
    return QZR_OK;
}

QZRESULT QZAudioStream::GetFormat(QZAudioFormat& format)
{
    // Needs only Init, whereas GetAudioFormat answers only after ProcessInfo has succeeded.
    if (!m_bInitDone)
        return QZR_NOT_INITIALIZED;
    format = m_format;
    return QZR_OK;
}

QZRESULT QZAudioStream::GetAudioFormat(QZAudioFormat* pFormat)
{
    if (!pFormat)
        return QZR_INVALID_PARAMETER;
    if (!m_bSetUp)
        return QZR_UNEXPECTED;
    *pFormat = m_format;
    return QZR_OK;
}

IQZValues* QZAudioStream::GetStreamInfo()
{
    // The caller gets its own reference and must release it; the result is null when there is no
    // header.
    if (m_pHeader)
        m_pHeader->AddRef();
    return m_pHeader;
}

IQZVolume* QZAudioStream::GetAudioVolume()
{
    return m_volume.Share();
}

QZRESULT QZAudioStream::AddPreMixHook(IQZAudioHook* pHook, bool bDisableWrite)
{
    if (!pHook)
        return QZR_INVALID_PARAMETER;
    // A hook may be added once; a second record would leave an extra reference and make removal by
    // pointer ambiguous.
    for (const PreMixHookRecord& record : m_hooks) {
        if (record.pHook == pHook)
            return QZR_INVALID_PARAMETER;
    }
    PreMixHookRecord record{pHook, bDisableWrite, false, false};
    QZReadAudioHookTraits(pHook, record.bIgnoreAudioData, record.bMultiChannel);
    pHook->AddRef();
    m_hooks.push_back(record);
    ProcessAudioHook(PROCESS_ACTION_ADDED, pHook);
    if (bDisableWrite)
        m_bWritesDisabled = true;
    // InitHooks has already run, so a late hook is given the format here. It gets a copy, which
    // keeps m_format out of its reach.
    if (m_bHooksInitialised && !m_bOpaque) {
        QZAudioFormat copy = m_format;
        pHook->OnInit(copy);
    }
    return QZR_OK;
}

QZRESULT QZAudioStream::RemovePreMixHook(IQZAudioHook* pHook)
{
    const auto it = std::find_if(m_hooks.begin(), m_hooks.end(),
                                 [pHook](const PreMixHookRecord& record) { return record.pHook == pHook; });
    if (!pHook || it == m_hooks.end())
        return QZR_INVALID_PARAMETER;
    ProcessAudioHook(PROCESS_ACTION_REMOVED, pHook);
    m_hooks.erase(it);
    pHook->Release();
    // Worked out from the hooks that remain: if two hooks disabled writing and one goes, writing
    // stays disabled.
    m_bWritesDisabled = std::any_of(m_hooks.begin(), m_hooks.end(),
                                    [](const PreMixHookRecord& record) { return record.bDisableWrite; });
    return QZR_OK;
}

void QZAudioStream::InitHooks()
{
    // Set for opaque streams too, although their hooks are never given a format.
    m_bHooksInitialised = true;
    if (m_bOpaque)
        return;
    for (const PreMixHookRecord& record : m_hooks) {
        QZAudioFormat copy = m_format;
        record.pHook->OnInit(copy);
    }
}

QZRESULT QZAudioStream::AddDryNotification(IQZDryNotification* pSink)
{
    return QZHoldOnce(m_drySinks, pSink) ? QZR_OK : QZR_INVALID_PARAMETER;
}

QZRESULT QZAudioStream::RemoveDryNotification(IQZDryNotification* pSink)
{
    return QZLetGo(m_drySinks, pSink) ? QZR_OK : QZR_INVALID_PARAMETER;
}

void QZAudioStream::ApplyEngineVolume(bool bImmediate)
{
    // Muting uses volume 0 and leaves out the offset, so a positive offset cannot lift a muted
    // stream. m_uVolume itself is kept for the unmute.
    const int32_t tenths = QZAudioSvcMixEngine::QZVolume2TenthOfDB(m_bMute ? 0 : m_uVolume) + (m_bMute ? 0 : m_nOffset);
    m_engine.SetVolume(tenths, bImmediate);
}

QZRESULT QZAudioStream::OnVolumeChange(uint16_t uVolume)
{
    m_uVolume = uVolume;
    // While muted the new volume waits for the unmute.
    if (m_bSetUp && !m_bMute)
        ApplyEngineVolume(uVolume < 4);
    return QZR_OK;
}

QZRESULT QZAudioStream::OnMuteChange(bool bMute)
{
    m_bMute = bMute;
    ApplyEngineVolume(true);
    return QZR_OK;
}

void QZAudioStream::SetSoundLevelOffset(int16_t nOffset)
{
    m_nOffset = nOffset;
    if (m_bSetUp && !m_bMute)
        ApplyEngineVolume(m_uVolume < 4);
}

void QZAudioStream::_Resume(bool bByPlayer)
{
    if (!m_bSetUp || m_state == E_PLAYER_PLAYING)
        return;
    // A stream paused through its own Pause is not restarted by the player's resume; it takes its
    // own Resume.
    if (bByPlayer && m_bPausedBySelf)
        return;
    // Cleared even when the player is not playing. The state then stays as it is, but a later
    // resume by the player can start the stream. A stream without an owner counts the player as
    // playing.
    m_bPausedBySelf = false;
    const bool bPlayerPlaying = !m_pOwner || m_pOwner->GetOwnerState() == E_PLAYER_PLAYING;
    if (bPlayerPlaying)
        m_state = E_PLAYER_PLAYING;
    UpdateStreamLastWriteTime(false, bPlayerPlaying, false);
}

QZRESULT QZAudioStream::Resume()
{
    _Resume(false);
    return QZR_OK;
}

void QZAudioStream::_Pause(bool bByPlayer)
{
    m_state = E_PLAYER_PAUSED;
    // A pause by the player leaves the marker alone, so a stream that had paused itself stays
    // paused when the player resumes.
    if (!bByPlayer)
        m_bPausedBySelf = true;
}

QZRESULT QZAudioStream::Pause()
{
    _Pause(false);
    return QZR_OK;
}

QZRESULT QZAudioStream::Flush()
{
    QZReleaseAndNull(m_pPending);
    m_ulPendingBytes = 0;
    m_bNextTimed = true;
    m_ulWraps = 0;
    m_ulLastInputStart = 0;
    m_ulLastInputEnd = 0;
    m_lAdjustedDifference = 0;
    FreeAllData();
    m_pendingRecords.clear();
    m_mappedRecords.clear();
    // The limiter holds the last 128 frames mixed; they belong before the flush.
    m_engine.ClearDelayLine();
    // A playing stream keeps its state and goes on with new data. Otherwise it counts as rewound
    // with no start pending; paused becomes set up, while stopped stays stopped.
    if (m_state != E_PLAYER_PLAYING) {
        if (m_state == E_PLAYER_PAUSED)
            m_state = E_PLAYER_SETUP;
        m_ulFlags |= kRewoundBit;
        m_bStartPending = false;
        m_bStartPassed = false;
    }
    return QZR_OK;
}

QZRESULT QZAudioStream::Seek(uint32_t)
{
    // The time is ignored: seeking only flushes, and is refused while playing.
    if (m_state == E_PLAYER_PLAYING)
        return QZR_UNEXPECTED;
    return Flush();
}

QZRESULT QZAudioStream::Reconfig(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_INVALID_PARAMETER;
    uint32_t ulHint = 0;
    // A header without the hint, or with a value other than 1, clears an earlier hint. The header
    // is read here and not kept.
    if (QZ_SUCCEEDED(pHeader->GetPropertyULONG32("audioDeviceReflushHint", ulHint)) && ulHint == 1)
        m_ulFlags |= kReflushHintBit;
    else
        m_ulFlags &= ~kReflushHintBit;
    return QZR_OK;
}

QZRESULT QZAudioStream::Stop()
{
    // The state changes before the teardown, and a second Stop does nothing.
    if (m_state != E_PLAYER_STOPPED) {
        m_state = E_PLAYER_STOPPED;
        ResetStream();
    }
    return QZR_OK;
}

void QZAudioStream::ResetStream()
{
    m_bInitDone = false;
    m_bSetupDone = false;
    m_bSetUp = false;
    m_bStartPending = false;
    m_bStartPassed = false;
    m_ulFlags |= kRewoundBit;
    m_bFirstWrite = true;
    UnRegister();
    // Must come before the pool is emptied, because FreeBuffer may put buffers into it; in the
    // other order they would be left there.
    FreeAllData();
    for (IQZBuffer* pooled : m_pool)
        pooled->Release();
    m_pool.clear();
    QZReleaseAndNull(m_pHeader);
    for (const PreMixHookRecord& record : m_hooks) {
        ProcessAudioHook(PROCESS_ACTION_REMOVED, record.pHook);
        record.pHook->Release();
    }
    m_hooks.clear();
    m_bWritesDisabled = false;
    m_volume.Drop();
    QZLetGoAll(m_drySinks);
    QZReleaseAndNull(m_pFactory);
    // The plain pointer is cleared before the reference that keeps the owner alive is released.
    m_pOwner = nullptr;
    QZReleaseAndNull(m_pOwnerUnknown);
}

QZRESULT QZAudioStream::CreateInstance(const GUID& clsid, void** ppObject)
{
    if (!ppObject)
        return QZR_POINTER;
    *ppObject = nullptr;
    if (IsEqualGUID(clsid, IID_IQZBuffer)) {
        // From the first buffer request on, FreeBuffer may keep buffers; until then it just
        // releases them.
        m_bPoolMade = true;
        // The pool's reference passes to the caller, so there is no AddRef. The tick count's
        // lowest bit picks the end to take from.
        if (!m_pool.empty()) {
            IQZBuffer* buffer = nullptr;
            if (GetTickCount() & 1) {
                buffer = m_pool.front();
                m_pool.pop_front();
            } else {
                buffer = m_pool.back();
                m_pool.pop_back();
            }
            *ppObject = buffer;
            return QZR_OK;
        }
        // The limit grows only when the pool is empty and a buffer was turned away since the last
        // growth: 2 becomes 4, then 6.
        if (m_bPoolTooSmall) {
            m_bPoolTooSmall = false;
            m_uPoolLimit = static_cast<uint16_t>(m_uPoolLimit + 2);
        }
    }
    return m_pFactory ? m_pFactory->CreateInstance(clsid, ppObject) : QZR_FAIL;
}

QZRESULT QZAudioStream::CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter)
{
    // Aggregated objects bypass the pool and come straight from the factory.
    if (!m_pFactory) {
        if (ppObject)
            *ppObject = nullptr;
        return QZR_FAIL;
    }
    return m_pFactory->CreateInstanceAggregatable(clsid, ppObject, pUnkOuter);
}

void QZAudioStream::FreeBuffer(IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return;
    // Consumes the caller's reference, by handing it to the pool or by releasing it.
    if (m_bPoolMade && m_pool.size() < m_uPoolLimit) {
        // Pooled only when the stream holds the only reference.
        pBuffer->AddRef();
        // Release returns the count that is left, and 1 means only this stream holds the buffer.
        // If a renderer still holds it too, the result is at least 2 and the buffer is not reused,
        // since new data would overwrite what the renderer sees.
        if (pBuffer->Release() == 1) {
            if (GetTickCount() & 1)
                m_pool.push_back(pBuffer);
            else
                m_pool.push_front(pBuffer);
            return;
        }
    } else {
        m_bPoolTooSmall = true;
    }
    pBuffer->Release();
}

void QZAudioStream::FreeHistory()
{
    for (QZAudioInfo& entry : m_history)
        FreeBuffer(entry.pBuffer);
    m_history.clear();
}

void QZAudioStream::FreeAllData()
{
    // The entries' pointers are not nulled, so each list is cleared right after its buffers are
    // freed.
    for (QZAudioInfo& entry : m_data)
        FreeBuffer(entry.pBuffer);
    m_data.clear();
    for (auto& list : m_instantaneous) {
        for (QZAudioInfo& entry : list)
            FreeBuffer(entry.pBuffer);
    }
    m_instantaneous.clear();
    FreeHistory();
}

size_t QZAudioStream::GetInstantaneousCount() const
{
    size_t n = 0;
    // Counts the entries across the inner queues, not the queues themselves.
    for (const auto& list : m_instantaneous)
        n += list.size();
    return n;
}
