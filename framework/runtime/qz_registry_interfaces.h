// The registry interfaces: a tree of named properties (integers, references to integers,
// strings, byte buffers and composites) addressed by dotted name or by id, and the watch
// object through which a client is told of additions, changes and deletions.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

enum _QZPropType : int32_t {
    PROP_TYPE_UNKNOWN = 0,
    PROP_TYPE_COMPOSITE = 1,
    PROP_TYPE_INTEGER = 2,
    PROP_TYPE_INTEGER_REF = 3,
    PROP_TYPE_STRING = 4,
    PROP_TYPE_BUFFER = 5,
};

enum log_event : int32_t {
    LOG_EVENT_ADDED = 0,
    LOG_EVENT_MODIFIED = 1,
    LOG_EVENT_DELETED = 2,
};

// What a watcher is told. The type argument is always PROP_TYPE_UNKNOWN (ask GetType); the
// parent id is that of the composite holding the property, 0 at the top level. Results are
// ignored by the registry.
class IQZPropWatchResponse : public IUnknown {
public:
    virtual QZRESULT AddedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) = 0;
    virtual QZRESULT ModifiedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) = 0;
    virtual QZRESULT DeletedProp(uint32_t ulId, uint32_t ulParentId) = 0;

protected:
    ~IQZPropWatchResponse() = default;
};

// A client's watch object: Init once with the response, then set watches. Watches by name
// or id return the id watched (0 when there is no such property), on the root 1. Clearing
// by name or id removes one registration of this watch object per call.
class IQZPropWatch : public IUnknown {
public:
    virtual QZRESULT Init(IQZPropWatchResponse* pResponse) = 0;
    virtual uint32_t SetWatchOnRoot() = 0;
    virtual uint32_t SetWatchByName(const char* pszName) = 0;
    virtual uint32_t SetWatchById(uint32_t ulId) = 0;
    virtual QZRESULT ClearWatchOnRoot() = 0;
    virtual QZRESULT ClearWatchByName(const char* pszName) = 0;
    virtual QZRESULT ClearWatchById(uint32_t ulId) = 0;

protected:
    ~IQZPropWatch() = default;
};

// Adds return the new id (0 on failure). Buffers are stored and handed out by reference,
// never copied; buffers handed out carry one reference for the caller.
class IQZRegistry : public IUnknown {
public:
    virtual QZRESULT CreatePropWatch(IQZPropWatch*& pPropWatch) = 0;
    virtual uint32_t AddComp(const char* pszName) = 0;
    virtual uint32_t AddInt(const char* pszName, int32_t nValue) = 0;
    virtual QZRESULT GetIntByName(const char* pszName, int32_t& nValue) = 0;
    virtual QZRESULT GetIntById(uint32_t ulId, int32_t& nValue) = 0;
    virtual QZRESULT SetIntByName(const char* pszName, int32_t nValue) = 0;
    virtual QZRESULT SetIntById(uint32_t ulId, int32_t nValue) = 0;
    virtual uint32_t AddStr(const char* pszName, IQZBuffer* pValue) = 0;
    // The out-parameter is null first.
    virtual QZRESULT GetStrByName(const char* pszName, IQZBuffer*& pValue) = 0;
    virtual QZRESULT GetStrById(uint32_t ulId, IQZBuffer*& pValue) = 0;
    virtual QZRESULT SetStrByName(const char* pszName, IQZBuffer* pValue) = 0;
    virtual QZRESULT SetStrById(uint32_t ulId, IQZBuffer* pValue) = 0;
    virtual uint32_t AddBuf(const char* pszName, IQZBuffer* pValue) = 0;
    virtual QZRESULT GetBufByName(const char* pszName, IQZBuffer*& pValue) = 0;
    virtual QZRESULT GetBufById(uint32_t ulId, IQZBuffer*& pValue) = 0;
    virtual QZRESULT SetBufByName(const char* pszName, IQZBuffer* pValue) = 0;
    virtual QZRESULT SetBufById(uint32_t ulId, IQZBuffer* pValue) = 0;
    virtual uint32_t AddIntRef(const char* pszName, int32_t* pValue) = 0;
    virtual uint32_t DeleteByName(const char* pszName) = 0;
    virtual uint32_t DeleteById(uint32_t ulId) = 0;
    virtual _QZPropType GetTypeByName(const char* pszName) = 0;
    virtual _QZPropType GetTypeById(uint32_t ulId) = 0;
    virtual uint32_t FindParentIdByName(const char* pszName) = 0;
    virtual uint32_t FindParentIdById(uint32_t ulId) = 0;
    virtual QZRESULT GetPropName(uint32_t ulId, IQZBuffer*& pName) = 0;
    virtual uint32_t GetId(const char* pszName) = 0;
    virtual QZRESULT GetPropListOfRoot(IQZValues*& pValues) = 0;
    virtual QZRESULT GetPropListByName(const char* pszName, IQZValues*& pValues) = 0;
    // Id 0 lists the top level.
    virtual QZRESULT GetPropListById(uint32_t ulId, IQZValues*& pValues) = 0;
    virtual uint32_t GetNumPropsAtRoot() = 0;
    virtual uint32_t GetNumPropsByName(const char* pszName) = 0;
    virtual uint32_t GetNumPropsById(uint32_t ulId) = 0;

protected:
    ~IQZRegistry() = default;
};
