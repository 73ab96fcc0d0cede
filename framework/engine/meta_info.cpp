/*
 * Mirrors six known texts of a file header in a map from name to buffer and reports differences to
 * the registered sinks. UpdateMetaInfo is the writer: it collects the header's values, then goes
 * through the known names, storing or removing each and notifying as it goes. The property getters
 * read the same map and hand out referenced buffers. Map and sink list hold raw pointers with one
 * reference per entry, so whatever removes an entry must also release it.
 */
#include "framework/engine/meta_info.h"

#include <strings.h>

#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/factory_conveniences.h"

const char* const CQZMetaInfo::kKnownNames[kKnownNameCount] = {"Title",    "Author",   "Copyright",
                                                               "Abstract", "Keywords", "Description"};

CQZMetaInfo::CQZMetaInfo(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

CQZMetaInfo::~CQZMetaInfo() { Close(); }

QZRESULT CQZMetaInfo::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZMediaProperty), QZ_QI_UNKNOWN_ENTRY(IQZMediaProperty)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZMetaInfo::GetPropertyCount(uint32_t& ulCount)
{
    ulCount = m_pProperties ? static_cast<uint32_t>(m_pProperties->GetCount()) : 0;
    return QZR_OK;
}

QZRESULT CQZMetaInfo::GetPropertyNameAt(uint32_t ulIndex, IQZBuffer*& pName)
{
    pName = nullptr;
    if (!m_pProperties)
        return QZR_FAIL;
    // After ResetMetaInfo the map exists but is empty, so index 0 lands here, whereas before the
    // first stored text the answer is QZR_FAIL.
    if (ulIndex >= static_cast<uint32_t>(m_pProperties->GetCount()))
        return QZR_INVALID_PARAMETER;
    uint32_t ulAt = 0;
    // The map has no access by index, so the entry is found by counting. Indexes follow the map's
    // own iteration order, not that of kKnownNames, and may shift when an entry is added or
    // removed.
    for (auto it = m_pProperties->Begin(); it != m_pProperties->End(); ++it, ++ulAt) {
        if (ulAt == ulIndex) {
            IQZBuffer* pNew = nullptr;
            if (QZ_FAILED(CreateStringBufferCCF(pNew, it.get_key(), m_pContext)) || !pNew)
                return QZR_FAIL;
            pName = pNew;
            return QZR_OK;
        }
    }
    return QZR_FAIL;
}

QZRESULT CQZMetaInfo::GetPropertyStringValue(const char* pszName, IQZBuffer*& pValue)
{
    pValue = nullptr;
    void* stored = nullptr;
    if (!pszName || !m_pProperties || m_pProperties->IsEmpty() || !m_pProperties->Lookup(pszName, stored) ||
        !stored)
        return QZR_FAIL;
    pValue = static_cast<IQZBuffer*>(stored);
    // The map keeps its own reference; the caller gets another and must release it.
    pValue->AddRef();
    return QZR_OK;
}

QZRESULT CQZMetaInfo::IsPropertyReadOnly(const char* pszName, bool& bReadOnly)
{
    if (!pszName)
        return QZR_INVALID_PARAMETER;
    // Set before the name is looked up, so an unknown name also reports read-only. A null name
    // returned earlier leaves the flag untouched.
    bReadOnly = true;
    for (const char* known : kKnownNames) {
        if (strcasecmp(known, pszName) == 0)
            return QZR_OK;
    }
    return QZR_FAIL;
}

QZRESULT CQZMetaInfo::SetPropertyString(const char*, IQZBuffer*) { return QZR_NOTIMPL; }

QZRESULT CQZMetaInfo::AddSink(IQZMediaPropertyAdviseSink* pSink)
{
    if (!pSink)
        return QZR_INVALID_PARAMETER;
    if (!m_pSinks)
        m_pSinks = new CQZSimpleList;
    // Adding a listed sink again succeeds without a second reference, so one RemoveSink is enough
    // to undo it.
    if (m_pSinks->Find(pSink))
        return QZR_OK;
    pSink->AddRef();
    m_pSinks->AddTail(pSink);
    return QZR_OK;
}

QZRESULT CQZMetaInfo::RemoveSink(IQZMediaPropertyAdviseSink* pSink)
{
    if (!pSink)
        return QZR_INVALID_PARAMETER;
    if (!m_pSinks || m_pSinks->IsEmpty())
        return QZR_OK;
    if (CQZSimpleList::Position pos = m_pSinks->Find(pSink)) {
        m_pSinks->RemoveAt(pos);
        pSink->Release();
    }
    return QZR_OK;
}

QZRESULT CQZMetaInfo::UpdateMetaInfo(IQZValues* pHeader)
{
    if (!pHeader)
        return QZR_INVALID_PARAMETER;

    // All values are fetched before anything is changed, since whether the header counts at all is
    // known only after the last name.
    IQZBuffer* found[kKnownNameCount] = {};
    bool bAny = false;
    for (uint32_t i = 0; i < kKnownNameCount; ++i) {
        if (QZ_SUCCEEDED(pHeader->GetPropertyBuffer(kKnownNames[i], found[i])) && found[i])
            bAny = true;
        else
            found[i] = nullptr;
    }
    if (!bAny)
        return QZR_OK;
    if (!m_pProperties)
        m_pProperties = new CQZMapStringToOb;

    // With Title and Author stored, a header holding just Title gives "changed" for Title, even if
    // the text is the same, because contents are not compared, and "removed" for Author.
    for (uint32_t i = 0; i < kKnownNameCount; ++i) {
        const char* name = kKnownNames[i];
        void* stored = nullptr;
        m_pProperties->Lookup(name, stored);
        auto* pOld = static_cast<IQZBuffer*>(stored);

        IQZBuffer* pNew = nullptr;
        // If no terminated copy results, pNew stays null and the name is handled below as if the
        // header lacked it.
        if (found[i])
            PXUtilities::GetNullTerminatedBuffer(m_pContext, found[i], pNew);
        QZReleaseAndNull(found[i]);

        if (pNew) {
            // The map entry takes over the reference in pNew. The old buffer is out of the map now
            // but is released only after the sinks have seen it.
            m_pProperties->SetAt(name, pNew);
            for (CQZSimpleList::Position pos = m_pSinks ? m_pSinks->GetHeadPosition() : nullptr; pos;) {
                auto* pSink = static_cast<IQZMediaPropertyAdviseSink*>(m_pSinks->GetNext(pos));
                if (pOld)
                    pSink->OnPropertyChanged(name, pOld, pNew);
                else
                    pSink->OnPropertyAdded(name, pNew);
            }
            QZReleaseAndNull(pOld);
        } else if (pOld) {
            // The key goes before the notices, so a sink that asks for the text while being told
            // no longer finds it.
            m_pProperties->RemoveKey(name);
            for (CQZSimpleList::Position pos = m_pSinks ? m_pSinks->GetHeadPosition() : nullptr; pos;)
                static_cast<IQZMediaPropertyAdviseSink*>(m_pSinks->GetNext(pos))->OnPropertyRemoved(name, pOld);
            pOld->Release();
        }
    }
    return QZR_OK;
}

void CQZMetaInfo::ResetMetaInfo()
{
    if (!m_pProperties)
        return;
    // The map stores untyped pointers and cannot release the buffers itself, so this must happen
    // before RemoveAll forgets them.
    for (auto it = m_pProperties->Begin(); it != m_pProperties->End(); ++it) {
        if (auto* pValue = static_cast<IQZBuffer*>(*it))
            pValue->Release();
    }
    m_pProperties->RemoveAll();
}

void CQZMetaInfo::Close()
{
    if (m_pSinks) {
        while (!m_pSinks->IsEmpty())
            static_cast<IQZMediaPropertyAdviseSink*>(m_pSinks->RemoveHead())->Release();
        delete m_pSinks;
        m_pSinks = nullptr;
    }
    // The sinks are gone by now and the map may be null, which ResetMetaInfo accepts. Nulling the
    // members lets the destructor call Close a second time.
    ResetMetaInfo();
    delete m_pProperties;
    m_pProperties = nullptr;
    QZReleaseAndNull(m_pContext);
}
