// The proxy exemption list ("NoProxyFor": hosts reached without the proxy) and the subnet
// list ("SubnetList": addresses counted as the local network). Both re-read their preference
// on every Initialize and rebuild their entries only when the text changed.
#pragma once

#include <string>

#include "framework/interfaces/network_services.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/sources/proxy_list_entries.h"

inline constexpr GUID IID_IQZProxyManager = {0x4F1C6B0E, 0x2D7A, 0x4C61, {0x9A, 0x3E, 0x51, 0x0B, 0x7D, 0x84, 0xE2, 0x19}};

class IQZProxyManager : public IUnknown {
public:
    // Takes the context's preferences once; every call re-reads the exemption list.
    virtual QZRESULT Initialize(IUnknown* pContext) = 0;
    virtual bool IsExemptionHost(const char* pszHost) = 0;

protected:
    ~IQZProxyManager() = default;
};

// The text of one list preference with the entries read from it.
class QZPreferenceList {
public:
    // Reads the preference; a missing one keeps the list, an unchanged text (ignoring case)
    // keeps the entries.
    void Refresh(IQZPreferences* pPrefs, const char* pszName);
    bool Holds(const char* pszText) const { return ListHolds(m_entries, pszText); }
    const QZListEntries& Entries() const { return m_entries; }
    void Clear();

private:
    bool m_bHasText = false;
    std::string m_text;
    QZListEntries m_entries;
};

class CQZProxyManager final : public QZProxyManager, public IQZProxyManager {
public:
    ~CQZProxyManager() override;
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT Initialize(IUnknown* pContext) override;
    bool IsExemptionHost(const char* pszHost) override { return m_list.Holds(pszHost); }
    void Close() override;
    const QZListEntries& Entries() const { return m_list.Entries(); }

private:
    IUnknown* m_pContext = nullptr;
    IQZPreferences* m_pPrefs = nullptr;
    QZPreferenceList m_list;
};

class QZSubnetManager {
public:
    explicit QZSubnetManager(IUnknown* pContext);
    ~QZSubnetManager() { Close(); }
    QZSubnetManager(const QZSubnetManager&) = delete;
    QZSubnetManager& operator=(const QZSubnetManager&) = delete;
    void Initialize();
    bool IsSubnet(const char* pszAddress) const { return m_list.Holds(pszAddress); }
    void Close();

private:
    IUnknown* m_pContext = nullptr;
    IQZPreferences* m_pPrefs = nullptr;
    QZPreferenceList m_list;
};
