// CQZClientSite: one display site the client kit made for the engine, the root site in the
// app's window or a child under it. The root site watches the engine site's moves and resizes:
// the site always keeps the window's position and size, and what a renderer asks for becomes
// the app's ideal size.
#pragma once

#include <cstdint>

#include "framework/clientkit/client_ref_count.h"
#include "framework/clientkit/client_window.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/qz_player_interfaces.h"

class CQZClientSiteSupplier;

class CQZClientSite final : public IQZSiteWatcher {
public:
    // The site manager is asked of the player now; the parent gets a reference.
    CQZClientSite(uint32_t ulRequestId, IQZPlayer* pPlayer, CQZClientSite* pParent, CQZClientSiteSupplier* pSupplier);
    virtual ~CQZClientSite();
    CQZClientSite(const CQZClientSite&) = delete;
    CQZClientSite& operator=(const CQZClientSite&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL

    QZRESULT AttachSite(IQZSite*) override { return QZR_OK; }
    QZRESULT DetachSite() override { return QZR_OK; }
    QZRESULT ChangingPosition(QZxPoint oldPosition, QZxPoint& newPosition) override;
    QZRESULT ChangingSize(QZxSize oldSize, QZxSize& newSize) override;

    // The root site: a windowed site from the player's class factory in the app's window.
    QZRESULT Create(SQZClientWindow* pWindow, IQZValues* pProperties);
    // A child of the parent's site.
    QZRESULT CreateChild(IQZValues* pProperties);
    void Destroy();
    QZRESULT SetSize(QZxSize size);
    QZRESULT SetStatus(const char* pszText);
    // Redraws the site's tree, children first.
    void Draw(const QZxRect& rect);
    // "playto" becomes the site's "channel", else "name" its "LayoutGroup".
    void TranslateSiteProperties(IQZValues* pRequest, IQZValues* pSite);

    uint32_t GetRequestId() const { return m_ulRequestId; }
    IQZSite* GetSite() const { return m_pSite; }

private:
    uint32_t m_ulRequestId;
    IQZPlayer* m_pPlayer;
    IQZSiteManager* m_pSiteManager = nullptr;
    IQZSite* m_pSite = nullptr;
    CQZClientSite* m_pParent;
    CQZClientSiteSupplier* m_pSupplier;
    SQZClientWindow* m_pWindow = nullptr;
    uint32_t m_ulIdealSizeDepth = 0;
    uint32_t m_ulResizeDepth = 0;
};
