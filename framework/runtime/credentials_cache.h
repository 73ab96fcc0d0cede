// In-memory cache of the user names and passwords accepted per authentication realm of a
// server. Entries are keyed by the server's origin (scheme, host and port, the "Origin"
// property that the network protocol puts in the set) and the realm, so that credentials
// are offered only to the server that accepted them; a set without an origin matches only
// entries stored without one.
#pragma once

#include <cstdint>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class IQZCredentialsCache : public IUnknown {
public:
    // True when nothing is cached for the realm (stored without an origin); null is the
    // default entry.
    virtual bool IsEmpty(IQZBuffer* pRealm) = 0;
    // Forgets the realm's credentials (stored without an origin); always QZR_OK.
    virtual QZRESULT Empty(IQZBuffer* pRealm) = 0;
    // Writes the cached "Username" and "Password" of the set's "Origin" and "Realm" into it.
    virtual QZRESULT FillCredentials(IQZValues*& pValues) = 0;
    // Stores the set's "Username" and "Password" under its "Origin" and "Realm".
    virtual QZRESULT SetCredentials(IQZValues* pValues) = 0;

protected:
    ~IQZCredentialsCache() = default;
};

// The "Origin" text for a server: lower-cased scheme and host, and the port.
CQZString QZCredentialsOrigin(const char* pszScheme, const char* pszHost, uint32_t ulPort);

class CQZCredentialsCache : public IQZCredentialsCache {
public:
    explicit CQZCredentialsCache(IUnknown* pContext);
    virtual ~CQZCredentialsCache();
    CQZCredentialsCache(const CQZCredentialsCache&) = delete;
    CQZCredentialsCache& operator=(const CQZCredentialsCache&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    bool IsEmpty(IQZBuffer* pRealm) override;
    QZRESULT Empty(IQZBuffer* pRealm) override;
    QZRESULT FillCredentials(IQZValues*& pValues) override;
    QZRESULT SetCredentials(IQZValues* pValues) override;

    // Forgets everything and releases the context.
    void Close();

private:
    struct Entry;

    // The map key of the set's origin and realm; false when the default realm text cannot
    // be made (res then holds the failure).
    bool KeyOf(IQZValues* pValues, CQZString& key, QZRESULT& res);
    void EmptyKey(const char* pszKey);

    IUnknown* m_pContext;
    CQZMapStringToOb m_entries;
};
