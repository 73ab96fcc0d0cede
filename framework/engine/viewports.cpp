/*
 * Keeps open viewports in a map by name and passes each change to one supplier and then to a list
 * of sinks. A viewport's own operations only forward its name to its manager, which does the
 * telling. The map owns one reference on each viewport and callers may hold more, so a viewport
 * can outlive its entry and the manager; it is therefore detached before the map's reference is
 * released. The supplier is looked up only while a viewport is being opened, so the other changes
 * reach nobody until an open has found one.
 */
#include "framework/engine/viewports.h"

#include <algorithm>
#include <utility>

#include "framework/runtime/buffer_text_view.h"

QZViewPort::QZViewPort(std::string name, IQZValues* pProperties, QZViewPortManager* pManager)
    : m_name(std::move(name)), m_pProperties(pProperties), m_pManager(pManager)
{
    if (m_pProperties)
        m_pProperties->AddRef();
}

QZViewPort::~QZViewPort() { QZReleaseAndNull(m_pProperties); }

QZRESULT QZViewPort::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZViewPort), QZ_QI_ENTRY(IQZViewPort)};
    return QIFind(entries, iid, out);
}

QZRESULT QZViewPort::GetProperties(IQZValues*& pProperties)
{
    pProperties = m_pProperties;
    if (pProperties)
        pProperties->AddRef();
    return QZR_OK;
}

QZRESULT QZViewPort::Show() { return m_pManager ? m_pManager->OnViewPortShow(m_name.c_str()) : QZR_FAIL; }

QZRESULT QZViewPort::Hide() { return m_pManager ? m_pManager->OnViewPortHide(m_name.c_str()) : QZR_FAIL; }

QZRESULT QZViewPort::SetFocus() { return m_pManager ? m_pManager->OnViewPortFocus(m_name.c_str()) : QZR_FAIL; }

QZRESULT QZViewPort::SetZOrder(int32_t lZOrder)
{
    return m_pManager ? m_pManager->OnViewPortZOrder(m_name.c_str(), lZOrder) : QZR_FAIL;
}

// Close can run twice, here and by an earlier explicit call: it leaves the containers empty and
// the pointers null.
QZViewPortManager::~QZViewPortManager() { Close(); }

QZRESULT QZViewPortManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZViewPortManager), QZ_QI_ENTRY(IQZViewPortManager)};
    return QIFind(entries, iid, out);
}

// A failed lookup is not remembered, so each call asks again until the player answers or Close
// forgets it. The reference QueryInterface hands out is kept until Close.
IQZViewPortSupplier* QZViewPortManager::Supplier()
{
    if (!m_pSupplier && m_pPlayer) {
        void* found = nullptr;
        if (QZ_SUCCEEDED(m_pPlayer->QueryInterface(IID_IQZViewPortSupplier, &found)))
            m_pSupplier = static_cast<IQZViewPortSupplier*>(found);
    }
    return m_pSupplier;
}

template <class F>
QZRESULT QZViewPortManager::TellAll(F call)
{
    // Reads the stored pointer and does not look the supplier up, so without one the sinks hear
    // nothing either.
    if (!m_pSupplier)
        return QZR_FAIL;
    call(m_pSupplier);
    // The loop runs over a copy, so a callback that adds or removes a sink does not invalidate its
    // iterators.
    for (IQZViewPortSink* pSink : std::vector<IQZViewPortSink*>(m_sinks))
        call(pSink);
    return QZR_OK;
}

QZRESULT QZViewPortManager::OpenViewPort(IQZValues* pProperties, IUnknown* pSiteUser)
{
    std::string name = PropertyText(pProperties, "playto");
    if (!pProperties || name.empty())
        return QZR_FAIL;
    auto* pViewPort = new QZViewPort(name, pProperties, this);
    // This reference belongs to the map.
    pViewPort->AddRef();
    // A viewport of the same name is replaced, and the map's reference on it released.
    auto [it, inserted] = m_viewPorts.try_emplace(name, pViewPort);
    if (!inserted) {
        // A caller may still hold the replaced viewport. Detached, it answers QZR_FAIL instead of
        // acting under a name that now belongs to the new one.
        it->second->DetachManager();
        it->second->Release();
        it->second = pViewPort;
    }
    // The map is already up to date here, so a listener can look the new viewport up by name.
    // TellAll does not fit, as the supplier takes the properties and site user where the sinks
    // take the name.
    if (IQZViewPortSupplier* pSupplier = Supplier()) {
        pSupplier->OnViewPortOpen(pProperties, pSiteUser);
        for (IQZViewPortSink* pSink : std::vector<IQZViewPortSink*>(m_sinks))
            pSink->OnViewPortOpen(name.c_str());
    }
    return QZR_OK;
}

QZRESULT QZViewPortManager::GetViewPort(const char* pszName, IQZViewPort*& pViewPort)
{
    pViewPort = nullptr;
    // A null name must not reach find, which would build a std::string from it.
    auto it = pszName ? m_viewPorts.find(pszName) : m_viewPorts.end();
    if (it == m_viewPorts.end())
        return QZR_FAIL;
    pViewPort = it->second;
    pViewPort->AddRef();
    return QZR_OK;
}

QZRESULT QZViewPortManager::CloseViewPort(const char* pszName)
{
    // The text is copied because pszName may point into the viewport's own name, which the Release
    // below can free before the listeners are told.
    const std::string name = pszName ? pszName : "";
    auto it = m_viewPorts.find(name);
    if (it != m_viewPorts.end()) {
        QZViewPort* pViewPort = it->second;
        m_viewPorts.erase(it);
        pViewPort->DetachManager();
        pViewPort->Release();
    }
    TellAll([&name](auto* pListener) { pListener->OnViewPortClose(name.c_str()); });
    return QZR_OK;
}

QZRESULT QZViewPortManager::AddViewPortSink(IQZViewPortSink* pSink)
{
    if (!pSink)
        return QZR_UNEXPECTED;
    pSink->AddRef();
    m_sinks.push_back(pSink);
    return QZR_OK;
}

QZRESULT QZViewPortManager::RemoveViewPortSink(IQZViewPortSink* pSink)
{
    // Removes one entry per call: a sink added twice holds two references and needs two removals.
    auto it = std::find(m_sinks.begin(), m_sinks.end(), pSink);
    if (it == m_sinks.end())
        return QZR_UNEXPECTED;
    m_sinks.erase(it);
    pSink->Release();
    return QZR_OK;
}

QZRESULT QZViewPortManager::OnViewPortShow(const char* pszName)
{
    return TellAll([pszName](auto* pListener) { pListener->OnViewPortShow(pszName); });
}

QZRESULT QZViewPortManager::OnViewPortHide(const char* pszName)
{
    return TellAll([pszName](auto* pListener) { pListener->OnViewPortHide(pszName); });
}

QZRESULT QZViewPortManager::OnViewPortFocus(const char* pszName)
{
    return TellAll([pszName](auto* pListener) { pListener->OnViewPortFocus(pszName); });
}

QZRESULT QZViewPortManager::OnViewPortZOrder(const char* pszName, int32_t lZOrder)
{
    return TellAll([pszName, lZOrder](auto* pListener) { pListener->OnViewPortZOrder(pszName, lZOrder); });
}

void QZViewPortManager::Close()
{
    for (auto& [name, pViewPort] : m_viewPorts) {
        pViewPort->DetachManager();
        pViewPort->Release();
    }
    m_viewPorts.clear();
    for (IQZViewPortSink* pSink : m_sinks)
        pSink->Release();
    m_sinks.clear();
    QZReleaseAndNull(m_pSupplier);
    m_pPlayer = nullptr;
}
