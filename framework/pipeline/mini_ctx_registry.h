// The registry the mini host context offers: it passes every call to the registry it wraps
// and, once that is gone, answers lookups with QZR_FAIL and everything else with 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"

class CMiniCtxRegistry final : public IQZRegistry {
public:
    // Holds pWrapped (may be null); the count starts at 0.
    explicit CMiniCtxRegistry(IQZRegistry* pWrapped);
    virtual ~CMiniCtxRegistry();
    CMiniCtxRegistry(const CMiniCtxRegistry&) = delete;
    CMiniCtxRegistry& operator=(const CMiniCtxRegistry&) = delete;

    // IQZRegistry answers this object; every other id goes to the wrapped registry.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Lets go of the wrapped registry.
    void ReleaseWrapped();

    QZRESULT CreatePropWatch(IQZPropWatch*& pPropWatch) override;
    uint32_t AddComp(const char* pszName) override;
    uint32_t AddInt(const char* pszName, int32_t nValue) override;
    QZRESULT GetIntByName(const char* pszName, int32_t& nValue) override;
    QZRESULT GetIntById(uint32_t ulId, int32_t& nValue) override;
    QZRESULT SetIntByName(const char* pszName, int32_t nValue) override;
    QZRESULT SetIntById(uint32_t ulId, int32_t nValue) override;
    uint32_t AddStr(const char* pszName, IQZBuffer* pValue) override;
    QZRESULT GetStrByName(const char* pszName, IQZBuffer*& pValue) override;
    QZRESULT GetStrById(uint32_t ulId, IQZBuffer*& pValue) override;
    QZRESULT SetStrByName(const char* pszName, IQZBuffer* pValue) override;
    QZRESULT SetStrById(uint32_t ulId, IQZBuffer* pValue) override;
    uint32_t AddBuf(const char* pszName, IQZBuffer* pValue) override;
    QZRESULT GetBufByName(const char* pszName, IQZBuffer*& pValue) override;
    QZRESULT GetBufById(uint32_t ulId, IQZBuffer*& pValue) override;
    QZRESULT SetBufByName(const char* pszName, IQZBuffer* pValue) override;
    QZRESULT SetBufById(uint32_t ulId, IQZBuffer* pValue) override;
    uint32_t AddIntRef(const char* pszName, int32_t* pValue) override;
    uint32_t DeleteByName(const char* pszName) override;
    uint32_t DeleteById(uint32_t ulId) override;
    _QZPropType GetTypeByName(const char* pszName) override;
    _QZPropType GetTypeById(uint32_t ulId) override;
    uint32_t FindParentIdByName(const char* pszName) override;
    uint32_t FindParentIdById(uint32_t ulId) override;
    QZRESULT GetPropName(uint32_t ulId, IQZBuffer*& pName) override;
    uint32_t GetId(const char* pszName) override;
    QZRESULT GetPropListOfRoot(IQZValues*& pValues) override;
    QZRESULT GetPropListByName(const char* pszName, IQZValues*& pValues) override;
    QZRESULT GetPropListById(uint32_t ulId, IQZValues*& pValues) override;
    uint32_t GetNumPropsAtRoot() override;
    uint32_t GetNumPropsByName(const char* pszName) override;
    uint32_t GetNumPropsById(uint32_t ulId) override;

private:
    IQZRegistry* m_pWrapped = nullptr;
};
