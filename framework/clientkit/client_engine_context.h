// CQZClientEngineContext: the context handed to the engine at set-up. It turns the engine's
// preference and feature requests into calls of the client engine's callback table.
#pragma once

#include <cstdint>

#include "framework/clientkit/client_engine.h"
#include "framework/clientkit/client_ref_count.h"
#include "framework/interfaces/engine_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"

inline constexpr GUID IID_IQZUpgradeCollectionEntries = {
    0xA5149CA3, 0x19E4, 0x4E14, {0xB0, 0xB5, 0x7C, 0x28, 0x7B, 0xC9, 0x66, 0x49}};

// The entries of an upgrade collection, asked of the collection HasFeatures is given.
class IQZUpgradeCollectionEntries : public IUnknown {
public:
    virtual uint32_t GetCount() = 0;
    // The entry's component name (a NUL-terminated text) into the buffer.
    virtual QZRESULT GetComponentName(uint32_t ulIndex, IQZBuffer* pName) = 0;
    virtual QZRESULT Remove(uint32_t ulIndex) = 0;

protected:
    ~IQZUpgradeCollectionEntries() = default;
};

// Feature names asked of the app may come as a query of this URL.
inline constexpr const char kClientFeatureNamespace[] = "http://feature.mirovo.io/?";
static_assert(sizeof(kClientFeatureNamespace) - 1 == 26);

class CQZClientEngineContext final : public IQZPreferences, public IQZPreferences3, public IQZSystemRequired {
public:
    explicit CQZClientEngineContext(const QZClientEngineCallbacks* pCallbacks) : m_pCallbacks(pCallbacks) {}
    virtual ~CQZClientEngineContext() = default;
    CQZClientEngineContext(const CQZClientEngineContext&) = delete;
    CQZClientEngineContext& operator=(const CQZClientEngineContext&) = delete;

    // The preference interfaces only when the table has both ReadPref and WritePref.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_CLIENTKIT_REFCOUNT_IMPL

    QZRESULT ReadPref(const char* pszName, IQZBuffer*& pBuffer) override;
    QZRESULT WritePref(const char* pszName, IQZBuffer* pBuffer) override;
    QZRESULT Open(const char*, const char*, uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OpenShared(const char*) override { return QZR_OK; }
    QZRESULT DeletePref(const char* pszName) override;
    // Removes every entry whose features the app all has; QZR_FAIL when any entry remains.
    QZRESULT HasFeatures(IUnknown* pFeatureCollection) override;

private:
    bool HasAllFeatures(const char* pszNames);

    const QZClientEngineCallbacks* m_pCallbacks;
};
