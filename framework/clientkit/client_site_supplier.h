// CQZClientSiteSupplier: answers the engine player's requests for display sites with one root
// site in the app's window and a child site under it for every further request, and tells the
// app through the callback table whether there is visual content and which size the content
// would like. Engine thread; the app reads the flag and the ideal size from its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/clientkit/client_callbacks.h"
#include "framework/clientkit/client_ref_count.h"
#include "framework/clientkit/client_window.h"
#include "framework/clientkit/flat_array.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/qz_player_interfaces.h"

class CQZClientSite;

class CQZClientSiteSupplier final : public IQZSiteSupplier {
public:
    // Neither the player nor the window is referenced; the window is required for any site.
    CQZClientSiteSupplier(IQZPlayer* pPlayer, SQZClientWindow* pWindow, void* pUserInfo,
                          const QZClientCallbacks* pCallbacks);
    virtual ~CQZClientSiteSupplier();
    CQZClientSiteSupplier(const CQZClientSiteSupplier&) = delete;
    CQZClientSiteSupplier& operator=(const CQZClientSiteSupplier&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL

    QZRESULT SitesNeeded(uint32_t ulRequestId, IQZValues* pProps) override;
    QZRESULT SitesNotNeeded(uint32_t ulRequestId) override;
    QZRESULT BeginChangeLayout() override { return QZR_OK; }
    QZRESULT DoneChangeLayout() override;

    // Only the root site's wishes count; a change is told to the app.
    void OnChangedIdealSize(CQZClientSite* pSite, QZxSize size);
    // The root site's video control with a reference, or null.
    IQZVideoControl* GetVideoControl();
    void DrawSite(const QZxRect& rect);
    bool SetStatus(const char* pszText);
    bool SetSize(QZxSize size);

    SQZClientWindow* GetWindow() const { return m_pWindow; }
    void GetIdealSize(int32_t* plWidth, int32_t* plHeight) const;
    bool HasVisualContent() const { return m_bHasVisualContent; }

private:
    IQZPlayer* m_pPlayer;
    SQZClientWindow* m_pWindow;
    void* m_pUserInfo;
    const QZClientCallbacks* m_pCallbacks;
    CQZClientSite* m_pRootSite = nullptr;
    // One site pointer a record, each holding a reference; made on the first child, gone when empty.
    std::unique_ptr<CQZFlatArray> m_pChildSites;
    std::atomic<int32_t> m_lIdealWidth{0};
    std::atomic<int32_t> m_lIdealHeight{0};
    std::atomic<bool> m_bHasVisualContent{false};
};
