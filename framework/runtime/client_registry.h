// The framework's registry object: answers IQZRegistry and forwards every operation to its
// registry engine, which it creates and owns until Close; hands out watch objects.
#pragma once

#include <cstdint>

#include "framework/runtime/common_registry.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"

class QZClientRegistry final : public IQZRegistry {
public:
    QZClientRegistry();
    virtual ~QZClientRegistry();
    QZClientRegistry(const QZClientRegistry&) = delete;
    QZClientRegistry& operator=(const QZClientRegistry&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Keeps the context (with a reference) and gives it to the engine.
    void Init(IUnknown* pContext);
    // Destroys the engine and releases the context.
    void Close();

    // QZR_FAIL after Close.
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
    CommonRegistry* m_pEngine;
    IUnknown* m_pContext = nullptr;
};
