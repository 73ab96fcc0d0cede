#include "framework/runtime/common_registry.h"

#include <new>

#include "framework/runtime/factory_conveniences.h"

CommonRegistry::CommonRegistry() { m_lastError = m_ids.lastError(); }

CommonRegistry::~CommonRegistry()
{
    if (m_pContext)
        m_pContext->Release();
}

void CommonRegistry::Init(IUnknown* pContext)
{
    if (pContext)
        pContext->AddRef();
    if (m_pContext)
        m_pContext->Release();
    m_pContext = pContext;
}

QZRESULT CommonRegistry::_find(const char* pszName, DB_node*& pNode)
{
    pNode = nullptr;
    Key key(pszName);
    if (key.error() != QZR_OK)
        return QZR_PROP_NOT_FOUND;
    DB_dict* dict = &m_top;
    std::string path;
    DB_node* node = nullptr;
    while (key.AppendNext(path)) {
        node = dict->find(path);
        if (!node)
            return QZR_PROP_NOT_FOUND;
        if (node->prop->m_type == PROP_TYPE_COMPOSITE)
            dict = node->prop->m_pDict;
    }
    pNode = node;
    return node ? QZR_OK : QZR_PROP_NOT_FOUND;
}

DB_node* CommonRegistry::FindByName(const char* pszName)
{
    DB_node* node = nullptr;
    _find(pszName, node);
    return node;
}

DB_node* CommonRegistry::FindById(uint32_t ulId) const { return static_cast<DB_node*>(m_ids.get(ulId)); }

uint32_t CommonRegistry::ParentId(DB_node* pNode) const
{
    DB_node* owner = pNode->dict->owner_node();
    return owner ? owner->id : 0;
}

// Intermediates keep the letter case of the caller's full name.
void CommonRegistry::_buildSubstructure4Prop(const std::string& prefix, const char* pszFullName)
{
    Key full(pszFullName);
    std::string path;
    for (int32_t i = 0; i + 1 < full.count() && full.AppendNext(path); ++i) {
        if (path.size() >= prefix.size())
            AddComp(path.c_str());
    }
}

uint32_t CommonRegistry::Add(const char* pszName, _QZPropType type, bool bBuildIntermediates, int32_t nValue,
                             int32_t* pnValue, IQZBuffer* pBuffer)
{
    Key* key = new (std::nothrow) Key(pszName);
    if (!key || key->error() != QZR_OK) {
        delete key;
        return 0;
    }
    Key walk(pszName);
    DB_dict* dict = &m_top;
    std::string path;
    for (int32_t i = 0; i + 1 < key->count(); ++i) {
        walk.AppendNext(path);
        DB_node* node = dict->find(path);
        if (!node && bBuildIntermediates) {
            _buildSubstructure4Prop(path, pszName);
            node = dict->find(path);
        }
        if (!node) {
            delete key;
            return 0;
        }
        if (node->prop->m_type == PROP_TYPE_COMPOSITE)
            dict = node->prop->m_pDict;
    }
    walk.AppendNext(path);
    if (dict->find(path)) {
        delete key;
        return 0;
    }

    auto* prop = new (std::nothrow) Property(key, type);
    if (!prop) {
        delete key;
        return 0;
    }
    prop->m_nValue = nValue;
    prop->m_pnValue = pnValue;
    prop->m_pBuffer = pBuffer;
    if (pBuffer)
        pBuffer->AddRef();
    DB_node* node = dict->add(path, prop);
    if (type == PROP_TYPE_COMPOSITE)
        prop->m_pDict = new DB_dict(node);
    node->id = m_ids.create(node);
    if (node->id == 0) {
        dict->del(node);
        return 0;
    }
    ++m_nProps;
    uint32_t id = node->id;
    AddDone(node);
    return id;
}

uint32_t CommonRegistry::AddComp(const char* pszName)
{
    return Add(pszName, PROP_TYPE_COMPOSITE, false, 0, nullptr, nullptr);
}

uint32_t CommonRegistry::AddInt(const char* pszName, int32_t nValue)
{
    return Add(pszName, PROP_TYPE_INTEGER, true, nValue, nullptr, nullptr);
}

uint32_t CommonRegistry::AddStr(const char* pszName, IQZBuffer* pValue)
{
    return Add(pszName, PROP_TYPE_STRING, true, 0, nullptr, pValue);
}

uint32_t CommonRegistry::AddBuf(const char* pszName, IQZBuffer* pValue)
{
    return Add(pszName, PROP_TYPE_BUFFER, true, 0, nullptr, pValue);
}

uint32_t CommonRegistry::AddIntRef(const char* pszName, int32_t* pValue)
{
    return Add(pszName, PROP_TYPE_INTEGER_REF, false, 0, pValue, nullptr);
}

QZRESULT CommonRegistry::GetIntNode(DB_node* pNode, int32_t& nValue)
{
    if (!pNode)
        return QZR_FAIL;
    Property* prop = pNode->prop;
    if (prop->m_type == PROP_TYPE_INTEGER) {
        nValue = prop->m_nValue;
        return QZR_OK;
    }
    if (prop->m_type == PROP_TYPE_INTEGER_REF) {
        if (!prop->m_pnValue)
            return QZR_FAIL;
        nValue = *prop->m_pnValue;
        return QZR_OK;
    }
    return QZR_PROP_TYPE_MISMATCH;
}

QZRESULT CommonRegistry::SetIntNode(DB_node* pNode, int32_t nValue)
{
    if (!pNode)
        return QZR_FAIL;
    Property* prop = pNode->prop;
    if (prop->m_type == PROP_TYPE_INTEGER_REF)
        return QZR_FAIL;
    if (prop->m_type != PROP_TYPE_INTEGER)
        return QZR_PROP_TYPE_MISMATCH;
    prop->m_nValue = nValue;
    SetDone(pNode);
    return QZR_OK;
}

QZRESULT CommonRegistry::GetStrNode(DB_node* pNode, IQZBuffer*& pValue)
{
    if (!pNode)
        return QZR_FAIL;
    if (pNode->prop->m_type != PROP_TYPE_STRING)
        return QZR_PROP_TYPE_MISMATCH;
    return GetBufNode(pNode, pValue);
}

QZRESULT CommonRegistry::GetBufNode(DB_node* pNode, IQZBuffer*& pValue)
{
    if (!pNode)
        return QZR_FAIL;
    Property* prop = pNode->prop;
    if ((prop->m_type != PROP_TYPE_BUFFER && prop->m_type != PROP_TYPE_STRING) || !prop->m_pBuffer)
        return QZR_FAIL;
    pValue = prop->m_pBuffer;
    pValue->AddRef();
    return QZR_OK;
}

QZRESULT CommonRegistry::SetBufferValue(DB_node* pNode, IQZBuffer* pValue)
{
    Property* prop = pNode->prop;
    if (pValue)
        pValue->AddRef();
    if (prop->m_pBuffer)
        prop->m_pBuffer->Release();
    prop->m_pBuffer = pValue;
    SetDone(pNode);
    return QZR_OK;
}

QZRESULT CommonRegistry::SetStrNode(DB_node* pNode, IQZBuffer* pValue)
{
    if (!pNode)
        return QZR_FAIL;
    if (pNode->prop->m_type != PROP_TYPE_STRING)
        return QZR_PROP_TYPE_MISMATCH;
    return SetBufferValue(pNode, pValue);
}

QZRESULT CommonRegistry::GetInt(const char* pszName, int32_t& nValue) { return GetIntNode(FindByName(pszName), nValue); }
QZRESULT CommonRegistry::GetInt(uint32_t ulId, int32_t& nValue) { return GetIntNode(FindById(ulId), nValue); }
QZRESULT CommonRegistry::SetInt(const char* pszName, int32_t nValue) { return SetIntNode(FindByName(pszName), nValue); }
QZRESULT CommonRegistry::SetInt(uint32_t ulId, int32_t nValue) { return SetIntNode(FindById(ulId), nValue); }
QZRESULT CommonRegistry::GetStr(const char* pszName, IQZBuffer*& pValue) { return GetStrNode(FindByName(pszName), pValue); }
QZRESULT CommonRegistry::GetStr(uint32_t ulId, IQZBuffer*& pValue) { return GetStrNode(FindById(ulId), pValue); }
QZRESULT CommonRegistry::SetStr(const char* pszName, IQZBuffer* pValue) { return SetStrNode(FindByName(pszName), pValue); }
QZRESULT CommonRegistry::SetStr(uint32_t ulId, IQZBuffer* pValue) { return SetStrNode(FindById(ulId), pValue); }
QZRESULT CommonRegistry::GetBuf(const char* pszName, IQZBuffer*& pValue) { return GetBufNode(FindByName(pszName), pValue); }
QZRESULT CommonRegistry::GetBuf(uint32_t ulId, IQZBuffer*& pValue) { return GetBufNode(FindById(ulId), pValue); }

QZRESULT CommonRegistry::SetBuf(const char* pszName, IQZBuffer* pValue)
{
    DB_node* node = FindByName(pszName);
    if (!node || (node->prop->m_type != PROP_TYPE_BUFFER && node->prop->m_type != PROP_TYPE_STRING))
        return QZR_FAIL;
    return SetBufferValue(node, pValue);
}

QZRESULT CommonRegistry::SetBuf(uint32_t ulId, IQZBuffer* pValue)
{
    DB_node* node = FindById(ulId);
    if (!node)
        return QZR_FAIL;
    if (node->prop->m_type != PROP_TYPE_BUFFER)
        return QZR_PROP_TYPE_MISMATCH;
    return SetBufferValue(node, pValue);
}

uint32_t CommonRegistry::Del(const char* pszName) { return DelNode(FindByName(pszName)); }
uint32_t CommonRegistry::Del(uint32_t ulId) { return DelNode(FindById(ulId)); }

uint32_t CommonRegistry::DelNode(DB_node* pNode)
{
    if (!pNode || !pNode->dict)
        return 0;
    uint32_t id = pNode->id;
    NotifyScope scope(*this);
    DeleteDone(pNode);
    if (pNode->prop->m_nWatchCount > 0) {
        pNode->prop->m_bDeleted = true;
        return id;
    }
    _Del(pNode);
    return id;
}

void CommonRegistry::_Del(DB_node* pNode)
{
    NotifyScope scope(*this);
    if (pNode->prop->m_type == PROP_TYPE_COMPOSITE)
        _del(pNode->prop->m_pDict);
    m_ids.destroy(pNode->id);
    pNode->dict->del(pNode);
    --m_nProps;
}

void CommonRegistry::_del(DB_dict* pDict)
{
    while (DB_node* node = pDict->first()) {
        if (node->prop->m_type == PROP_TYPE_COMPOSITE)
            _del(node->prop->m_pDict);
        DeleteDone(node);
        m_ids.destroy(node->id);
        pDict->del(node);
        --m_nProps;
    }
}

_QZPropType CommonRegistry::GetType(const char* pszName)
{
    DB_node* node = FindByName(pszName);
    return node ? node->prop->m_type : PROP_TYPE_UNKNOWN;
}

_QZPropType CommonRegistry::GetType(uint32_t ulId)
{
    DB_node* node = FindById(ulId);
    return node ? node->prop->m_type : PROP_TYPE_UNKNOWN;
}

uint32_t CommonRegistry::GetId(const char* pszName)
{
    DB_node* node = FindByName(pszName);
    return node ? node->id : 0;
}

uint32_t CommonRegistry::FindParentKey(const char* pszName)
{
    DB_node* node = FindByName(pszName);
    return node ? ParentId(node) : 0;
}

uint32_t CommonRegistry::FindParentKey(uint32_t ulId)
{
    DB_node* node = FindById(ulId);
    return node ? ParentId(node) : 0;
}

uint32_t CommonRegistry::Count(const char* pszName)
{
    DB_node* node = FindByName(pszName);
    return node && node->prop->m_type == PROP_TYPE_COMPOSITE ? node->prop->m_pDict->count() : 0;
}

uint32_t CommonRegistry::Count(uint32_t ulId)
{
    DB_node* node = FindById(ulId);
    return node && node->prop->m_type == PROP_TYPE_COMPOSITE ? node->prop->m_pDict->count() : 0;
}

QZRESULT CommonRegistry::ListDict(DB_dict* pDict, IQZValues*& pValues)
{
    if (!m_pContext)
        return QZR_FAIL;
    IQZValues* values = nullptr;
    QZRESULT res = CreateValuesCCF(values, m_pContext);
    if (QZ_FAILED(res) || !values)
        return QZR_FAIL;
    for (DB_node* node = pDict->first(); node; node = pDict->next(node))
        values->SetPropertyULONG32(node->prop->m_pKey->name(), node->id);
    pValues = values;
    return QZR_OK;
}

QZRESULT CommonRegistry::GetPropList(IQZValues*& pValues) { return ListDict(&m_top, pValues); }

QZRESULT CommonRegistry::GetPropList(const char* pszName, IQZValues*& pValues)
{
    DB_node* node = FindByName(pszName);
    if (!node || node->prop->m_type != PROP_TYPE_COMPOSITE)
        return QZR_FAIL;
    return ListDict(node->prop->m_pDict, pValues);
}

QZRESULT CommonRegistry::GetPropList(uint32_t ulId, IQZValues*& pValues)
{
    if (ulId == 0)
        return ListDict(&m_top, pValues);
    DB_node* node = FindById(ulId);
    if (!node || node->prop->m_type != PROP_TYPE_COMPOSITE)
        return QZR_FAIL;
    return ListDict(node->prop->m_pDict, pValues);
}

QZRESULT CommonRegistry::GetPropName(uint32_t ulId, IQZBuffer*& pName)
{
    DB_node* node = FindById(ulId);
    if (!node || !m_pContext)
        return QZR_FAIL;
    IQZBuffer* buffer = nullptr;
    QZRESULT res = CreateStringBufferCCF(buffer, node->prop->m_pKey->name(), m_pContext);
    if (QZ_FAILED(res) || !buffer)
        return QZR_FAIL;
    pName = buffer;
    return QZR_OK;
}

uint32_t CommonRegistry::SetWatch(PropWatch* pWatch)
{
    m_rootWatches.Append(pWatch);
    ++m_nRootWatchCount;
    return 1;
}

uint32_t CommonRegistry::SetWatch(const char* pszName, PropWatch* pWatch)
{
    DB_node* node = FindByName(pszName);
    if (!node)
        return 0;
    node->prop->m_watches.Append(pWatch);
    ++node->prop->m_nWatchCount;
    return node->id;
}

uint32_t CommonRegistry::SetWatch(uint32_t ulId, PropWatch* pWatch)
{
    DB_node* node = FindById(ulId);
    if (!node)
        return 0;
    node->prop->m_watches.Append(pWatch);
    ++node->prop->m_nWatchCount;
    return node->id;
}

QZRESULT CommonRegistry::ClearWatch(IQZPropWatchResponse* pResponse)
{
    for (WListElem* elem = m_rootWatches.First(); elem != m_rootWatches.End();) {
        WListElem* next = elem->next;
        if (!pResponse || elem->watch->response() == pResponse) {
            m_rootWatches.Remove(elem);
            --m_nRootWatchCount;
        }
        elem = next;
    }
    return QZR_OK;
}

QZRESULT CommonRegistry::ClearWatchNode(DB_node* pNode, IQZPropWatchResponse* pResponse)
{
    if (!pNode)
        return QZR_FAIL;
    Property* prop = pNode->prop;
    for (WListElem* elem = prop->m_watches.First(); elem != prop->m_watches.End(); elem = elem->next) {
        if (pResponse && elem->watch->response() != pResponse)
            continue;
        prop->m_watches.Remove(elem);
        if (--prop->m_nWatchCount == 0 && prop->m_bDeleted) {
            if (m_nNotifying > 0)
                m_deferredDeletions.push_back(pNode->id);
            else
                _Del(pNode);
        }
        break;
    }
    return QZR_OK;
}

QZRESULT CommonRegistry::ClearWatch(const char* pszName, IQZPropWatchResponse* pResponse)
{
    return ClearWatchNode(FindByName(pszName), pResponse);
}

QZRESULT CommonRegistry::ClearWatch(uint32_t ulId, IQZPropWatchResponse* pResponse)
{
    return ClearWatchNode(FindById(ulId), pResponse);
}

void CommonRegistry::_dispatchCallbacks(WatchList& watches, int32_t nWatchCount, log_event event, uint32_t ulId,
                                        uint32_t ulParentId)
{
    if (nWatchCount < 1)
        return;
    for (WListElem* elem = watches.First(); elem != watches.End();) {
        WListElem* next = elem->next;
        IQZPropWatchResponse* response = elem->watch->response();
        if (response) {
            switch (event) {
            case LOG_EVENT_ADDED:
                response->AddedProp(ulId, PROP_TYPE_UNKNOWN, ulParentId);
                break;
            case LOG_EVENT_MODIFIED:
                response->ModifiedProp(ulId, PROP_TYPE_UNKNOWN, ulParentId);
                break;
            case LOG_EVENT_DELETED:
                response->DeletedProp(ulId, ulParentId);
                break;
            }
        }
        elem = next;
    }
}

void CommonRegistry::_dispatchParentCallbacks(DB_node* pNode, log_event event)
{
    DB_node* owner = pNode->dict->owner_node();
    if (!owner)
        _dispatchCallbacks(m_rootWatches, m_nRootWatchCount, event, pNode->id, 0);
    else
        _dispatchCallbacks(owner->prop->m_watches, owner->prop->m_nWatchCount, event, pNode->id, owner->id);
}

void CommonRegistry::EndNotifying()
{
    if (--m_nNotifying > 0)
        return;
    std::vector<uint32_t> ids;
    ids.swap(m_deferredDeletions);
    for (uint32_t id : ids) {
        // Gone already when the deletion that told the watchers removed it itself.
        DB_node* node = FindById(id);
        if (node && node->prop->m_bDeleted && node->prop->m_nWatchCount == 0)
            _Del(node);
    }
}

void CommonRegistry::AddDone(DB_node* pNode)
{
    NotifyScope scope(*this);
    _dispatchParentCallbacks(pNode, LOG_EVENT_ADDED);
}

void CommonRegistry::SetDone(DB_node* pNode)
{
    NotifyScope scope(*this);
    _dispatchCallbacks(pNode->prop->m_watches, pNode->prop->m_nWatchCount, LOG_EVENT_MODIFIED, pNode->id,
                       ParentId(pNode));
}

void CommonRegistry::DeleteDone(DB_node* pNode)
{
    _dispatchCallbacks(pNode->prop->m_watches, pNode->prop->m_nWatchCount, LOG_EVENT_DELETED, pNode->id,
                       ParentId(pNode));
    _dispatchParentCallbacks(pNode, LOG_EVENT_DELETED);
}
