// The class factory of the framework's built-in objects: what the minimal factory makes,
// then packets, requests, FIFO caches, fragmented buffers, key-value lists, the file-system
// manager, events, threads, asynchronous timers, the classes of the process-wide table,
// plug-in group enumerators and the file recognizer, and anything else through the context's
// plug-in handler.
#pragma once

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

// A class id that is recognised without an object being made.
inline constexpr GUID IID_IQZMultiInstanceSiteUserSupplier = {0x00000D0A, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class QZCommonClassFactory : public IQZCommonClassFactory {
public:
    // Holds a reference on the context (which may be null).
    explicit QZCommonClassFactory(IUnknown* pContext);
    virtual ~QZCommonClassFactory();
    QZCommonClassFactory(const QZCommonClassFactory&) = delete;
    QZCommonClassFactory& operator=(const QZCommonClassFactory&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // *ppObject receives the new object with one reference for the caller, or null. The
    // process-wide table's classes (factory_class_table.h) come after the factory's own.
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override;
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override;

    // Releases the context and the minimal factory before the last Release.
    void Close();

private:
    QZRESULT CreateOwn(const GUID& clsid, void** ppObject, bool& bServed);
    QZRESULT CreateGroupEnumerator(void** ppObject);
    QZRESULT CreateThroughPluginHandler(const GUID& clsid, void** ppObject);

    IUnknown* m_pContext;
    CQZMiniCCF* m_pMiniCCF;
};
