#include "framework/runtime/common_class_factory.h"

#include <new>

#include "framework/runtime/factory_class_table.h"
#include "framework/runtime/fifo_cache.h"
#include "framework/runtime/file_recognizer.h"
#include "framework/runtime/fragmented_buffer.h"
#include "framework/runtime/key_value_list.h"
#include "framework/runtime/plugin2_group_enumerator.h"
#include "framework/runtime/qz_async_timer.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/runtime/qz_log_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_request.h"
#include "framework/runtime/qz_thread_objects.h"

QZCommonClassFactory::QZCommonClassFactory(IUnknown* pContext)
    : m_pContext(pContext), m_pMiniCCF(new CQZMiniCCF)
{
    if (m_pContext)
        m_pContext->AddRef();
    m_pMiniCCF->AddRef();
}

QZCommonClassFactory::~QZCommonClassFactory() { Close(); }

void QZCommonClassFactory::Close()
{
    if (m_pContext) {
        m_pContext->Release();
        m_pContext = nullptr;
    }
    if (m_pMiniCCF) {
        m_pMiniCCF->Release();
        m_pMiniCCF = nullptr;
    }
}

QZRESULT QZCommonClassFactory::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
    return QIFind(entries, iid, out);
}

QZRESULT QZCommonClassFactory::CreateInstance(const GUID& clsid, void** ppObject)
{
    if (!ppObject)
        return QZR_POINTER;
    *ppObject = nullptr;
    if (m_pMiniCCF) {
        QZRESULT res = m_pMiniCCF->CreateInstance(clsid, ppObject);
        if (res != QZR_NOINTERFACE)
            return res;
    }
    bool bServed = false;
    QZRESULT res = CreateOwn(clsid, ppObject, bServed);
    if (bServed)
        return res;
    if (const QZFactoryClassMaker maker = QZFindFactoryClass(clsid))
        return maker(clsid, m_pContext, ppObject);
    if (IsEqualGUID(clsid, IID_IQZPreferences) || IsEqualGUID(clsid, IID_IQZMultiInstanceSiteUserSupplier) ||
        IsEqualGUID(clsid, IID_IQZDllAccess))
        return QZR_OUTOFMEMORY;
    if (IsEqualGUID(clsid, IID_IQZPluginGroupEnumerator))
        return CreateGroupEnumerator(ppObject);
    return CreateThroughPluginHandler(clsid, ppObject);
}

QZRESULT QZCommonClassFactory::CreateOwn(const GUID& clsid, void** ppObject, bool& bServed)
{
    bServed = true;
    if (IsEqualGUID(clsid, IID_IQZPacket))
        return HandOutNewObject(new (std::nothrow) CQZPacket, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZRTPPacket))
        return HandOutNewObject(new (std::nothrow) CQZRTPPacket, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZMultiPayloadPacket))
        return HandOutNewObject(new (std::nothrow) CQZMultiPayloadPacket, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZRequest))
        return HandOutNewObject(new (std::nothrow) CQZRequest, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZFIFOCache))
        return HandOutNewObject(new (std::nothrow) QZFIFOCache(this), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZFragmentedBuffer)) {
        IUnknown* pUnknown = nullptr;
        QZRESULT res = CQZFragmentedBuffer::CreateInstance(nullptr, &pUnknown, this);
        if (QZ_FAILED(res) || !pUnknown)
            return QZ_FAILED(res) ? res : QZR_OUTOFMEMORY;
        res = pUnknown->QueryInterface(clsid, ppObject);
        pUnknown->Release();
        return res;
    }
    if (IsEqualGUID(clsid, IID_IQZKeyValueList))
        return HandOutNewObject(new (std::nothrow) CKeyValueList, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZFileSystemManager))
        return HandOutNewObject(new (std::nothrow) QZFileSystemManager(m_pContext), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZEvent))
        return HandOutNewObject(new (std::nothrow) CVortaneEvent, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZThread))
        return HandOutNewObject(new (std::nothrow) CQZThread, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZAsyncTimer))
        return HandOutNewObject(new (std::nothrow) CQZAsyncTimer(nullptr), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZFileRecognizer))
        return HandOutNewObject(new (std::nothrow) CQZFileRecognizer(this), clsid, ppObject);
    bServed = false;
    return QZR_NOINTERFACE;
}

QZRESULT QZCommonClassFactory::CreateGroupEnumerator(void** ppObject)
{
    IQZPlugin2Handler* pHandler = nullptr;
    if (m_pContext)
        m_pContext->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&pHandler));
    auto* pEnumerator = new (std::nothrow) CQZPlugin2GroupEnumerator(pHandler);
    if (pHandler)
        pHandler->Release();
    return HandOutNewObject(pEnumerator, IID_IQZPluginGroupEnumerator, ppObject);
}

QZRESULT QZCommonClassFactory::CreateThroughPluginHandler(const GUID& clsid, void** ppObject)
{
    if (!m_pContext)
        return QZR_NOINTERFACE;
    IQZPlugin2Handler* pHandler = nullptr;
    if (QZ_FAILED(m_pContext->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&pHandler))) ||
        !pHandler)
        return QZR_NOINTERFACE;
    IUnknown* pObject = nullptr;
    QZRESULT res = pHandler->CreatePluginInstance(clsid, pObject);
    pHandler->Release();
    if (QZ_FAILED(res) || !pObject) {
        if (pObject)
            pObject->Release();
        return QZR_NOINTERFACE;
    }
    *ppObject = pObject;
    return QZR_OK;
}

QZRESULT QZCommonClassFactory::CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter)
{
    if (!ppObject)
        return QZR_POINTER;
    *ppObject = nullptr;
    if (!m_pMiniCCF)
        return QZR_NOINTERFACE;
    return m_pMiniCCF->CreateInstanceAggregatable(clsid, ppObject, pUnkOuter);
}
