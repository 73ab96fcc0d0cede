#include "framework/runtime/credentials_cache.h"

#include "framework/runtime/buffer_text.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

namespace {

constexpr const char* kDefaultRealm = "defaultCredentialEntry";

bool ReadTextBuffer(IQZValues* pValues, const char* pszName, IQZBuffer*& pBuffer)
{
    pBuffer = nullptr;
    return QZ_SUCCEEDED(pValues->GetPropertyCString(pszName, pBuffer)) && pBuffer;
}

// Keys of entries without an origin start with "#", those with one with "@", the origin's
// length and "@", so that no realm text can reach another origin's entry.
CQZString MakeKey(const CQZString& origin, bool bHasOrigin, const CQZString& realm)
{
    CQZString key;
    if (bHasOrigin) {
        key += '@';
        key.AppendULONG(static_cast<uint32_t>(origin.GetLength()));
        key += '@';
        key += origin;
    } else {
        key += '#';
    }
    key += realm;
    return key;
}

} // namespace

struct CQZCredentialsCache::Entry {
    IQZBuffer* pUsername = nullptr;
    IQZBuffer* pPassword = nullptr;
    ~Entry()
    {
        if (pUsername)
            pUsername->Release();
        if (pPassword)
            pPassword->Release();
    }
};

CQZString QZCredentialsOrigin(const char* pszScheme, const char* pszHost, uint32_t ulPort)
{
    CQZString origin(pszScheme ? pszScheme : "");
    origin += "://";
    origin += pszHost ? pszHost : "";
    origin.MakeLower();
    origin += ':';
    origin.AppendULONG(ulPort);
    return origin;
}

CQZCredentialsCache::CQZCredentialsCache(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CQZCredentialsCache::~CQZCredentialsCache()
{
    Close();
}

QZRESULT CQZCredentialsCache::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCredentialsCache), QZ_QI_ENTRY(IQZCredentialsCache)};
    return QIFind(entries, iid, out);
}

void CQZCredentialsCache::Close()
{
    for (auto position = m_entries.GetStartPosition(); position;) {
        const char* pszKey = nullptr;
        void* pValue = nullptr;
        m_entries.GetNextAssoc(position, pszKey, pValue);
        delete static_cast<Entry*>(pValue);
    }
    m_entries.RemoveAll();
    if (m_pContext)
        m_pContext->Release();
    m_pContext = nullptr;
}

bool CQZCredentialsCache::KeyOf(IQZValues* pValues, CQZString& key, QZRESULT& res)
{
    res = QZR_OK;
    CQZString realm;
    IQZBuffer* pBuffer = nullptr;
    if (ReadTextBuffer(pValues, "Realm", pBuffer)) {
        realm = TextOfBuffer(pBuffer);
        pBuffer->Release();
    } else {
        // The default realm is a buffer made through the context, as every text here.
        IQZBuffer* pDefault = nullptr;
        res = CreateStringBufferCCF(pDefault, kDefaultRealm, m_pContext);
        if (QZ_FAILED(res) || !pDefault)
            return false;
        realm = TextOfBuffer(pDefault);
        pDefault->Release();
    }
    CQZString origin;
    const bool bHasOrigin = ReadTextBuffer(pValues, "Origin", pBuffer);
    if (bHasOrigin) {
        origin = TextOfBuffer(pBuffer);
        pBuffer->Release();
    }
    key = MakeKey(origin, bHasOrigin, realm);
    return true;
}

void CQZCredentialsCache::EmptyKey(const char* pszKey)
{
    void* pValue = nullptr;
    if (!m_entries.Lookup(pszKey, pValue))
        return;
    delete static_cast<Entry*>(pValue);
    m_entries.RemoveKey(pszKey);
}

bool CQZCredentialsCache::IsEmpty(IQZBuffer* pRealm)
{
    void* pValue = nullptr;
    return !m_entries.Lookup(MakeKey("", false, pRealm ? TextOfBuffer(pRealm) : CQZString(kDefaultRealm)), pValue);
}

QZRESULT CQZCredentialsCache::Empty(IQZBuffer* pRealm)
{
    EmptyKey(MakeKey("", false, pRealm ? TextOfBuffer(pRealm) : CQZString(kDefaultRealm)));
    return QZR_OK;
}

QZRESULT CQZCredentialsCache::SetCredentials(IQZValues* pValues)
{
    if (!pValues)
        return QZR_OK;
    CQZString key;
    QZRESULT res = QZR_OK;
    if (!KeyOf(pValues, key, res))
        return res;
    EmptyKey(key);

    IQZBuffer* pUsername = nullptr;
    IQZBuffer* pPassword = nullptr;
    if (ReadTextBuffer(pValues, "Username", pUsername) && ReadTextBuffer(pValues, "Password", pPassword)) {
        auto* pEntry = new Entry;
        CreateStringBufferCCF(pEntry->pUsername, TextOfBuffer(pUsername), m_pContext);
        CreateStringBufferCCF(pEntry->pPassword, TextOfBuffer(pPassword), m_pContext);
        m_entries.SetAt(key, pEntry);
    }
    if (pUsername)
        pUsername->Release();
    if (pPassword)
        pPassword->Release();
    return QZR_OK;
}

QZRESULT CQZCredentialsCache::FillCredentials(IQZValues*& pValues)
{
    if (!pValues)
        return QZR_FAIL;
    CQZString key;
    QZRESULT res = QZR_OK;
    if (!KeyOf(pValues, key, res))
        return res;
    void* pValue = nullptr;
    if (!m_entries.Lookup(key, pValue)) {
        IQZBuffer* pRealm = nullptr;
        const bool bRealmGiven = ReadTextBuffer(pValues, "Realm", pRealm);
        if (pRealm)
            pRealm->Release();
        return bRealmGiven ? QZR_FAIL : QZR_OK;
    }
    auto* pEntry = static_cast<Entry*>(pValue);
    if (pEntry->pUsername)
        pValues->SetPropertyCString("Username", pEntry->pUsername);
    if (pEntry->pPassword)
        pValues->SetPropertyCString("Password", pEntry->pPassword);
    return QZR_OK;
}
