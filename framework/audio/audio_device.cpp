/*
 * Implements the part of an audio output device that does not depend on the platform. Create picks
 * the device, Init gives it a context, and Open stores the format and the response before the
 * platform's own open runs. Calls then flow down to the _Imp_ operations, while OnTimeSync carries
 * the device time back up to the stored response. Opening changes the state only on success;
 * Pause, Resume and Close change it whatever the platform answers.
 */
#include "framework/audio/audio_device.h"

#include "framework/runtime/qz_ref_count.h"

namespace {

// The static is built on first use, so a factory may be set even while other files' globals are
// being initialised.
CQZAudioDevice::Factory& AudioDeviceFactory()
{
    static CQZAudioDevice::Factory factory;
    return factory;
}

} // namespace

CQZAudioDevice* CreatePlatformAudioDevice();

// Ignores the preferences. What a set factory returns is passed on as it is, even null, with no
// fall back to the platform device.
CQZAudioDevice* CQZAudioDevice::Create(IQZPreferences*)
{
    if (AudioDeviceFactory())
        return AudioDeviceFactory()();
    return CreatePlatformAudioDevice();
}

// An empty factory brings the platform device back.
void CQZAudioDevice::SetFactory(Factory factory)
{
    AudioDeviceFactory() = std::move(factory);
}

// Only drops references and does not close the device: the derived part is already gone, so no
// _Imp_ operation could be reached from here.
CQZAudioDevice::~CQZAudioDevice()
{
    QZReleaseAndNull(m_pResponse2);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pContext);
}

QZRESULT CQZAudioDevice::QueryInterface(const GUID& iid, void** out)
{
    // IUnknown is reachable through three bases; answering it always through IQZAudioDevice gives
    // the object a single identity.
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZAudioDevice),
        QZ_QI_ENTRY(IQZAudioDevice),
        QZ_QI_ENTRY(IQZOpaqueAudioDevice),
        QZ_QI_ENTRY(IQZAudioDeviceDirectMode),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZAudioDevice::Init(IUnknown* pContext)
{
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    if (m_pContext)
        m_pContext->AddRef();
    // Runs between storing the context and _Imp_Init, so a platform class can already use
    // m_pContext here. Both steps also run for a null context.
    _initAfterContext();
    return _Imp_Init(pContext);
}

// Replaces the response of an earlier Open. A null response is allowed and clears both pointers;
// m_pResponse2 also stays null when the response lacks the second interface, so test it before
// use.
void CQZAudioDevice::KeepResponse(IQZAudioDeviceResponse* pResponse)
{
    QZReleaseAndNull(m_pResponse2);
    QZReleaseAndNull(m_pResponse);
    m_pResponse = pResponse;
    if (!m_pResponse)
        return;
    m_pResponse->AddRef();
    if (QZ_FAILED(m_pResponse->QueryInterface(IID_IQZAudioDeviceResponse2, reinterpret_cast<void**>(&m_pResponse2))))
        m_pResponse2 = nullptr;
}

QZRESULT CQZAudioDevice::Open(const QZAudioFormat* pFormat, IQZAudioDeviceResponse* pResponse)
{
    if (!pFormat)
        return QZR_INVALID_PARAMETER;
    KeepResponse(pResponse);
    m_format = *pFormat;
    // Only QZR_OK itself opens the device. After any other result the new format and response stay
    // stored, but the state is unchanged.
    const QZRESULT r = _Imp_Open(pFormat);
    if (r == QZR_OK)
        m_state = STATE_OPEN;
    return r;
}

QZRESULT CQZAudioDevice::Open(const QZAudioFormat* pFormat, IQZAudioDeviceResponse* pResponse, const char* pszOpaqueType,
                              IQZBuffer* pOpaqueData)
{
    if (!pFormat)
        return QZR_INVALID_PARAMETER;
    KeepResponse(pResponse);
    m_format = *pFormat;
    const QZRESULT r = _Imp_OpaqueOpen(pFormat, pszOpaqueType, pOpaqueData);
    if (r == QZR_OK)
        m_state = STATE_OPEN;
    return r;
}

QZRESULT CQZAudioDevice::_Imp_OpaqueOpen(const QZAudioFormat*, const char*, IQZBuffer*)
{
    return QZR_FAIL;
}

QZRESULT CQZAudioDevice::Close(bool bFlush)
{
    // Holds the object through the platform calls in case they lead to its last outside reference
    // being released; m_state is still written after them.
    AddRef();
    QZRESULT r = bFlush ? Reset() : Drain();
    if (r == QZR_OK)
        r = _Imp_Close();
    m_state = STATE_CLOSED;
    Release();
    return r;
}

QZRESULT CQZAudioDevice::Pause()
{
    // Set ahead of the platform call so that a time sync arriving during it is already held back.
    // Resume clears the flag first for the opposite reason.
    m_bPaused = true;
    const QZRESULT r = _Imp_Pause();
    m_state = STATE_PAUSED;
    return r;
}

QZRESULT CQZAudioDevice::Resume()
{
    m_bPaused = false;
    const QZRESULT r = _Imp_Resume();
    m_state = STATE_PLAYING;
    return r;
}

QZRESULT CQZAudioDevice::Write(const QZAudioData* pAudioData)
{
    return _Imp_Write(pAudioData);
}

// The range is stored even when the answer is false. SetVolume does not clamp to it.
bool CQZAudioDevice::InitVolume(uint16_t uMinVolume, uint16_t uMaxVolume)
{
    m_uMinVolume = uMinVolume;
    m_uMaxVolume = uMaxVolume;
    return _Imp_SupportsVolume();
}

QZRESULT CQZAudioDevice::SetVolume(uint16_t uVolume)
{
    m_uVolume = uVolume;
    return _Imp_SetVolume(uVolume);
}

// Asks the platform for the volume and does not return the value SetVolume stored.
uint16_t CQZAudioDevice::GetVolume()
{
    return _Imp_GetVolume();
}

QZRESULT CQZAudioDevice::Reset()
{
    return _Imp_Reset();
}

QZRESULT CQZAudioDevice::Drain()
{
    return _Imp_Drain();
}

QZRESULT CQZAudioDevice::CheckFormat(const QZAudioFormat* pFormat)
{
    return _Imp_CheckFormat(pFormat);
}

QZRESULT CQZAudioDevice::GetCurrentAudioTime(uint32_t& ulCurrentTime)
{
    return _Imp_GetCurrentTime(ulCurrentTime);
}

QZRESULT CQZAudioDevice::SetDirectMode(bool bDirect)
{
    m_bDirectMode = bDirect;
    return QZR_OK;
}

QZRESULT CQZAudioDevice::OnTimeSync()
{
    if (m_bPaused)
        return QZR_OK;
    uint32_t ulTime = 0;
    _Imp_GetCurrentTime(ulTime);
    return m_pResponse ? m_pResponse->OnTimeSync(ulTime) : QZR_OK;
}
