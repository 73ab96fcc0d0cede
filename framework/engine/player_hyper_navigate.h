// The player's navigator: requests of content (renderers, sources) to go to a URL in a
// target. Each request goes first to the navigator the client supplied with its context;
// only what that one does not implement (or every request, without one) is served here:
// "command:" URLs control the player (seek, play, pause, stop, previous and next group, an
// advertising-cookie request) and a URL for the target "_player" is opened in this player
// from a zero-delay scheduler callback (the newest of several requested in one pass).
// Content from a server may not open a local URL, and the advertising-cookie request goes
// only to http(s) URLs and hands on only an http(s) redirect. Engine thread.
#pragma once

#include <cstdint>

#include "framework/engine/player_broker_interfaces.h"
#include "framework/engine/player_group_interfaces.h"
#include "framework/engine/player_service_interfaces.h"
#include "framework/interfaces/network_services.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"

class QZPlayer;

class PlayerHyperNavigate final : public IQZHyperNavigate,
                                  public IQZHyperNavigate2,
                                  public IQZHyperNavigateHint,
                                  public IQZFileSystemManagerResponse,
                                  public IQZHTTPRedirectResponse,
                                  public IQZCallback {
public:
    // The player that makes the navigator seeks for "seek(" as content seeks (the seek
    // flag set); without one the context's IQZPlayer seeks.
    explicit PlayerHyperNavigate(QZPlayer* pOwner = nullptr) : m_pOwner(pOwner) {}
    PlayerHyperNavigate(const PlayerHyperNavigate&) = delete;
    PlayerHyperNavigate& operator=(const PlayerHyperNavigate&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // QZR_UNEXPECTED without a context. Holds the context and, from it, the player with its
    // group manager and scheduler, and both client navigators (either may be null).
    QZRESULT Init(IUnknown* pContext, IQZHyperNavigate* pClientNavigator,
                  IQZHyperNavigateWithContext* pClientContextNavigator);
    // Releases everything held and cancels a pending open.
    void Close();

    QZRESULT GoToURL(const char* pszURL, const char* pszTarget) override;
    QZRESULT Execute(const char* pszURL, const char* pszTarget, const char* pszTargetApplication,
                     const char* pszTargetRegion, IQZValues* pParams) override;
    // The main entry; sources pass themselves as the context.
    QZRESULT ExecuteWithContext(const char* pszURL, const char* pszTarget, const char* pszTargetApplication,
                                const char* pszTargetRegion, IQZValues* pParams, IUnknown* pContext);
    // Asks the client navigators' hint service; QZR_NOTIMPL without one.
    QZRESULT Hint(const char* pszURL, const char* pszTarget, IQZValues* pParams) override;

    // IQZFileSystemManagerResponse: the advertising-cookie request's file object.
    QZRESULT InitDone(QZRESULT) override { return QZR_OK; }
    QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) override;
    // No directory objects are asked for.
    QZRESULT DirObjectReady(QZRESULT, IUnknown*) override { return QZR_NOTIMPL; }
    // IQZHTTPRedirectResponse: the cookie server's redirect goes to the client navigator.
    QZRESULT RedirectDone(IQZBuffer* pLocation) override;
    // IQZCallback: opens the pending request in the player and begins.
    QZRESULT Func() override;

    IQZHyperNavigate* GetHyperNavigate() const { return m_pClientNavigator; }
    IQZHyperNavigateWithContext* GetWithContext() const { return m_pClientContextNavigator; }

private:
    virtual ~PlayerHyperNavigate() { Close(); }

    QZRESULT HandleCommands(const char* pszURL, const char* pszTarget, IQZValues* pParams);
    QZRESULT RunCommand(const char* pszURL);
    QZRESULT ChangeGroup(int iStep);
    QZRESULT OpenInPlayer(const char* pszURL, IQZValues* pParams);
    QZRESULT RequestAdsCookies(const char* pszURL);
    // The URL the player's presentation was opened from, or null.
    const char* PresentationURL(IQZRequest*& pRequest);

    QZPlayer* const m_pOwner;
    bool m_bInitialized = false;
    IUnknown* m_pContext = nullptr;
    IQZPlayer* m_pPlayer = nullptr;
    IQZGroupManager* m_pGroupManager = nullptr;
    // The file object of the last advertising-cookie request.
    IQZFileObject* m_pCookieFileObject = nullptr;
    IQZHyperNavigate* m_pClientNavigator = nullptr;
    IQZHyperNavigateWithContext* m_pClientContextNavigator = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    uint32_t m_ulPendingCallback = 0;
    IQZRequest* m_pPendingRequest = nullptr;
};
