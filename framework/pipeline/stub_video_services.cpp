/*
 * Supplies the player, site and stream objects that let a renderer run with no real player around
 * it. A redraw starts at the site, which sends the renderer an event carrying the site's own
 * surface; the renderer blits into that surface, the response gets the picture, and its answer
 * returns in the event's result. Each object holds what it was built with until its destructor.
 */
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
    // The context is not consulted, so an interface outside this list is a miss.
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlayer), QZ_QI_ENTRY(IQZPlayer)};
    return QIFind(entries, iid, out);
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
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSite),          QZ_QI_ENTRY(IQZSite),
                                        QZ_QI_ENTRY(IQZSite2),                 QZ_QI_ENTRY(IQZSiteWindowless),
                                        QZ_QI_ENTRY(IQZSiteTreeNavigation),    QZ_QI_ENTRY(IQZVideoSurface)};
    // A miss is QZR_FAIL here.
    return QIFind(entries, iid, out) == QZR_OK ? QZR_OK : QZR_FAIL;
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
    // A query that succeeds but yields a null pointer is turned into QZR_NOINTERFACE, so the
    // caller never sees success without a redraw.
    if (QZ_FAILED(res) || !pUser)
        return QZ_FAILED(res) ? res : QZR_NOINTERFACE;
    IQZVideoSurface* pSurface = nullptr;
    // The event must carry the IQZVideoSurface face exactly: with five bases, another face may
    // have another address.
    QueryInterface(IID_IQZVideoSurface, reinterpret_cast<void**>(&pSurface));
    QZxEvent event;
    event.event = SITEEV_SURFACE_UPDATE;
    event.param1 = pSurface;
    // The return value is dropped; what counts is the result the user writes into the event.
    pUser->HandleEvent(&event);
    // The surface is lent for the length of the call; a user that keeps it needs its own
    // reference.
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
    // The destination is ignored, and the header goes before the picture here, the reverse of
    // Blt's own order.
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
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream),
                                        QZ_QI_ENTRY(IQZStreamSource)};
    return QIFind(entries, iid, out);
}

QZRESULT CStubStream::GetSource(IQZStreamSource*& pSource)
{
    // Lets a caller reuse one variable. Someone else must hold the stream, or this release could
    // destroy it before the query.
    QZReleaseAndNull(pSource);
    return QueryInterface(IID_IQZStreamSource, reinterpret_cast<void**>(&pSource));
}

const char* CStubStream::GetURL()
{
    return m_pURL ? reinterpret_cast<const char*>(m_pURL->GetBuffer()) : nullptr;
}
