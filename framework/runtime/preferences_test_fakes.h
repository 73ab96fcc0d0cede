// Test stand-ins for the engine context's preferences: an in-memory preference store, and a
// context that answers the minimal class factory and that store.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"

// Values are stored as the bytes written; ReadPref hands out a new buffer of them.
class FakePreferences : public IQZPreferences {
public:
    virtual ~FakePreferences() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPreferences), QZ_QI_ENTRY(IQZPreferences)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT ReadPref(const char* pszName, IQZBuffer*& pBuffer) override
    {
        auto it = m_values.find(pszName);
        if (it == m_values.end())
            return QZR_FAIL;
        auto* pNew = new CQZBuffer;
        pNew->AddRef();
        pNew->Set(reinterpret_cast<const uint8_t*>(it->second.data()), static_cast<uint32_t>(it->second.size()));
        pBuffer = pNew;
        return QZR_OK;
    }
    QZRESULT WritePref(const char* pszName, IQZBuffer* pBuffer) override
    {
        if (!pszName || !pBuffer)
            return QZR_INVALID_PARAMETER;
        m_values[pszName] = std::string(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        return QZR_OK;
    }

    // Stores the text with its NUL, as the host's callbacks do.
    void SetText(const std::string& name, const std::string& text) { m_values[name] = text + '\0'; }
    std::map<std::string, std::string> m_values;
};

// A context answering IQZCommonClassFactory (the minimal factory) and IQZPreferences.
class FakePreferencesContext : public IUnknown {
public:
    FakePreferencesContext()
    {
        m_pFactory->AddRef();
        m_pPrefs->AddRef();
    }
    virtual ~FakePreferencesContext()
    {
        m_pFactory->Release();
        m_pPrefs->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown)) {
            AddRef();
            *out = static_cast<IUnknown*>(this);
            return QZR_OK;
        }
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory) && m_bOffersFactory)
            return m_pFactory->QueryInterface(iid, out);
        if (IsEqualGUID(iid, IID_IQZPreferences) && m_bOffersPreferences)
            return m_pPrefs->QueryInterface(iid, out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

    FakePreferences& Prefs() { return *m_pPrefs; }

    bool m_bOffersFactory = true;
    bool m_bOffersPreferences = true;

private:
    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
    FakePreferences* m_pPrefs = new FakePreferences;
};
