// The player's viewport manager and its viewports. Open viewports are kept by name (the
// "playto" text of their properties); the application's supplier, asked of the player once
// and kept, makes their windows, and every sink hears of each change in the order the sinks
// were added. Engine thread; reference counts are atomic.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/viewport_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZViewPortManager;

class QZViewPort final : public IQZViewPort {
public:
    // Holds the properties; the manager is not held (it detaches its viewports when it closes).
    QZViewPort(std::string name, IQZValues* pProperties, QZViewPortManager* pManager);
    virtual ~QZViewPort();
    QZViewPort(const QZViewPort&) = delete;
    QZViewPort& operator=(const QZViewPort&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    const char* GetName() override { return m_name.c_str(); }
    QZRESULT GetProperties(IQZValues*& pProperties) override;
    // Each the manager's operation of the same kind with this viewport's name; QZR_FAIL once
    // the manager has closed.
    QZRESULT Show() override;
    QZRESULT Hide() override;
    QZRESULT SetFocus() override;
    QZRESULT SetZOrder(int32_t lZOrder) override;

    void DetachManager() { m_pManager = nullptr; }

private:
    std::string m_name;
    IQZValues* m_pProperties;
    QZViewPortManager* m_pManager;
};

class QZViewPortManager final : public IQZViewPortManager {
public:
    // The player (not held) is asked for the application's IQZViewPortSupplier.
    explicit QZViewPortManager(IUnknown* pPlayer) : m_pPlayer(pPlayer) {}
    virtual ~QZViewPortManager();
    QZViewPortManager(const QZViewPortManager&) = delete;
    QZViewPortManager& operator=(const QZViewPortManager&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT OpenViewPort(IQZValues* pProperties, IUnknown* pSiteUser) override;
    QZRESULT GetViewPort(const char* pszName, IQZViewPort*& pViewPort) override;
    QZRESULT CloseViewPort(const char* pszName) override;
    QZRESULT AddViewPortSink(IQZViewPortSink* pSink) override;
    QZRESULT RemoveViewPortSink(IQZViewPortSink* pSink) override;

    // QZR_FAIL without a supplier; otherwise the supplier, then every sink; QZR_OK.
    QZRESULT OnViewPortShow(const char* pszName);
    QZRESULT OnViewPortHide(const char* pszName);
    QZRESULT OnViewPortFocus(const char* pszName);
    QZRESULT OnViewPortZOrder(const char* pszName, int32_t lZOrder);

    // Releases the viewports, the sinks and the supplier; the player is forgotten.
    void Close();

private:
    // The supplier, asked of the player the first time and kept.
    IQZViewPortSupplier* Supplier();
    // The call on the supplier and then on every sink; QZR_FAIL without a supplier.
    template <class F>
    QZRESULT TellAll(F call);

    IUnknown* m_pPlayer;
    std::map<std::string, QZViewPort*> m_viewPorts;
    std::vector<IQZViewPortSink*> m_sinks;
    IQZViewPortSupplier* m_pSupplier = nullptr;
};
