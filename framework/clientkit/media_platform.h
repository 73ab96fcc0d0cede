// CQZMediaPlatform: the root context of the framework. It makes the built-in objects by class
// id, answers services by QueryInterface (its own members first, then its Init context and
// the services it makes on demand), owns the scheduler and mutex of the thread it was
// initialised on, and hands out the registry, the network services and the kicker. Child
// platforms pass what they lack to their parent.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/unknown.h"

class CQZClientNetServicesShim;
class CQZMediaPlatformKicker;
class QZClientRegistry;
class QZThreadHyperNavigate;
class IQZHyperNavigate;

class CQZMediaPlatform final : public CUnknownIMP,
                               public IQZMediaPlatform,
                               public IQZCommonClassFactory,
                               public IQZObjectManagerPrivate {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override { return CUnknownIMP::QueryInterface(iid, out); }
    uint32_t AddRef() override { return CUnknownIMP::AddRef(); }
    uint32_t Release() override { return CUnknownIMP::Release(); }
    ~CQZMediaPlatform() override;

    // A platform with reference count 0; the parent gets a reference. Without a context
    // platform the new one is its own. Null when it cannot be made.
    static CQZMediaPlatform* CreateInstance(CQZMediaPlatform* pParent, CQZMediaPlatform* pContextPlatform);

    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    QZRESULT GetVersion(uint32_t& ulVersion) override;
    QZRESULT AddPluginPath(const char* pszName, const char* pszPath) override;
    QZRESULT Init(IUnknown* pContext) override;
    QZRESULT Close() override;
    QZRESULT Reset(IUnknown* pContext, bool bFlag) override;
    QZRESULT Purge() override;
    QZRESULT CreateChildContext(IQZMediaPlatform*& pChild) override;

    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override;
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override;

    QZRESULT ObjectFromCLSIDPrivate(const GUID& clsid, void** ppObject, IUnknown* pOuter, IUnknown* pContext) override;
    QZRESULT UnloadPluginPrivate(const GUID&) override { return QZR_FAIL; }

    bool IsInitialized() const { return m_bInitialized; }
    size_t PluginPathCount() const { return m_pluginPaths.size(); }

private:
    CQZMediaPlatform() = default;

    // The platform's own IQZMediaPlatform, the context of the objects it makes.
    IUnknown* AsContext() { return static_cast<IQZMediaPlatform*>(this); }
    QZRESULT CreateIntrinsicType(const GUID& clsid, void** ppObject, IUnknown* pOuter);
    QZRESULT CreateGeneralType(const GUID& clsid, void** ppObject, IUnknown* pOuter, IUnknown* pContext);
    QZRESULT CreateSiteWindowed(const GUID& clsid, void** ppObject, IUnknown* pContext);
    QZRESULT CreateScheduler(void** ppObject);
    QZRESULT PlatformServicesPass(const GUID& iid, void** out);
    QZRESULT ContextPass(const GUID& iid, void** out);
    QZRESULT AnswerNetServices(const GUID& iid, void** out);
    void TakeExtendableServices();
    QZRESULT MakeBasicServices();
    void MakeDefaultPreferences();

    struct PluginPath {
        std::string name;
        IQZBuffer* pPath;
    };

    std::recursive_mutex m_lock;
    bool m_bInitialized = false;
    IUnknown* m_pInitContext = nullptr;
    IQZCommonClassFactory* m_pExternalFactory = nullptr;
    IQZPreferences* m_pPreferences = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZScheduler2* m_pOwnScheduler2 = nullptr;
    IUnknown* m_pOptimizedScheduler = nullptr;
    IQZMutex* m_pMutex = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    QZClientRegistry* m_pOwnRegistry = nullptr;
    CQZClientNetServicesShim* m_pNetServices = nullptr;
    IQZHyperNavigate* m_pContextHyperNavigate = nullptr;
    QZThreadHyperNavigate* m_pOwnHyperNavigate = nullptr;
    CQZMediaPlatformKicker* m_pKicker = nullptr;
    IUnknown* m_pDownloadManager = nullptr;
    IUnknown* m_pSiteEventHandler = nullptr;
    std::vector<PluginPath> m_pluginPaths;
    CQZMediaPlatform* m_pParent = nullptr;
    CQZMediaPlatform* m_pContextPlatform = nullptr;
};

// Marks the platform library open; QZR_FAIL when a playback engine already exists.
QZRESULT QZMediaPlatformOpen();
// A root platform (the caller owns the reference); the platform also stays in a process-wide
// list and lives until the process ends. QZR_UNEXPECTED before QZMediaPlatformOpen.
QZRESULT QZCreateMediaPlatform(IQZMediaPlatform** ppPlatform);
