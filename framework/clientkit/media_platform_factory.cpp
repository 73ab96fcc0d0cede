// The media platform as class factory: the built-in table, then the general types (the site
// hook, the registered create hooks, the external factory, the parent).
#include <new>

#include "framework/clientkit/media_platform.h"
#include "framework/clientkit/media_platform_hooks.h"
#include "framework/clientkit/media_platform_kicker.h"
#include "framework/clientkit/media_platform_scheduler.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/fifo_cache.h"
#include "framework/runtime/file_recognizer.h"
#include "framework/runtime/fragmented_buffer.h"
#include "framework/runtime/key_value_list.h"
#include "framework/runtime/plugin2_group_enumerator.h"
#include "framework/runtime/qz_async_timer.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_client_auth_interfaces.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_list.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_request.h"
#include "framework/runtime/qz_thread_objects.h"
#include "framework/runtime/qz_time_stamped_buffer.h"
#include "framework/sources/rtsp_client_interfaces.h"
#include "framework/sources/url_credentials_dialogue.h"

namespace {

// Answered by the built-in table for a class id it does not hold.
constexpr QZRESULT kPlatformClassNotBuiltIn = static_cast<QZRESULT>(0x80040021u);

// Hands out the interface clsid of a new object (count 0) with one reference.
template <class T>
QZRESULT HandPlatformObject(T* pObject, const GUID& clsid, void** ppObject)
{
    if (!pObject)
        return QZR_OUTOFMEMORY;
    pObject->AddRef();
    const QZRESULT res = pObject->QueryInterface(clsid, ppObject);
    pObject->Release();
    return res;
}

// An aggregatable object: the inner unknown when an outer one is given, else the interface.
QZRESULT HandAggregate(QZRESULT made, IUnknown* pUnknown, const GUID& clsid, void** ppObject, IUnknown* pOuter)
{
    if (QZ_FAILED(made) || !pUnknown)
        return QZ_FAILED(made) ? made : QZR_OUTOFMEMORY;
    if (pOuter) {
        *ppObject = pUnknown;
        return QZR_OK;
    }
    const QZRESULT res = pUnknown->QueryInterface(clsid, ppObject);
    pUnknown->Release();
    return res;
}

}  // namespace

QZRESULT CQZMediaPlatform::CreateInstance(const GUID& clsid, void** ppObject)
{
    return ObjectFromCLSIDPrivate(clsid, ppObject, nullptr, AsContext());
}

QZRESULT CQZMediaPlatform::CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter)
{
    return ObjectFromCLSIDPrivate(clsid, ppObject, pUnkOuter, AsContext());
}

QZRESULT CQZMediaPlatform::ObjectFromCLSIDPrivate(const GUID& clsid, void** ppObject, IUnknown* pOuter,
                                                  IUnknown* pContext)
{
    if (!ppObject)
        return QZR_POINTER;
    *ppObject = nullptr;
    QZRESULT res = CreateIntrinsicType(clsid, ppObject, pOuter);
    if (QZ_FAILED(res))
        res = CreateGeneralType(clsid, ppObject, pOuter, pContext);
    if (QZ_SUCCEEDED(res) && *ppObject) {
        IQZContextUser* pUser = nullptr;
        auto* pObject = static_cast<IUnknown*>(*ppObject);
        if (QZ_SUCCEEDED(pObject->QueryInterface(IID_IQZContextUser, reinterpret_cast<void**>(&pUser))) && pUser) {
            pUser->RegisterContext(pContext);
            pUser->Release();
        }
    }
    return res;
}

QZRESULT CQZMediaPlatform::CreateIntrinsicType(const GUID& clsid, void** ppObject, IUnknown* pOuter)
{
    IUnknown* pContext = AsContext();
    if (IsEqualGUID(clsid, IID_IQZBuffer))
        return HandPlatformObject(new (std::nothrow) CQZBuffer, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZTimeStampedBuffer))
        return HandPlatformObject(new (std::nothrow) CQZTimeStampedBuffer, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZValues) || IsEqualGUID(clsid, IID_IQZValues2)) {
        IUnknown* pUnknown = nullptr;
        const QZRESULT res = CQZHeader::CreateInstance(pOuter, &pUnknown);
        return HandAggregate(res, pUnknown, clsid, ppObject, pOuter);
    }
    if (IsEqualGUID(clsid, IID_IQZList))
        return HandPlatformObject(new CQZList(nullptr), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZPacket))
        return HandPlatformObject(new (std::nothrow) CQZPacket, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZRTPPacket))
        return HandPlatformObject(new (std::nothrow) CQZRTPPacket, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZMultiPayloadPacket))
        return HandPlatformObject(new (std::nothrow) CQZMultiPayloadPacket, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZPayloadExtPacket))
        return HandPlatformObject(new (std::nothrow) CQZPayloadExtPacket, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZRequest))
        return HandPlatformObject(new (std::nothrow) CQZRequest, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZThread))
        return HandPlatformObject(new (std::nothrow) CQZThread, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZEvent))
        return HandPlatformObject(new (std::nothrow) CVortaneEvent, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZMutex))
        return HandPlatformObject(new (std::nothrow) CQZMutex, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZAsyncTimer))
        return HandPlatformObject(new (std::nothrow) CQZAsyncTimer(pContext), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZScheduler))
        return CreateScheduler(ppObject);
    if (IsEqualGUID(clsid, IID_IQZFileRecognizer))
        return HandPlatformObject(new (std::nothrow) CQZFileRecognizer(pContext), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZKeyValueList))
        return HandPlatformObject(new (std::nothrow) CKeyValueList, clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZRegistry)) {
        auto* pRegistry = new (std::nothrow) QZClientRegistry;
        if (pRegistry)
            pRegistry->Init(pContext);
        return HandPlatformObject(pRegistry, clsid, ppObject);
    }
    if (IsEqualGUID(clsid, IID_IQZFIFOCache))
        return HandPlatformObject(new (std::nothrow) QZFIFOCache(pContext), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZFragmentedBuffer)) {
        IUnknown* pUnknown = nullptr;
        const QZRESULT res = CQZFragmentedBuffer::CreateInstance(pOuter, &pUnknown, pContext);
        return HandAggregate(res, pUnknown, clsid, ppObject, pOuter);
    }
    if (IsEqualGUID(clsid, IID_IQZRTSPClientProtocol) || IsEqualGUID(clsid, IID_IQZRTSPClientProtocol2)) {
        IUnknown* pClient = MakeRTSPClientProtocol(pContext);
        if (!pClient)
            return QZR_OUTOFMEMORY;
        pClient->AddRef();
        const QZRESULT res = pClient->QueryInterface(clsid, ppObject);
        pClient->Release();
        return res;
    }
    if (IsEqualGUID(clsid, IID_IQZClientAuthConversation)) {
        IUnknown* pDialogue = MakeURLCredentialsDialogue();
        if (!pDialogue)
            return QZR_OUTOFMEMORY;
        pDialogue->AddRef();
        const QZRESULT res = pDialogue->QueryInterface(clsid, ppObject);
        pDialogue->Release();
        return res;
    }
    if (IsEqualGUID(clsid, IID_IQZFileSystemManager))
        return HandPlatformObject(new (std::nothrow) QZFileSystemManager(pContext), clsid, ppObject);
    if (IsEqualGUID(clsid, IID_IQZPaceMaker)) {
        const QZCreateHook pfPaceMaker = QZMediaPlatformHooks::PaceMakerHook();
        return pfPaceMaker ? pfPaceMaker(clsid, pContext, ppObject) : QZR_OUTOFMEMORY;
    }
    if (IsEqualGUID(clsid, IID_IQZPluginGroupEnumerator)) {
        IQZPlugin2Handler* pHandler = nullptr;
        QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&pHandler));
        if (!pHandler)
            return QZR_OUTOFMEMORY;
        auto* pEnumerator = new (std::nothrow) CQZPlugin2GroupEnumerator(pHandler);
        pHandler->Release();
        return HandPlatformObject(pEnumerator, clsid, ppObject);
    }
    return kPlatformClassNotBuiltIn;
}

QZRESULT CQZMediaPlatform::CreateScheduler(void** ppObject)
{
    std::lock_guard lock(m_lock);
    if (!m_pKicker) {
        CQZMediaPlatformKicker* pKicker = nullptr;
        const QZRESULT res = CQZMediaPlatformKicker::CreateObject(&pKicker);
        if (QZ_FAILED(res))
            return res;
        pKicker->AddRef();
        pKicker->RegisterContext(AsContext());
        m_pKicker = pKicker;
    }
    CQZMediaPlatformScheduler* pScheduler = nullptr;
    QZRESULT res = CQZMediaPlatformScheduler::CreateObject(&pScheduler);
    if (QZ_FAILED(res))
        return res;
    pScheduler->AddRef();
    res = pScheduler->Init(AsContext());
    if (QZ_SUCCEEDED(res))
        res = pScheduler->AttachKicker(m_pKicker);
    if (QZ_SUCCEEDED(res))
        res = pScheduler->QueryInterface(IID_IQZScheduler, ppObject);
    pScheduler->Release();
    return res;
}

QZRESULT CQZMediaPlatform::CreateGeneralType(const GUID& clsid, void** ppObject, IUnknown* pOuter, IUnknown* pContext)
{
    if (IsEqualGUID(clsid, IID_IQZSiteWindowed))
        return CreateSiteWindowed(clsid, ppObject, pContext);
    if (const QZCreateHook pfHook = QZMediaPlatformHooks::FindCreateHook(clsid)) {
        const QZRESULT res = pfHook(clsid, pContext, ppObject);
        if (QZ_SUCCEEDED(res))
            return res;
    }
    if (m_pExternalFactory) {
        const QZRESULT res = pOuter ? m_pExternalFactory->CreateInstanceAggregatable(clsid, ppObject, pOuter)
                                    : m_pExternalFactory->CreateInstance(clsid, ppObject);
        if (QZ_SUCCEEDED(res))
            return res;
    }
    if (m_pParent)
        return m_pParent->CreateGeneralType(clsid, ppObject, pOuter, pContext);
    return QZR_FAIL;
}

QZRESULT CQZMediaPlatform::CreateSiteWindowed(const GUID& clsid, void** ppObject, IUnknown* pContext)
{
    const QZPluginEntryHook pfEntry = QZMediaPlatformHooks::VideoSiteHook();
    IUnknown* pPlugin = pfEntry ? pfEntry() : nullptr;
    if (!pPlugin)
        return QZR_OUTOFMEMORY;
    IQZPlugin* pInit = nullptr;
    if (QZ_SUCCEEDED(pPlugin->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pInit))) && pInit) {
        pInit->InitPlugin(pContext);
        pInit->Release();
    }
    IQZCommonClassFactory* pFactory = nullptr;
    if (QZ_SUCCEEDED(pPlugin->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory))) &&
        pFactory) {
        pFactory->CreateInstance(clsid, ppObject);
        pFactory->Release();
    }
    pPlugin->Release();
    return *ppObject ? QZR_OK : QZR_FAIL;
}
