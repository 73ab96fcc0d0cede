#include "framework/engine/stats_manager.h"

#include <cstring>

namespace {

constexpr size_t kMaxMirrorName = 255;

// The registry's name of a property, or false.
bool PropName(IQZRegistry* pRegistry, uint32_t ulId, std::string& name, uint32_t* pulBufferSize = nullptr)
{
    IQZBuffer* pName = nullptr;
    if (QZ_FAILED(pRegistry->GetPropName(ulId, pName)) || !pName)
        return false;
    const char* psz = reinterpret_cast<const char*>(pName->GetBuffer());
    uint32_t ulSize = pName->GetSize();
    name.assign(psz ? psz : "", psz ? strnlen(psz, ulSize) : 0);
    if (pulBufferSize)
        *pulBufferSize = ulSize;
    pName->Release();
    return true;
}

} // namespace

StatsManager::StatsManager(IQZRegistry* pRegistry, uint32_t ulTargetId, uint32_t ulWatchedId)
{
    if (!pRegistry)
        return;
    m_pRegistry = pRegistry;
    m_pRegistry->AddRef();
    std::string watchedName;
    PropName(m_pRegistry, ulWatchedId, watchedName, &m_ulPrefixLength);
    PropName(m_pRegistry, ulTargetId, m_targetName);
    m_ulTargetId = ulTargetId;
    m_pWatches = new CQZSimpleList;
    SetWatch(ulWatchedId);
}

StatsManager::~StatsManager()
{
    if (m_pRegistry)
        m_pRegistry->Release();
    // Records still in the map or list are freed only by DoCleanup.
    delete m_pWatches;
}

QZRESULT StatsManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZPropWatchResponse), QZ_QI_UNKNOWN_ENTRY(IQZPropWatchResponse)};
    return QIFind(entries, iid, out);
}

QZRESULT StatsManager::SetWatch(uint32_t ulId)
{
    if (!m_pRegistry || !m_pWatches)
        return QZR_FAIL;
    IQZPropWatch* pWatch = nullptr;
    if (QZ_FAILED(m_pRegistry->CreatePropWatch(pWatch)) || !pWatch)
        return QZR_FAIL;
    if (QZ_FAILED(pWatch->Init(this))) {
        pWatch->Release();
        return QZR_FAIL;
    }
    pWatch->SetWatchById(ulId);
    m_pWatches->AddTail(new Watch{ulId, pWatch});
    return QZR_OK;
}

bool StatsManager::MirrorName(uint32_t ulId, std::string& mirrorName)
{
    std::string name;
    if (!m_pRegistry || !PropName(m_pRegistry, ulId, name))
        return false;
    const char* pszRelative = name.size() >= m_ulPrefixLength ? name.c_str() + m_ulPrefixLength : "";
    mirrorName = m_targetName + "." + pszRelative;
    if (mirrorName.size() > kMaxMirrorName)
        mirrorName.resize(kMaxMirrorName);
    return true;
}

void StatsManager::StoreMirror(uint32_t ulPrivateId, uint32_t ulPublicId, _QZPropType type)
{
    void* pOld = nullptr;
    if (m_mirrors.Lookup(ulPrivateId, pOld))
        delete static_cast<Mirror*>(pOld);
    m_mirrors.SetAt(ulPrivateId, new Mirror{ulPrivateId, ulPublicId, type});
}

QZRESULT StatsManager::AddedProp(uint32_t ulId, _QZPropType, uint32_t)
{
    std::string mirrorName;
    if (!MirrorName(ulId, mirrorName))
        return QZR_OK;
    _QZPropType type = m_pRegistry->GetTypeById(ulId);

    if (uint32_t ulExisting = m_pRegistry->GetId(mirrorName.c_str())) {
        if (type == PROP_TYPE_COMPOSITE)
            SetWatch(ulId);
        else
            StoreMirror(ulId, ulExisting, type);
        return QZR_OK;
    }

    uint32_t ulPublicId = 0;
    switch (type) {
    case PROP_TYPE_COMPOSITE:
        m_pRegistry->AddComp(mirrorName.c_str());
        SetWatch(ulId);
        return QZR_OK;
    case PROP_TYPE_INTEGER:
    case PROP_TYPE_INTEGER_REF: {
        // A referenced integer is mirrored by value: the mirror never points at the storage
        // of the private property.
        int32_t nValue = 0;
        m_pRegistry->GetIntById(ulId, nValue);
        ulPublicId = m_pRegistry->AddInt(mirrorName.c_str(), nValue);
        break;
    }
    case PROP_TYPE_STRING: {
        IQZBuffer* pValue = nullptr;
        m_pRegistry->GetStrById(ulId, pValue);
        ulPublicId = m_pRegistry->AddStr(mirrorName.c_str(), pValue);
        if (pValue)
            pValue->Release();
        break;
    }
    case PROP_TYPE_BUFFER: {
        IQZBuffer* pValue = nullptr;
        m_pRegistry->GetBufById(ulId, pValue);
        ulPublicId = m_pRegistry->AddBuf(mirrorName.c_str(), pValue);
        if (pValue)
            pValue->Release();
        break;
    }
    default:
        break;
    }
    StoreMirror(ulId, ulPublicId, type);
    return QZR_OK;
}

QZRESULT StatsManager::ModifiedProp(uint32_t, _QZPropType, uint32_t) { return QZR_OK; }

QZRESULT StatsManager::DeletedProp(uint32_t ulId, uint32_t)
{
    std::string mirrorName;
    if (!MirrorName(ulId, mirrorName))
        return QZR_OK;
    if (uint32_t ulPublicId = m_pRegistry->GetId(mirrorName.c_str())) {
        m_pRegistry->DeleteById(ulPublicId);
        void* pMirror = nullptr;
        if (m_mirrors.Lookup(ulId, pMirror)) {
            m_mirrors.RemoveKey(ulId);
            delete static_cast<Mirror*>(pMirror);
        }
    }
    return QZR_OK;
}

QZRESULT StatsManager::Copy()
{
    if (!m_pRegistry)
        return QZR_OK;
    for (auto it = m_mirrors.Begin(); it != m_mirrors.End(); ++it) {
        const auto* pMirror = static_cast<const Mirror*>(*it);
        switch (pMirror->type) {
        case PROP_TYPE_INTEGER:
        case PROP_TYPE_INTEGER_REF: {
            int32_t nValue = 0;
            if (QZ_SUCCEEDED(m_pRegistry->GetIntById(pMirror->privateId, nValue)))
                m_pRegistry->SetIntById(pMirror->publicId, nValue);
            break;
        }
        case PROP_TYPE_STRING: {
            IQZBuffer* pValue = nullptr;
            if (QZ_SUCCEEDED(m_pRegistry->GetStrById(pMirror->privateId, pValue)))
                m_pRegistry->SetStrById(pMirror->publicId, pValue);
            if (pValue)
                pValue->Release();
            break;
        }
        case PROP_TYPE_BUFFER: {
            IQZBuffer* pValue = nullptr;
            if (QZ_SUCCEEDED(m_pRegistry->GetBufById(pMirror->privateId, pValue)))
                m_pRegistry->SetBufById(pMirror->publicId, pValue);
            if (pValue)
                pValue->Release();
            break;
        }
        default:
            break;
        }
    }
    return QZR_OK;
}

QZRESULT StatsManager::UpdateRegistry(uint32_t ulTargetId)
{
    if (m_pRegistry) {
        std::string name;
        if (PropName(m_pRegistry, ulTargetId, name))
            m_targetName = name;
    }
    m_ulTargetId = ulTargetId;
    return QZR_OK;
}

QZRESULT StatsManager::DoCleanup()
{
    if (m_pWatches) {
        while (!m_pWatches->IsEmpty()) {
            auto* pWatch = static_cast<Watch*>(m_pWatches->RemoveHead());
            pWatch->watch->ClearWatchById(pWatch->watchedId);
            pWatch->watch->Release();
            delete pWatch;
        }
        delete m_pWatches;
        m_pWatches = nullptr;
    }
    for (auto it = m_mirrors.Begin(); it != m_mirrors.End(); ++it)
        delete static_cast<Mirror*>(*it);
    m_mirrors.RemoveAll();
    return QZR_OK;
}
