// The host context that a conversion pass makes for itself outside a player: it owns a private
// media platform (into which it aggregates itself, so plug-ins asking it for a service get the
// platform's first), pumps the platform's scheduler on the driving thread, finds and
// initialises the file system, file format and file writer for a URL, builds requests,
// answers the player interfaces plug-ins ask of a host with do-nothing stubs, carries a
// registry and prints error reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_writer_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_scheduler2_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CMiniCtxRegistry;

class MiniContext : public CUnknownIMP,
                    public IQZErrorMessages,
                    public IQZClientEngine,
                    public IQZPlayer,
                    public IQZPlayer2 {
public:
    // Process only kicks; any other mode also waits for due events.
    enum PROCESS_MODE : uint32_t { kProcessKickOnly = 0, kProcessWait = 1 };

    // The longest single wait of Process, which the driver also takes as its own time limit.
    static constexpr uint32_t kWaitLimitMs = 7000;

    MiniContext() = default;
    ~MiniContext() override;

    // Frees a context made with new: after Construct it belongs to its inner unknown.
    static void Dispose(MiniContext*& pContext);

    QZRESULT QueryInterface(const GUID& iid, void** out) override { return CUnknownIMP::QueryInterface(iid, out); }
    uint32_t AddRef() override { return CUnknownIMP::AddRef(); }
    uint32_t Release() override { return CUnknownIMP::Release(); }
    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    // Makes the platform and registry (once), aggregates into the platform and takes its
    // scheduler, kicker and plug-in handler. A non-zero server mode refuses the player faces
    // and adds the server entries to the registry.
    virtual QZRESULT Construct(uint32_t ulServerMode, const char* pszUnused1, const char* pszUnused2,
                               int32_t nUnused1, int32_t nUnused2, IUnknown* pClientContext);
    virtual QZRESULT Destruct();

    virtual QZRESULT AddPluginHandlerMountPoint(const char* pszName, uint32_t ulFirst, uint32_t ulSecond,
                                                IQZBuffer* pBuffer);
    virtual QZRESULT FindFileSystem(IQZFileSystemObject*& pFileSystem, const char* pszUnused1,
                                    const char* pszUnused2);
    virtual QZRESULT InitFileSystem(IQZFileSystemObject* pFileSystem, IQZValues* pOptions);
    virtual QZRESULT FindAndInitFileSystem(IQZFileSystemObject*& pFileSystem, IQZValues* pOptions);
    virtual QZRESULT InitFileObject(IQZFileObject*& pFileObject, IQZFileSystemObject* pFileSystem,
                                    IQZFileResponse* pResponse, const char* pszURL);
    // The format for the URL's extension; ulIndex is the candidate tried (only 0 exists).
    virtual QZRESULT FindFileFormat(IQZFileFormatObject*& pFormat, const char* pszURL, uint32_t ulIndex,
                                    const char* pszUnused1, const char* pszUnused2);
    virtual QZRESULT FindFileWriter(IQZFileWriter*& pWriter, const char* pszFileName, uint32_t ulIndex);
    virtual QZRESULT FindPluginForFile(IUnknown*& pPlugin, const char* pszPluginType, const char* pszFileName,
                                       uint32_t ulIndex, const char* pszScheme, const char* pszMimeType);
    virtual QZRESULT InitFileFormat(IQZFileFormatObject* pFormat, IQZFileObject* pFileObject,
                                    IQZFormatResponse* pResponse, const char* pszURL, bool bMerge,
                                    IQZValues* pExtraHeaders);
    virtual QZRESULT FindAndInitFileFormat(IQZFileFormatObject*& pFormat, IQZFileObject* pFileObject,
                                           IQZFormatResponse* pResponse, const char* pszURL);
    virtual QZRESULT InitFileWriter(IQZFileWriter* pWriter, const char* pszURL, IQZValues* pOptions,
                                    IQZFileWriterMonitor* pMonitor, IQZPropertyAdviser* pAdviser);
    virtual QZRESULT InitFileRequest(IQZRequest*& pRequest, const char* pszURL, IQZValues* pRequestHeaders,
                                     bool bMerge, IQZValues* pExtraHeaders);
    virtual QZRESULT Process(uint32_t ulMode);
    virtual QZRESULT Interrupt();
    virtual uint32_t GetProcessEventCount();
    virtual QZRESULT ResetProcessEventCount();

    // IQZErrorMessages: failures are printed to the error stream.
    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t ulUserCode, const char* pszUserString,
                    const char* pszMoreInfoURL) override;
    IQZBuffer* GetErrorText(QZRESULT ulCode) override;

    // IQZClientEngine
    QZRESULT CreatePlayer(IQZPlayer*& pPlayer) override;
    QZRESULT ClosePlayer(IQZPlayer* pPlayer) override;
    uint16_t GetPlayerCount() override;
    QZRESULT GetPlayer(uint16_t nPlayerNumber, IUnknown*& pUnknown) override;
    QZRESULT EventOccurred(const QZPlatformEvent* pEvent) override;

    // IQZPlayer
    QZRESULT GetClientEngine(IUnknown*& pEngine) override;
    bool IsDone() override;
    bool IsLive() override;
    uint32_t GetCurrentPlayTime() override;
    QZRESULT OpenURL(const char* pszURL) override;
    QZRESULT Begin() override;
    QZRESULT Stop() override;
    QZRESULT Pause() override;
    QZRESULT Seek(uint32_t ulTime) override;
    uint16_t GetSourceCount() override;
    QZRESULT GetSource(uint16_t unIndex, IUnknown*& pSource) override;
    QZRESULT SetClientContext(IUnknown* pContext) override;
    QZRESULT GetClientContext(IUnknown*& pContext) override;
    QZRESULT AddAdviseSink(IQZClientAdviseSink* pSink) override;
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink* pSink) override;

    // IQZPlayer2
    QZRESULT SetMinimumPreroll(uint32_t ulMinPreroll) override;
    QZRESULT GetMinimumPreroll(uint32_t& ulMinPreroll) override;
    QZRESULT OpenRequest(IQZRequest* pRequest) override;
    QZRESULT GetRequest(IQZRequest*& pRequest) override;

    // The face plug-ins are initialised with.
    IUnknown* AsPluginContext() { return static_cast<IQZPlayer*>(this); }
    uint32_t GetWaitLimit() const { return m_ulWaitLimitMs; }
    // Where reports are printed (the standard error stream unless a test replaces it).
    void SetErrorStream(FILE* pStream) { m_pErrorStream = pStream; }

protected:
    // A new root platform with one reference; tests put their own in its place.
    virtual QZRESULT CreatePlatform(IQZMediaPlatform*& pPlatform);
    QZRESULT InitAsServer();

    IQZMediaPlatform* m_pPlatform = nullptr;
    IQZMediaPlatformKicker* m_pKicker = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZPluginHandler3* m_pPluginHandler = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZScheduler2* m_pScheduler2 = nullptr;
    uint32_t m_ulThreadId = 0;
    CMiniCtxRegistry* m_pRegistry = nullptr;
    IUnknown* m_pClientContext = nullptr;
    uint32_t m_ulServerMode = 0;
    std::atomic<bool> m_bInterrupt{false};
    uint32_t m_ulProcessEventCount = 0;
    uint32_t m_ulMinimumPreroll = 0;
    uint32_t m_ulWaitLimitMs = kWaitLimitMs;
    FILE* m_pErrorStream = stderr;
    // The aggregate's own reference, which keeps this object alive.
    IUnknown* m_pInner = nullptr;
};
