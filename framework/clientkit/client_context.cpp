#include "framework/clientkit/client_context.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/clientkit/client_buffer.h"
#include "framework/clientkit/client_engine_context.h"
#include "framework/clientkit/client_player_interface.h"
#include "framework/engine/error_sink_interfaces.h"
#include "framework/engine/url_schemes.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_player_interfaces.h"

namespace {

constexpr char kContextWindow[] = "_kzcontextwin";

bool EqualsIgnoringCase(const char* psz, const char* pszOther)
{
    return psz && strcasecmp(psz, pszOther) == 0;
}

// The part without white space at either end; absent when nothing is left.
std::optional<std::string> Stripped(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

// The URL the player's current request was opened with, empty without one.
std::string OpenedURL(IQZClientPlayer* pClientPlayer)
{
    uint32_t length = 0;
    pClientPlayer->GetOpenedURL(nullptr, 0, &length);
    if (length == 0)
        return {};
    std::vector<char> url(length);
    if (!pClientPlayer->GetOpenedURL(url.data(), length, &length))
        return {};
    return url.data();
}

}  // namespace

CQZClientContext::CQZClientContext(void* pUserInfo, IQZClientPlayer* pClientPlayer, IUnknown* pSiteSupplier,
                                   IUnknown* pSink, const QZClientCallbacks* pCallbacks)
    : m_pUserInfo(pUserInfo),
      m_pClientPlayer(pClientPlayer),
      m_pSiteSupplier(pSiteSupplier),
      m_pSink(pSink),
      m_pCallbacks(pCallbacks)
{
}

CQZClientContext::~CQZClientContext()
{
    QZReleaseAndNull(m_pPendingAuthentication);
}

QZRESULT CQZClientContext::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (iid == IID_IQZSiteSupplier && m_pSiteSupplier && QZ_SUCCEEDED(m_pSiteSupplier->QueryInterface(iid, out)))
        return QZR_OK;
    if (iid == IID_IQZErrorSink && m_pSink && QZ_SUCCEEDED(m_pSink->QueryInterface(iid, out)))
        return QZR_OK;
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate),  QZ_QI_ENTRY(IQZHyperNavigate),         QZ_QI_ENTRY(IQZHyperNavigate2),
        QZ_QI_ENTRY(IQZHyperNavigateWithContext), QZ_QI_ENTRY(IQZUpgradeHandler),      QZ_QI_ENTRY(IQZStatusMessage),
        QZ_QI_ENTRY(IQZAuthenticationManager),  QZ_QI_ENTRY(IQZAuthenticationManager2),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZClientContext::GoToURL(const char* pszURL, const char* pszTarget)
{
    return Execute(pszURL, pszTarget, nullptr, nullptr, nullptr);
}

QZRESULT CQZClientContext::ExecuteWithContext(const char* pszURL, const char* pszTarget, const char* pszApplication,
                                              const char* pszRegion, IQZValues* pParams, IUnknown*)
{
    return Execute(pszURL, pszTarget, pszApplication, pszRegion, pParams);
}

QZRESULT CQZClientContext::Execute(const char* pszURL, const char* pszTarget, const char*, const char*,
                                   IQZValues* pParams)
{
    uint32_t autoActivated = 0;
    if (pParams && QZ_FAILED(pParams->GetPropertyULONG32("AutoActivated", autoActivated)))
        autoActivated = 0;
    const bool toContextWindow = (pszTarget && *pszTarget && EqualsIgnoringCase(pszTarget, kContextWindow)) ||
                                 (pParams && EqualsIgnoringCase(PropertyText(pParams, "sendTo").c_str(), kContextWindow));
    bool taken = false;
    if (toContextWindow) {
        std::string url = pszURL ? pszURL : "";
        url += url.find('?') != std::string::npos ? "&" : "?";
        url += "kztarget=";
        url += kContextWindow;
        if (pParams) {
            const std::string width = PropertyText(pParams, "width");
            const std::string height = PropertyText(pParams, "height");
            if (!width.empty())
                url += "&kzcontextwidth=" + width;
            if (!height.empty())
                url += "&kzcontextheight=" + height;
        }
        taken = CallGoToURLCallback(url.c_str(), nullptr, autoActivated != 0);
    } else {
        taken = CallGoToURLCallback(pszURL, pszTarget, autoActivated != 0);
    }
    return taken ? QZR_OK : QZR_NOTIMPL;
}

bool CQZClientContext::CallGoToURLCallback(const char* pszURL, const char* pszTarget, bool bAutoActivated)
{
    if (!pszURL || !*pszURL)
        return false;
    if (const char* colon = std::strchr(pszURL, ':')) {
        const std::string scheme(pszURL, colon);
        // Streaming URLs are not handed to the app.
        if (scheme == "rtsp" || scheme == "qjm")
            return false;
        if (scheme == "command")
            return HandleURLCommand(colon + 1, pszTarget, bAutoActivated);
    }
    if (pszTarget && EqualsIgnoringCase(pszTarget, "_player"))
        return false;
    return m_pCallbacks->GoToURL && m_pCallbacks->GoToURL(m_pUserInfo, pszURL, pszTarget, false, bAutoActivated);
}

bool CQZClientContext::HandleURLCommand(const char* pszCommand, const char* pszOuterTarget, bool bAutoActivated)
{
    static constexpr char kOpenWindow[] = "openwindow";
    constexpr size_t kWordLength = sizeof(kOpenWindow) - 1;
    if (!pszCommand || strncasecmp(pszCommand, kOpenWindow, kWordLength) != 0)
        return false;
    const std::string_view command(pszCommand);
    const size_t open = command.find('(', kWordLength);
    const size_t close = open == std::string_view::npos ? open : command.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    const std::string_view inner = command.substr(open + 1, close - open - 1);
    std::optional<std::string> name;
    std::optional<std::string> url;
    const size_t comma = inner.find(',');
    if (comma == std::string_view::npos) {
        url = Stripped(inner);
    } else {
        name = Stripped(inner.substr(0, comma));
        const size_t second = inner.find(',', comma + 1);
        url = Stripped(inner.substr(comma + 1, second == std::string_view::npos ? second : second - comma - 1));
    }
    if (name && (EqualsIgnoringCase(name->c_str(), "_self") || EqualsIgnoringCase(name->c_str(), "_current"))) {
        if (!m_pClientPlayer)
            return false;
        // A presentation from a server may not open local files in the player.
        if (url && LeadsFromNetworkToLocal(OpenedURL(m_pClientPlayer).c_str(), url->c_str()))
            return false;
        m_pClientPlayer->OpenURL(url ? url->c_str() : nullptr, nullptr);
        m_pClientPlayer->Play();
        return true;
    }
    if (!m_pCallbacks->GoToURL)
        return false;
    return m_pCallbacks->GoToURL(m_pUserInfo, url ? url->c_str() : nullptr, name ? name->c_str() : nullptr,
                                 EqualsIgnoringCase(pszOuterTarget, "_player"), bAutoActivated);
}

QZRESULT CQZClientContext::SetStatus(const char* pszText)
{
    if (m_pCallbacks->OnStatusChanged)
        m_pCallbacks->OnStatusChanged(m_pUserInfo, pszText);
    return QZR_OK;
}

QZRESULT CQZClientContext::HandleAuthenticationRequest(IQZAuthenticationManagerResponse* pResponse)
{
    return HandleAuthenticationRequest2(pResponse, nullptr);
}

QZRESULT CQZClientContext::HandleAuthenticationRequest2(IQZAuthenticationManagerResponse* pResponse,
                                                        IQZValues* pHeaders)
{
    if (!pResponse)
        return QZR_INVALID_PARAMETER;
    if (!m_pCallbacks->RequestAuthentication)
        return pResponse->AuthenticationRequestDone(QZR_NOT_AUTHORIZED, nullptr, nullptr);
    std::optional<std::string> server;
    std::optional<std::string> realm;
    bool proxy = false;
    if (pHeaders) {
        if (std::string text = PropertyText(pHeaders, "_server"); !text.empty())
            server = text;
        if (std::string text = PropertyText(pHeaders, "realm"); !text.empty())
            realm = text;
        proxy = PropertyText(pHeaders, "WWW-Authenticate").empty() &&
                !PropertyText(pHeaders, "Proxy-Authenticate").empty();
    }
    pResponse->AddRef();
    {
        std::lock_guard lock(m_authMutex);
        QZReleaseAndNull(m_pPendingAuthentication);
        m_pPendingAuthentication = pResponse;
    }
    if (m_pCallbacks->RequestAuthentication(m_pUserInfo, server ? server->c_str() : nullptr,
                                            realm ? realm->c_str() : nullptr, proxy))
        return QZR_OK;
    IQZAuthenticationManagerResponse* declined = nullptr;
    {
        std::lock_guard lock(m_authMutex);
        if (m_pPendingAuthentication == pResponse) {
            declined = m_pPendingAuthentication;
            m_pPendingAuthentication = nullptr;
        }
    }
    const QZRESULT result = pResponse->AuthenticationRequestDone(QZR_NOT_AUTHORIZED, nullptr, nullptr);
    QZReleaseAndNull(declined);
    return result;
}

QZRESULT CQZClientContext::Authenticate(bool bAccept, const char* pszUser, const char* pszPassword)
{
    IQZAuthenticationManagerResponse* pending = nullptr;
    {
        std::lock_guard lock(m_authMutex);
        pending = m_pPendingAuthentication;
        m_pPendingAuthentication = nullptr;
    }
    if (!pending)
        return QZR_UNEXPECTED;
    const QZRESULT result = bAccept ? pending->AuthenticationRequestDone(QZR_OK, pszUser, pszPassword)
                                    : pending->AuthenticationRequestDone(QZR_NOT_AUTHORIZED, nullptr, nullptr);
    pending->Release();
    return result;
}

void CQZClientContext::Detach()
{
    m_pClientPlayer = nullptr;
    m_pSiteSupplier = nullptr;
    m_pSink = nullptr;
}

bool CQZClientContext::HasPendingAuthentication()
{
    std::lock_guard lock(m_authMutex);
    return m_pPendingAuthentication != nullptr;
}

void CQZClientContext::ReleasePendingAuthentication()
{
    std::lock_guard lock(m_authMutex);
    QZReleaseAndNull(m_pPendingAuthentication);
}

namespace {

// The entries' component names in order, empty names left out.
std::vector<std::string> ComponentNames(IQZUpgradeCollectionEntries* pEntries)
{
    std::vector<std::string> names;
    const uint32_t count = pEntries->GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        auto* name = new (std::nothrow) CQZClientBuffer;
        if (!name)
            break;
        name->AddRef();
        pEntries->GetComponentName(i, name);
        std::string text(BufferTextView(name));
        name->Release();
        if (!text.empty())
            names.push_back(std::move(text));
    }
    return names;
}

// The URL of the player's last source when it names a scheme ("://" within its first six
// characters), or empty.
std::string LastSourceURL(IQZPlayer* pPlayer)
{
    const uint16_t count = pPlayer->GetSourceCount();
    if (count == 0)
        return {};
    IUnknown* source = nullptr;
    if (QZ_FAILED(pPlayer->GetSource(static_cast<uint16_t>(count - 1), source)) || !source)
        return {};
    std::string url;
    if (auto* streamSource = QZQueryAs<IQZStreamSource>(source, IID_IQZStreamSource)) {
        const char* pszURL = streamSource->GetURL();
        if (pszURL && std::string_view(pszURL).find("://") < 6)
            url = pszURL;
        streamSource->Release();
    }
    source->Release();
    return url;
}

// The URL of the presentation that needs the components: the last source's, else the player's
// current request's.
std::string UpgradeURL(IQZClientPlayer* pClientPlayer)
{
    IQZPlayer* player = nullptr;
    if (QZ_FAILED(pClientPlayer->GetQZPlayer(&player)) || !player)
        return {};
    std::string url = LastSourceURL(player);
    if (url.empty()) {
        if (auto* player2 = QZQueryAs<IQZPlayer2>(player, IID_IQZPlayer2)) {
            IQZRequest* request = nullptr;
            const char* pszURL = nullptr;
            if (QZ_SUCCEEDED(player2->GetRequest(request)) && request && QZ_SUCCEEDED(request->GetURL(pszURL)) &&
                pszURL)
                url = pszURL;
            QZReleaseAndNull(request);
            player2->Release();
        }
    }
    player->Release();
    return url;
}

}  // namespace

QZRESULT CQZClientContext::RequestUpgrade(IUnknown* pCollection, bool bBlocking)
{
    m_bUpgradeRequested = true;
    if (!pCollection)
        return QZR_INVALID_PARAMETER;
    if (!m_pCallbacks->RequestUpgrade)
        return QZR_FAIL;
    auto* entries = QZQueryAs<IQZUpgradeCollectionEntries>(pCollection, IID_IQZUpgradeCollectionEntries);
    if (!entries || entries->GetCount() == 0) {
        QZReleaseAndNull(entries);
        return QZR_INVALID_PARAMETER;
    }
    const std::string url = m_pClientPlayer ? UpgradeURL(m_pClientPlayer) : std::string();
    const std::vector<std::string> names = ComponentNames(entries);
    entries->Release();
    if (names.empty())
        return QZR_CANCELLED;
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    const bool accepted = m_pCallbacks->RequestUpgrade(m_pUserInfo, url.empty() ? nullptr : url.c_str(),
                                                       static_cast<uint32_t>(pointers.size()), pointers.data(),
                                                       bBlocking);
    return accepted ? QZR_OK : QZR_CANCELLED;
}

QZRESULT CQZClientContext::HasComponents(IUnknown* pCollection)
{
    if (!pCollection)
        return QZR_INVALID_PARAMETER;
    if (!m_pCallbacks->HasComponent)
        return QZR_FAIL;
    auto* entries = QZQueryAs<IQZUpgradeCollectionEntries>(pCollection, IID_IQZUpgradeCollectionEntries);
    if (!entries || entries->GetCount() == 0) {
        QZReleaseAndNull(entries);
        return QZR_INVALID_PARAMETER;
    }
    for (uint32_t i = entries->GetCount(); i-- > 0;) {
        auto* name = new (std::nothrow) CQZClientBuffer;
        if (!name)
            break;
        name->AddRef();
        entries->GetComponentName(i, name);
        const std::string text(BufferTextView(name));
        name->Release();
        if (text.empty() || m_pCallbacks->HasComponent(m_pUserInfo, text.c_str()))
            entries->Remove(i);
    }
    const bool remaining = entries->GetCount() != 0;
    entries->Release();
    return remaining ? QZR_FAIL : QZR_OK;
}
