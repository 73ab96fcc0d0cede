// CQZClientContext: the client context a client player hands its engine player. It answers
// the engine's navigation, status, authentication and upgrade requests through the client
// callback table, runs the "command:openwindow(...)" navigation itself, and passes the
// engine's requests for a site supplier and an error sink on to the client player's own.
// Engine thread, but for Authenticate, which the app calls through the client player.
#pragma once

#include <cstdint>
#include <mutex>

#include "framework/clientkit/client_callbacks.h"
#include "framework/clientkit/client_ref_count.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/interfaces/player_feature_interfaces.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/qz_values_interfaces.h"

class IQZClientPlayer;

inline constexpr GUID IID_IQZUpgradeHandler = {0x1B3E9F55, 0x4D2A, 0x4C8E, {0x9A, 0x61, 0x2F, 0x7B, 0x0C, 0x44, 0xE1, 0x0D}};

// The components a presentation needs: the app may supply them or have them already. The
// collection answers IQZUpgradeCollectionEntries.
class IQZUpgradeHandler : public IUnknown {
public:
    virtual QZRESULT RequestUpgrade(IUnknown* pCollection, bool bBlocking) = 0;
    virtual QZRESULT HasComponents(IUnknown* pCollection) = 0;

protected:
    ~IQZUpgradeHandler() = default;
};

class CQZClientContext final : public IQZHyperNavigate,
                               public IQZHyperNavigate2,
                               public IQZHyperNavigateWithContext,
                               public IQZUpgradeHandler,
                               public IQZStatusMessage,
                               public IQZAuthenticationManager,
                               public IQZAuthenticationManager2 {
public:
    // None of the three objects is referenced: the client player owns them and outlives the
    // engine player's use of the context. The table is not copied.
    CQZClientContext(void* pUserInfo, IQZClientPlayer* pClientPlayer, IUnknown* pSiteSupplier, IUnknown* pSink,
                     const QZClientCallbacks* pCallbacks);
    virtual ~CQZClientContext();
    CQZClientContext(const CQZClientContext&) = delete;
    CQZClientContext& operator=(const CQZClientContext&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL

    QZRESULT GoToURL(const char* pszURL, const char* pszTarget) override;
    QZRESULT Execute(const char* pszURL, const char* pszTarget, const char* pszApplication, const char* pszRegion,
                     IQZValues* pParams) override;
    QZRESULT ExecuteWithContext(const char* pszURL, const char* pszTarget, const char* pszApplication,
                                const char* pszRegion, IQZValues* pParams, IUnknown* pContext) override;
    QZRESULT RequestUpgrade(IUnknown* pCollection, bool bBlocking) override;
    QZRESULT HasComponents(IUnknown* pCollection) override;
    QZRESULT SetStatus(const char* pszText) override;
    QZRESULT HandleAuthenticationRequest(IQZAuthenticationManagerResponse* pResponse) override;
    QZRESULT HandleAuthenticationRequest2(IQZAuthenticationManagerResponse* pResponse, IQZValues* pHeaders) override;

    // Answers the pending authentication request; QZR_UNEXPECTED when none is pending.
    QZRESULT Authenticate(bool bAccept, const char* pszUser, const char* pszPassword);
    bool HandleURLCommand(const char* pszCommand, const char* pszOuterTarget, bool bAutoActivated);
    bool CallGoToURLCallback(const char* pszURL, const char* pszTarget, bool bAutoActivated);

    // Forgets the client player, the site supplier and the sink: the context then answers
    // nothing for them and opens nothing.
    void Detach();
    bool HasPendingAuthentication();
    // Drops a pending request unanswered.
    void ReleasePendingAuthentication();
    bool IsUpgradeRequested() const { return m_bUpgradeRequested; }
    void ClearUpgradeRequested() { m_bUpgradeRequested = false; }

private:
    void* m_pUserInfo;
    IQZClientPlayer* m_pClientPlayer;
    IUnknown* m_pSiteSupplier;
    IUnknown* m_pSink;
    const QZClientCallbacks* m_pCallbacks;
    std::mutex m_authMutex;
    IQZAuthenticationManagerResponse* m_pPendingAuthentication = nullptr;
    bool m_bUpgradeRequested = false;
};
