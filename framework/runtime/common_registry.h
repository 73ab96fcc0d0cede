// The registry engine: a tree of named properties addressed by dotted name or by an id the
// engine hands out, with watchers told of additions below a watched composite, changes and
// deletions. A watched property that is deleted stays usable until its last watch is
// cleared. The engine takes no lock; its callers serialise access.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_id.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/registry_dictionary.h"
#include "framework/runtime/unknown.h"

class CommonRegistry {
public:
    CommonRegistry();
    // Destroys every property, watch record and held buffer reference; no watcher is told.
    ~CommonRegistry();
    CommonRegistry(const CommonRegistry&) = delete;
    CommonRegistry& operator=(const CommonRegistry&) = delete;

    // Keeps the context (with a reference) to make property sets and buffers.
    void Init(IUnknown* pContext);

    // Each add returns the new id, 0 on failure. AddInt, AddStr and AddBuf create missing
    // intermediate composites; AddComp and AddIntRef fail on them.
    uint32_t AddComp(const char* pszName);
    uint32_t AddInt(const char* pszName, int32_t nValue);
    uint32_t AddStr(const char* pszName, IQZBuffer* pValue);
    uint32_t AddBuf(const char* pszName, IQZBuffer* pValue);
    uint32_t AddIntRef(const char* pszName, int32_t* pValue);

    QZRESULT GetInt(const char* pszName, int32_t& nValue);
    QZRESULT GetInt(uint32_t ulId, int32_t& nValue);
    QZRESULT SetInt(const char* pszName, int32_t nValue);
    QZRESULT SetInt(uint32_t ulId, int32_t nValue);
    QZRESULT GetStr(const char* pszName, IQZBuffer*& pValue);
    QZRESULT GetStr(uint32_t ulId, IQZBuffer*& pValue);
    QZRESULT SetStr(const char* pszName, IQZBuffer* pValue);
    QZRESULT SetStr(uint32_t ulId, IQZBuffer* pValue);
    QZRESULT GetBuf(const char* pszName, IQZBuffer*& pValue);
    QZRESULT GetBuf(uint32_t ulId, IQZBuffer*& pValue);
    // By name a string property is accepted too; by id only a buffer property.
    QZRESULT SetBuf(const char* pszName, IQZBuffer* pValue);
    QZRESULT SetBuf(uint32_t ulId, IQZBuffer* pValue);

    // The id deleted (also when the deletion is pending on watches), 0 on failure.
    uint32_t Del(const char* pszName);
    uint32_t Del(uint32_t ulId);

    _QZPropType GetType(const char* pszName);
    _QZPropType GetType(uint32_t ulId);
    uint32_t GetId(const char* pszName);
    uint32_t FindParentKey(const char* pszName);
    uint32_t FindParentKey(uint32_t ulId);
    // Properties in the whole engine; children of a composite (0 when absent or no composite).
    uint32_t Count() const { return static_cast<uint32_t>(m_nProps); }
    uint32_t Count(const char* pszName);
    uint32_t Count(uint32_t ulId);

    // A new property set naming every direct child (full key) with its id.
    QZRESULT GetPropList(IQZValues*& pValues);
    QZRESULT GetPropList(const char* pszName, IQZValues*& pValues);
    // Id 0 lists the top level.
    QZRESULT GetPropList(uint32_t ulId, IQZValues*& pValues);
    // A new buffer holding the full key and its NUL.
    QZRESULT GetPropName(uint32_t ulId, IQZBuffer*& pName);

    // The engine owns the record from the call on, except when 0 is returned.
    uint32_t SetWatch(PropWatch* pWatch);
    uint32_t SetWatch(const char* pszName, PropWatch* pWatch);
    uint32_t SetWatch(uint32_t ulId, PropWatch* pWatch);
    // Root: every registration of the response (null: all). By name or id: the oldest one of
    // the response (null: the oldest of all); QZR_FAIL when the property is absent.
    QZRESULT ClearWatch(IQZPropWatchResponse* pResponse);
    QZRESULT ClearWatch(const char* pszName, IQZPropWatchResponse* pResponse);
    QZRESULT ClearWatch(uint32_t ulId, IQZPropWatchResponse* pResponse);

    QZRESULT lastError() const { return m_lastError; }

private:
    // The entry of the name; QZR_PROP_NOT_FOUND or QZR_FAIL when there is none.
    QZRESULT _find(const char* pszName, DB_node*& pNode);
    DB_node* FindById(uint32_t ulId) const;
    DB_node* FindByName(const char* pszName);
    uint32_t Add(const char* pszName, _QZPropType type, bool bBuildIntermediates, int32_t nValue, int32_t* pnValue,
                 IQZBuffer* pBuffer);
    void _buildSubstructure4Prop(const std::string& prefix, const char* pszFullName);
    uint32_t ParentId(DB_node* pNode) const;

    void AddDone(DB_node* pNode);
    void SetDone(DB_node* pNode);
    void DeleteDone(DB_node* pNode);
    void _dispatchCallbacks(WatchList& watches, int32_t nWatchCount, log_event event, uint32_t ulId,
                            uint32_t ulParentId);
    void _dispatchParentCallbacks(DB_node* pNode, log_event event);

    uint32_t DelNode(DB_node* pNode);
    QZRESULT ClearWatchNode(DB_node* pNode, IQZPropWatchResponse* pResponse);
    // Removes the entry now, after its descendants.
    void _Del(DB_node* pNode);
    // Empties a dictionary depth first, telling the watchers of each removed child.
    void _del(DB_dict* pDict);

    QZRESULT GetIntNode(DB_node* pNode, int32_t& nValue);
    QZRESULT SetIntNode(DB_node* pNode, int32_t nValue);
    QZRESULT GetStrNode(DB_node* pNode, IQZBuffer*& pValue);
    QZRESULT SetStrNode(DB_node* pNode, IQZBuffer* pValue);
    QZRESULT GetBufNode(DB_node* pNode, IQZBuffer*& pValue);
    QZRESULT SetBufferValue(DB_node* pNode, IQZBuffer* pValue);
    QZRESULT ListDict(DB_dict* pDict, IQZValues*& pValues);

    // While watchers are being told, a pending deletion whose last watch is cleared waits
    // until the telling is over: the property, its watch list and its entry are still in use.
    class NotifyScope {
    public:
        explicit NotifyScope(CommonRegistry& registry) : m_registry(registry) { ++m_registry.m_nNotifying; }
        ~NotifyScope() { m_registry.EndNotifying(); }
        NotifyScope(const NotifyScope&) = delete;
        NotifyScope& operator=(const NotifyScope&) = delete;

    private:
        CommonRegistry& m_registry;
    };
    // Completes the deferred deletions once the outermost telling has ended.
    void EndNotifying();

    QZRESULT m_lastError = QZR_OK;
    DB_dict m_top{nullptr};
    CQZID m_ids{1000, 501};
    int32_t m_nProps = 0;
    WatchList m_rootWatches;
    int32_t m_nRootWatchCount = 0;
    IUnknown* m_pContext = nullptr;
    int32_t m_nNotifying = 0;
    // Ids of pending deletions whose last watch was cleared while watchers were told.
    std::vector<uint32_t> m_deferredDeletions;
};
