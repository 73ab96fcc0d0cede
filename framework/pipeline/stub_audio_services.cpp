/*
 * Provides an audio player and streams that play nothing and pass what they are given to a
 * response. A format, data block or timestamp correction enters at the stream, goes to the player
 * through OnInit, OnWrite or OnFudge, and from there to the player's own response. Player and
 * listed streams hold references to each other, so the player's Close is what lets them go;
 * releasing the outside pointers is not enough.
 */
#include "framework/pipeline/stub_audio_services.h"

#include <new>

#include "framework/runtime/qz_guids.h"

CStubAudioStream::CStubAudioStream(IUnknown* pContext, CStubAudioStreamResponse* pResponse)
    : m_pContext(QZHeld(pContext)), m_pResponse(QZHeld(pResponse))
{
}

CStubAudioStream::~CStubAudioStream()
{
    Close();
}

QZRESULT CStubAudioStream::QueryInterface(const GUID& iid, void** out)
{
    // Interfaces the stream lacks are looked up in the context, so a caller can reach outside
    // services through it. After Close there is no context and the answer is QZR_NOINTERFACE.
    if (!out)
        return QZR_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZAudioStream))
        *out = static_cast<IQZAudioStream*>(this);
    else if (IsEqualGUID(iid, IID_IQZAudioStream2))
        *out = static_cast<IQZAudioStream2*>(this);
    else if (IsEqualGUID(iid, IID_IQZAuvelaSync))
        *out = static_cast<IQZAuvelaSync*>(this);
    else
        return m_pContext ? m_pContext->QueryInterface(iid, out) : QZR_NOINTERFACE;
    AddRef();
    return QZR_OK;
}

QZRESULT CStubAudioStream::Init(const QZAudioFormat& format, IQZValues* pInfo)
{
    m_format = format;
    m_bHasFormat = true;
    // The new information is held before the old is released, so passing the same object again
    // cannot free it in between.
    QZHeld(pInfo);
    QZReleaseAndNull(m_pInfo);
    m_pInfo = pInfo;
    // The response gets a pointer to the stream's own format, so a change made through it stays
    // and shows up in GetAudioFormat.
    if (m_pResponse)
        m_pResponse->OnInit(this, &m_format, m_pInfo);
    return QZR_OK;
}

QZRESULT CStubAudioStream::Write(QZAudioData* pData)
{
    if (!pData || !m_pResponse)
        return QZR_OK;
    return m_pResponse->OnWrite(this, pData);
}

IQZValues* CStubAudioStream::GetStreamInfo()
{
    // The caller receives a reference of its own and has to release it.
    return QZHeld(m_pInfo);
}

QZRESULT CStubAudioStream::GetAudioFormat(QZAudioFormat* pFormat)
{
    if (!pFormat || !m_bHasFormat)
        return QZR_FAIL;
    *pFormat = m_format;
    return QZR_OK;
}

QZRESULT CStubAudioStream::FudgeTimestamp(uint32_t ulValue, uint32_t ulTimestamp)
{
    if (m_pResponse)
        m_pResponse->OnFudge(ulValue, ulTimestamp);
    return QZR_OK;
}

QZRESULT CStubAudioStream::Close()
{
    // Each pointer is nulled as it is released, so the destructor can run Close again after an
    // explicit one.
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pResponse);
    m_bHasFormat = false;
    QZReleaseAndNull(m_pInfo);
    return QZR_OK;
}

CStubAudioPlayer::CStubAudioPlayer(IUnknown* pContext, CStubAudioPlayerResponse* pResponse)
    : m_pContext(QZHeld(pContext)), m_pResponse(QZHeld(pResponse))
{
}

CStubAudioPlayer::~CStubAudioPlayer()
{
    Close();
}

QZRESULT CStubAudioPlayer::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    *out = nullptr;
    // IUnknown is answered through one fixed base, as the class inherits it several times and
    // callers compare that pointer to tell objects apart.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZPlayer))
        *out = static_cast<IQZPlayer*>(this);
    else if (IsEqualGUID(iid, IID_IQZAudioPlayer))
        *out = static_cast<IQZAudioPlayer*>(this);
    else if (IsEqualGUID(iid, IID_IQZAudioCrossFade))
        *out = static_cast<IQZAudioCrossFade*>(this);
    else if (IsEqualGUID(iid, IID_IQZAudioStreamMaker))
        *out = static_cast<IQZAudioStreamMaker*>(this);
    else
        return m_pContext ? m_pContext->QueryInterface(iid, out) : QZR_NOINTERFACE;
    AddRef();
    return QZR_OK;
}

QZRESULT CStubAudioPlayer::GetClientEngine(IUnknown*& pEngine)
{
    pEngine = nullptr;
    return QZR_FAIL;
}

QZRESULT CStubAudioPlayer::GetSource(uint16_t, IUnknown*& pSource)
{
    pSource = nullptr;
    return QZR_FAIL;
}

QZRESULT CStubAudioPlayer::GetClientContext(IUnknown*& pContext)
{
    pContext = nullptr;
    return QZR_FAIL;
}

QZRESULT CStubAudioPlayer::CreateAudioStream(IQZAudioStream** ppStream)
{
    if (!ppStream)
        return QZR_FAIL;
    *ppStream = nullptr;
    auto* pStream = new (std::nothrow) CStubAudioStream(m_pContext, this);
    if (!pStream)
        return QZR_FAIL;
    // This reference guards the stream until the end of the method. The list and the caller take
    // their own, so after the final Release one remains for each.
    pStream->AddRef();
    try {
        m_streams.push_back(pStream);
        // Taken only after push_back has succeeded; a failed insert therefore leaves no reference
        // behind for a list entry that does not exist.
        pStream->AddRef();
    } catch (const std::bad_alloc&) {
        // Handed out unlisted: Close will not reach it.
    }
    const QZRESULT res = pStream->QueryInterface(IID_IQZAudioStream, reinterpret_cast<void**>(ppStream));
    pStream->Release();
    return res;
}

QZRESULT CStubAudioPlayer::OnInit(CStubAudioStream* pStream, QZAudioFormat* pFormat, IQZValues*)
{
    if (!pStream || !pFormat || !m_pResponse)
        return QZR_FAIL;
    return m_pResponse->OnAudioInit(pFormat);
}

QZRESULT CStubAudioPlayer::OnWrite(CStubAudioStream* pStream, QZAudioData* pData)
{
    if (!pStream || !pData || !m_pResponse)
        return QZR_FAIL;
    // The response gets a local copy of the format here. A write before the stream's Init ends
    // below with the failure from GetAudioFormat.
    QZAudioFormat format{};
    const QZRESULT res = pStream->GetAudioFormat(&format);
    if (QZ_FAILED(res))
        return res;
    return m_pResponse->OnAudioWrite(&format, pData);
}

QZRESULT CStubAudioPlayer::OnFudge(uint32_t ulValue, uint32_t ulTimestamp)
{
    if (!m_pResponse)
        return QZR_FAIL;
    return m_pResponse->OnFudgeTimeStamp(ulValue, ulTimestamp);
}

QZRESULT CStubAudioPlayer::Close()
{
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pResponse);
    std::vector<CStubAudioStream*> streams;
    // From here on only the local list is used. Closing a stream releases its hold on this player,
    // which may be the last one; the destructor then calls Close again and finds m_streams empty.
    streams.swap(m_streams);
    for (CStubAudioStream* pStream : streams) {
        pStream->Close();
        pStream->Release();
    }
    return QZR_OK;
}
