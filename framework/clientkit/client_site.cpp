/*
 * Wraps one engine site and ties it to the app's window. A root site goes through Create, which
 * makes a windowed site, attaches this object as its watcher and registers it with the site
 * manager; a child goes through CreateChild and gets its site from the parent. Destroy undoes this
 * and comes before the last release, since the destructor merely drops references. Resizes run
 * both ways, from the app through SetSize and from the engine through ChangingSize, and two depth
 * counters keep one direction from echoing into the other.
 */
#include "framework/clientkit/client_site.h"

#include "framework/clientkit/client_site_supplier.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_guids.h"

namespace {

// Raised for the length of a call.
class DepthScope {
public:
    explicit DepthScope(uint32_t& ulDepth) : m_ulDepth(ulDepth) { ++m_ulDepth; }
    ~DepthScope() { --m_ulDepth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    uint32_t& m_ulDepth;
};

}  // namespace

CQZClientSite::CQZClientSite(uint32_t ulRequestId, IQZPlayer* pPlayer, CQZClientSite* pParent,
                             CQZClientSiteSupplier* pSupplier)
    : m_ulRequestId(ulRequestId), m_pPlayer(pPlayer), m_pParent(pParent), m_pSupplier(pSupplier)
{
    // Stays null when the player offers no site manager; the later uses check for that and go on
    // without registering.
    m_pSiteManager = QZQueryAs<IQZSiteManager>(pPlayer, IID_IQZSiteManager);
    if (m_pParent)
        m_pParent->AddRef();
}

CQZClientSite::~CQZClientSite()
{
    QZReleaseAndNull(m_pParent);
    QZReleaseAndNull(m_pSite);
    QZReleaseAndNull(m_pSiteManager);
}

QZRESULT CQZClientSite::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteWatcher), QZ_QI_ENTRY(IQZSiteWatcher)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZClientSite::ChangingPosition(QZxPoint, QZxPoint& newPosition)
{
    if (const SQZClientWindow* window = m_pSupplier->GetWindow()) {
        newPosition.x = static_cast<int32_t>(window->x);
        newPosition.y = static_cast<int32_t>(window->y);
    }
    return QZR_OK;
}

QZRESULT CQZClientSite::ChangingSize(QZxSize, QZxSize& newSize)
{
    // A nonzero resize depth means the app's own SetSize led here, so the size is no wish of the
    // content and isn't reported. Otherwise a renderer asking for 640x480 in a 1280x720 window has
    // 640x480 reported as the ideal size, while newSize leaves here as 1280x720.
    if (m_ulResizeDepth == 0) {
        DepthScope scope(m_ulIdealSizeDepth);
        m_pSupplier->OnChangedIdealSize(this, newSize);
    }
    // Read after the report, so a window record the app changed in its callback already counts.
    if (const SQZClientWindow* window = m_pSupplier->GetWindow()) {
        newSize.cx = static_cast<int32_t>(window->width);
        newSize.cy = static_cast<int32_t>(window->height);
    }
    return QZR_OK;
}

void CQZClientSite::TranslateSiteProperties(IQZValues* pRequest, IQZValues* pSite)
{
    if (!pRequest || !pSite)
        return;
    const std::string playTo = PropertyText(pRequest, "playto");
    if (!playTo.empty()) {
        SetCStringPropertyCCF(pSite, "channel", playTo.c_str(), m_pPlayer);
        return;
    }
    const std::string name = PropertyText(pRequest, "name");
    if (!name.empty())
        SetCStringPropertyCCF(pSite, "LayoutGroup", name.c_str(), m_pPlayer);
}

QZRESULT CQZClientSite::Create(SQZClientWindow* pWindow, IQZValues* pProperties)
{
    auto* factory = QZQueryAs<IQZCommonClassFactory>(m_pPlayer, IID_IQZCommonClassFactory);
    IUnknown* object = nullptr;
    if (factory)
        factory->CreateInstance(IID_IQZSiteWindowed, reinterpret_cast<void**>(&object));
    QZReleaseAndNull(factory);
    auto* windowed = QZQueryAs<IQZSiteWindowed>(object, IID_IQZSiteWindowed);
    QZReleaseAndNull(object);
    if (!windowed)
        return QZR_FAIL;
    if (auto* values = QZQueryAs<IQZValues>(windowed, IID_IQZValues)) {
        TranslateSiteProperties(pProperties, values);
        values->Release();
    }
    // From here the first failure skips the remaining steps and becomes the result. A player
    // without a site manager doesn't count as a failure, but a site without IQZSite2 does, because
    // it can't be shown.
    m_pWindow = pWindow;
    QZRESULT result = windowed->AttachWindow(QZEngineWindow(pWindow));
    if (QZ_SUCCEEDED(result))
        result = windowed->QueryInterface(IID_IQZSite, reinterpret_cast<void**>(&m_pSite));
    if (QZ_SUCCEEDED(result))
        result = m_pSite->AttachWatcher(this);
    if (QZ_SUCCEEDED(result) && m_pSiteManager)
        result = m_pSiteManager->AddSite(m_pSite);
    if (QZ_SUCCEEDED(result)) {
        auto* site2 = QZQueryAs<IQZSite2>(m_pSite, IID_IQZSite2);
        result = site2 ? site2->ShowSite(true) : QZR_NOINTERFACE;
        QZReleaseAndNull(site2);
    }
    windowed->Release();
    return result;
}

QZRESULT CQZClientSite::CreateChild(IQZValues* pProperties)
{
    // Needs a parent whose own site exists, and refuses a second call that would overwrite the
    // site held here.
    if (!m_pParent || m_pSite || !m_pParent->m_pSite)
        return QZR_FAIL;
    // Success without a site is turned into QZR_FAIL, so the code below can rely on m_pSite.
    QZRESULT result = m_pParent->m_pSite->CreateChild(m_pSite);
    if (QZ_FAILED(result) || !m_pSite)
        return QZ_FAILED(result) ? result : QZR_FAIL;
    if (auto* values = QZQueryAs<IQZValues>(m_pSite, IID_IQZValues)) {
        TranslateSiteProperties(pProperties, values);
        values->Release();
    }
    if (m_pSiteManager)
        result = m_pSiteManager->AddSite(m_pSite);
    return result;
}

void CQZClientSite::Destroy()
{
    if (!m_pSite)
        return;
    // Manager and parent are told while the reference is still held; it is given up last.
    if (m_pSiteManager)
        m_pSiteManager->RemoveSite(m_pSite);
    if (m_pParent) {
        if (m_pParent->m_pSite)
            m_pParent->m_pSite->DestroyChild(m_pSite);
    } else {
        m_pSite->DetachWatcher();
        if (auto* windowed = QZQueryAs<IQZSiteWindowed>(m_pSite, IID_IQZSiteWindowed)) {
            windowed->DetachWindow();
            windowed->Release();
        }
    }
    QZReleaseAndNull(m_pSite);
}

QZRESULT CQZClientSite::SetSize(QZxSize size)
{
    // Reached when the app resizes from inside its ideal-size callback. The call succeeds without
    // touching the engine site, as ChangingSize is still running and will take the window's size
    // itself.
    if (m_ulIdealSizeDepth)
        return QZR_OK;
    if (!m_pSite)
        return QZR_FAIL;
    DepthScope scope(m_ulResizeDepth);
    return m_pSite->SetSize(size);
}

QZRESULT CQZClientSite::SetStatus(const char* pszText)
{
    auto* status = QZQueryAs<IQZStatusMessage>(m_pSite, IID_IQZStatusMessage);
    if (!status)
        return QZR_FAIL;
    const QZRESULT result = status->SetStatus(pszText);
    status->Release();
    return result;
}

namespace {

void DrawTree(IQZSite* pSite, const QZxRect& rect)
{
    // Each child gets the same rectangle; GetNthChildSite hands over a reference that is released
    // after the child's subtree is drawn.
    if (auto* tree = QZQueryAs<IQZSiteTreeNavigation>(pSite, IID_IQZSiteTreeNavigation)) {
        const uint32_t count = tree->GetNumberOfChildSites();
        for (uint32_t i = 0; i < count; ++i) {
            IQZSite* child = nullptr;
            if (QZ_SUCCEEDED(tree->GetNthChildSite(i, child)) && child) {
                DrawTree(child, rect);
                child->Release();
            }
        }
        tree->Release();
    }
    pSite->DamageRect(rect);
    pSite->ForceRedraw();
}

}  // namespace

void CQZClientSite::Draw(const QZxRect& rect)
{
    if (m_pSite)
        DrawTree(m_pSite, rect);
}
