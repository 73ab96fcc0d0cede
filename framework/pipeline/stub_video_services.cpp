#include "framework/pipeline/stub_video_services.h"

#include "framework/engine/site_user_interfaces.h"
#include "framework/runtime/qz_guids.h"

CStubVideoPlayer::CStubVideoPlayer(IUnknown* pContext, CStubVideoPlayerResponse* pResponse)
    : m_pContext(QZHeld(pContext)), m_pResponse(QZHeld(pResponse))
{
}

CStubVideoPlayer::~CStubVideoPlayer()
{
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pResponse);
}

QZRESULT CStubVideoPlayer::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IQZPlayer))
        return QZR_NOINTERFACE;
    *out = static_cast<IQZPlayer*>(this);
    AddRef();
    return QZR_OK;
}

CStubSite::CStubSite(CStubVideoPlayerResponse* pResponse, IQZRenderer* pRenderer, IUnknown* pContext)
    : m_pContext(QZHeld(pContext)), m_pRenderer(QZHeld(pRenderer)), m_pResponse(QZHeld(pResponse))
{
}

CStubSite::~CStubSite()
{
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pRenderer);
    QZReleaseAndNull(m_pResponse);
}

QZRESULT CStubSite::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZSite))
        *out = static_cast<IQZSite*>(this);
    else if (IsEqualGUID(iid, IID_IQZSite2))
        *out = static_cast<IQZSite2*>(this);
    else if (IsEqualGUID(iid, IID_IQZSiteWindowless))
        *out = static_cast<IQZSiteWindowless*>(this);
    else if (IsEqualGUID(iid, IID_IQZSiteTreeNavigation))
        *out = static_cast<IQZSiteTreeNavigation*>(this);
    else if (IsEqualGUID(iid, IID_IQZVideoSurface))
        *out = static_cast<IQZVideoSurface*>(this);
    else
        return QZR_FAIL;
    AddRef();
    return QZR_OK;
}

QZRESULT CStubSite::SetSize(QZxSize size)
{
    m_size = size;
    return QZR_OK;
}

QZRESULT CStubSite::GetSize(QZxSize& size)
{
    size = m_size;
    return QZR_OK;
}

QZRESULT CStubSite::ForceRedraw()
{
    if (!m_pRenderer)
        return QZR_FAIL;
    IQZSiteUser* pUser = nullptr;
    QZRESULT res = m_pRenderer->QueryInterface(IID_IQZSiteUser, reinterpret_cast<void**>(&pUser));
    if (QZ_FAILED(res) || !pUser)
        return QZ_FAILED(res) ? res : QZR_NOINTERFACE;
    IQZVideoSurface* pSurface = nullptr;
    QueryInterface(IID_IQZVideoSurface, reinterpret_cast<void**>(&pSurface));
    QZxEvent event;
    event.event = SITEEV_SURFACE_UPDATE;
    event.param1 = pSurface;
    pUser->HandleEvent(&event);
    QZReleaseAndNull(pSurface);
    pUser->Release();
    return event.result;
}

QZRESULT CStubSite::GetVideoSurface(IQZVideoSurface*& pSurface)
{
    return QueryInterface(IID_IQZVideoSurface, reinterpret_cast<void**>(&pSurface));
}

QZRESULT CStubSite::Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect&, QZxRect& src)
{
    return m_pResponse ? m_pResponse->OnVideoBlt(pHeader, pData, src) : QZR_OK;
}

CStubStream::CStubStream(IUnknown* pContext, IQZBuffer* pURL) : m_pContext(QZHeld(pContext)), m_pURL(QZHeld(pURL)) {}

CStubStream::~CStubStream()
{
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pURL);
}

QZRESULT CStubStream::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZStream))
        *out = static_cast<IQZStream*>(this);
    else if (IsEqualGUID(iid, IID_IQZStreamSource))
        *out = static_cast<IQZStreamSource*>(this);
    else
        return QZR_NOINTERFACE;
    AddRef();
    return QZR_OK;
}

QZRESULT CStubStream::GetSource(IQZStreamSource*& pSource)
{
    QZReleaseAndNull(pSource);
    return QueryInterface(IID_IQZStreamSource, reinterpret_cast<void**>(&pSource));
}

const char* CStubStream::GetURL()
{
    return m_pURL ? reinterpret_cast<const char*>(m_pURL->GetBuffer()) : nullptr;
}
