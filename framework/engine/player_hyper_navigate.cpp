#include "framework/engine/player_hyper_navigate.h"

#include <strings.h>

#include <string>

#include "framework/engine/navigation_commands.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/request_headers.h"
#include "framework/engine/url_schemes.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/np_time.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_registry_interfaces.h"

QZRESULT PlayerHyperNavigate::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZHyperNavigate),
                                  QZ_QI_ENTRY(IQZHyperNavigate2),
                                  QZ_QI_ENTRY(IQZHyperNavigateHint),
                                  QZ_QI_ENTRY(IQZHTTPRedirectResponse),
                                  QZ_QI_ENTRY(IQZFileSystemManagerResponse),
                                  QZ_QI_ENTRY(IQZCallback),
                                  QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate)};
    return QIFind(entries, iid, out);
}

QZRESULT PlayerHyperNavigate::Init(IUnknown* pContext, IQZHyperNavigate* pClientNavigator,
                                   IQZHyperNavigateWithContext* pClientContextNavigator)
{
    if (!pContext)
        return QZR_UNEXPECTED;
    pContext->AddRef();
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    QZReleaseAndNull(m_pPlayer);
    m_pPlayer = QZQueryAs<IQZPlayer>(m_pContext, IID_IQZPlayer);
    if (m_pPlayer) {
        QZReleaseAndNull(m_pGroupManager);
        m_pGroupManager = QZQueryAs<IQZGroupManager>(m_pPlayer, IID_IQZGroupManager);
        QZReleaseAndNull(m_pScheduler);
        m_pScheduler = QZQueryAs<IQZScheduler>(m_pPlayer, IID_IQZScheduler);
    }
    if (pClientNavigator)
        pClientNavigator->AddRef();
    QZReleaseAndNull(m_pClientNavigator);
    m_pClientNavigator = pClientNavigator;
    if (pClientContextNavigator)
        pClientContextNavigator->AddRef();
    QZReleaseAndNull(m_pClientContextNavigator);
    m_pClientContextNavigator = pClientContextNavigator;
    m_bInitialized = true;
    return QZR_OK;
}

void PlayerHyperNavigate::Close()
{
    QZReleaseAndNull(m_pCookieFileObject);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pPlayer);
    QZReleaseAndNull(m_pGroupManager);
    QZReleaseAndNull(m_pClientNavigator);
    QZReleaseAndNull(m_pClientContextNavigator);
    QZReleaseAndNull(m_pPendingRequest);
    if (m_pScheduler && m_ulPendingCallback)
        m_pScheduler->Remove(m_ulPendingCallback);
    m_ulPendingCallback = 0;
    QZReleaseAndNull(m_pScheduler);
}

QZRESULT PlayerHyperNavigate::GoToURL(const char* pszURL, const char* pszTarget)
{
    return ExecuteWithContext(pszURL, pszTarget, nullptr, nullptr, nullptr, nullptr);
}

QZRESULT PlayerHyperNavigate::Execute(const char* pszURL, const char* pszTarget, const char* pszTargetApplication,
                                      const char* pszTargetRegion, IQZValues* pParams)
{
    return ExecuteWithContext(pszURL, pszTarget, pszTargetApplication, pszTargetRegion, pParams, nullptr);
}

QZRESULT PlayerHyperNavigate::ExecuteWithContext(const char* pszURL, const char* pszTarget,
                                                 const char* pszTargetApplication, const char* pszTargetRegion,
                                                 IQZValues* pParams, IUnknown* pContext)
{
    if (!m_bInitialized)
        return QZR_NOT_INITIALIZED;
    if (!pszURL)
        return QZR_FAIL;
    QZRESULT res = QZR_NOTIMPL;
    if (m_pClientContextNavigator)
        res = m_pClientContextNavigator->ExecuteWithContext(pszURL, pszTarget, pszTargetApplication, pszTargetRegion,
                                                            pParams, pContext);
    else if (m_pClientNavigator)
        res = m_pClientNavigator->GoToURL(pszURL, pszTarget);
    if (res != QZR_NOTIMPL)
        return res;
    return HandleCommands(pszURL, pszTarget, pParams);
}

QZRESULT PlayerHyperNavigate::Hint(const char* pszURL, const char* pszTarget, IQZValues* pParams)
{
    IUnknown* const clients[] = {m_pClientContextNavigator, m_pClientNavigator};
    for (IUnknown* client : clients) {
        if (auto* hint = QZQueryAs<IQZHyperNavigateHint>(client, IID_IQZHyperNavigateHint)) {
            const QZRESULT res = hint->Hint(pszURL, pszTarget, pParams);
            hint->Release();
            return res;
        }
    }
    return QZR_NOTIMPL;
}

QZRESULT PlayerHyperNavigate::HandleCommands(const char* pszURL, const char* pszTarget, IQZValues* pParams)
{
    if (IsNavigationCommand(pszURL))
        return RunCommand(pszURL);
    if (!pszTarget || strcasecmp(pszTarget, "_player") != 0)
        return QZR_FAIL;

    // Content of a presentation from a server may not open a file or memory of this machine.
    IQZRequest* request = nullptr;
    const bool bRefused = LeadsFromNetworkToLocal(PresentationURL(request), pszURL);
    QZReleaseAndNull(request);
    if (bRefused)
        return QZR_FAIL;
    OpenInPlayer(pszURL, pParams);
    return QZR_OK;
}

const char* PlayerHyperNavigate::PresentationURL(IQZRequest*& pRequest)
{
    const char* pszURL = nullptr;
    if (auto* player2 = QZQueryAs<IQZPlayer2>(m_pPlayer, IID_IQZPlayer2)) {
        if (QZ_SUCCEEDED(player2->GetRequest(pRequest)) && pRequest)
            pRequest->GetURL(pszURL);
        player2->Release();
    }
    return pszURL;
}

QZRESULT PlayerHyperNavigate::RunCommand(const char* pszURL)
{
    NavigationCommand command = NavigationCommand::Play;
    std::string argument;
    const QZRESULT res = ParseNavigationCommand(pszURL, command, argument);
    if (QZ_FAILED(res))
        return res;
    switch (command) {
    case NavigationCommand::Seek: {
        if (!m_pPlayer)
            return QZR_NOTIMPL;
        const uint32_t ulTime = NPTime(argument.c_str());
        return m_pOwner ? m_pOwner->Seek(ulTime, true) : m_pPlayer->Seek(ulTime);
    }
    case NavigationCommand::Play:
        return argument.empty() && m_pPlayer ? m_pPlayer->Begin() : QZR_NOTIMPL;
    case NavigationCommand::Pause:
        return argument.empty() && m_pPlayer ? m_pPlayer->Pause() : QZR_NOTIMPL;
    case NavigationCommand::Stop:
        return argument.empty() && m_pPlayer ? m_pPlayer->Stop() : QZR_NOTIMPL;
    case NavigationCommand::PreviousClip:
        return argument.empty() ? ChangeGroup(-1) : QZR_NOTIMPL;
    case NavigationCommand::NextClip:
        return argument.empty() ? ChangeGroup(1) : QZR_NOTIMPL;
    case NavigationCommand::AdsCookies:
        return RequestAdsCookies(argument.c_str());
    }
    return QZR_NOTIMPL;
}

QZRESULT PlayerHyperNavigate::ChangeGroup(int iStep)
{
    uint16_t unCurrent = 0;
    if (!m_pGroupManager || QZ_FAILED(m_pGroupManager->GetCurrentGroup(unCurrent)))
        return QZR_NOTIMPL;
    const int iTarget = unCurrent + iStep;
    if (iTarget < 0 || iTarget >= m_pGroupManager->GetGroupCount())
        return QZR_NOTIMPL;
    return m_pGroupManager->SetCurrentGroup(static_cast<uint16_t>(iTarget));
}

QZRESULT PlayerHyperNavigate::OpenInPlayer(const char* pszURL, IQZValues* pParams)
{
    QZReleaseAndNull(m_pPendingRequest);
    if (auto* factory = QZQueryAs<IQZCommonClassFactory>(m_pPlayer, IID_IQZCommonClassFactory)) {
        IQZRequest* request = nullptr;
        if (QZ_SUCCEEDED(factory->CreateInstance(IID_IQZRequest, reinterpret_cast<void**>(&request))) && request) {
            request->SetURL(pszURL);
            if (pParams)
                request->SetRequestHeaders(pParams);
            m_pPendingRequest = request;
        }
        factory->Release();
    }
    if (!m_pScheduler || !m_pPendingRequest)
        return Func();
    if (!m_ulPendingCallback)
        m_ulPendingCallback = m_pScheduler->RelativeEnter(static_cast<IQZCallback*>(this), 0);
    return QZR_OK;
}

QZRESULT PlayerHyperNavigate::Func()
{
    m_ulPendingCallback = 0;
    if (m_pPlayer && m_pPendingRequest) {
        // The player may close this navigator while it opens the request.
        AddRef();
        IQZRequest* request = m_pPendingRequest;
        m_pPendingRequest = nullptr;
        IQZPlayer* player = m_pPlayer;
        player->AddRef();
        if (auto* player2 = QZQueryAs<IQZPlayer2>(player, IID_IQZPlayer2)) {
            player2->OpenRequest(request);
            player2->Release();
        }
        player->Begin();
        player->Release();
        request->Release();
        Release();
    }
    return QZR_OK;
}

QZRESULT PlayerHyperNavigate::RequestAdsCookies(const char* pszURL)
{
    // Content chooses the URL: only web servers are asked.
    if (!IsHTTPURL(pszURL))
        return QZR_FAIL;
    auto* factory = QZQueryAs<IQZCommonClassFactory>(m_pPlayer, IID_IQZCommonClassFactory);
    IQZFileSystemManager* manager = nullptr;
    if (!factory || QZ_FAILED(factory->CreateInstance(IID_IQZFileSystemManager, reinterpret_cast<void**>(&manager))) ||
        !manager || QZ_FAILED(manager->Init(static_cast<IQZFileSystemManagerResponse*>(this)))) {
        QZReleaseAndNull(manager);
        QZReleaseAndNull(factory);
        return QZR_FAIL;
    }

    IQZRequest* request = nullptr;
    if (auto* preferences = QZQueryAs<IQZPreferences>(m_pPlayer, IID_IQZPreferences)) {
        auto* registry = QZQueryAs<IQZRegistry>(m_pPlayer, IID_IQZRegistry);
        ::SetRequest(pszURL, false, preferences, registry, nullptr, factory, request);
        QZReleaseAndNull(registry);
        preferences->Release();
    }
    const QZRESULT res = manager->GetNewFileObject(request, nullptr);
    QZReleaseAndNull(request);
    manager->Release();
    factory->Release();
    return res;
}

QZRESULT PlayerHyperNavigate::FileObjectReady(QZRESULT, IUnknown* pFileObject)
{
    auto* fileObject = QZQueryAs<IQZFileObject>(pFileObject, IID_IQZFileObject);
    if (!fileObject)
        return QZR_FAIL;
    QZReleaseAndNull(m_pCookieFileObject);
    m_pCookieFileObject = fileObject;
    auto* redirect = QZQueryAs<IQZHTTPRedirect>(pFileObject, IID_IQZHTTPRedirect);
    if (!redirect)
        return QZR_FAIL;
    const QZRESULT res = redirect->Init(static_cast<IQZHTTPRedirectResponse*>(this));
    redirect->Release();
    return res;
}

QZRESULT PlayerHyperNavigate::RedirectDone(IQZBuffer* pLocation)
{
    if (!pLocation || !m_pClientNavigator)
        return QZR_OK;
    const std::string location(BufferTextView(pLocation));
    // Only a web location is handed on; the object does not follow any other either.
    if (!IsHTTPURL(location.c_str()))
        return QZR_OK;
    return m_pClientNavigator->GoToURL(location.c_str(), nullptr);
}
