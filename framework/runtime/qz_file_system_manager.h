// The file-system manager: turns a request for a URL into an open file object. It finds the
// file-system plug-in serving the URL's protocol through the context's plug-in handler,
// initialises it with the options of the mount point covering the URL, has it make a file
// object and hands the request to that object. It also makes file objects for paths relative
// to an existing one, through that object's own pool. Mount points come from the registry
// branch "config.FSMount", read once per process.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

inline constexpr GUID IID_IQZFileSystemManagerResponse = {0x00000208, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZFileSystemManagerResponse : public IUnknown {
public:
    virtual QZRESULT InitDone(QZRESULT status) = 0;
    // The file object is borrowed; null on failure.
    virtual QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) = 0;
    // The directory object is borrowed. No file system here makes directories, so no response
    // takes one.
    virtual QZRESULT DirObjectReady(QZRESULT status, IUnknown* pDirObject) = 0;

protected:
    ~IQZFileSystemManagerResponse() = default;
};

class IQZFileSystemManager : public IUnknown {
public:
    virtual QZRESULT Init(IQZFileSystemManagerResponse* pResponse) = 0;
    // The authenticator is not used.
    virtual QZRESULT GetFileObject(IQZRequest* pRequest, IUnknown* pAuthenticator) = 0;
    virtual QZRESULT GetNewFileObject(IQZRequest* pRequest, IUnknown* pAuthenticator) = 0;
    virtual QZRESULT GetRelativeFileObject(IUnknown* pBaseObject, const char* pszRelativePath) = 0;
    virtual QZRESULT GetDirObjectFromURL(const char* pszURL) = 0;

protected:
    ~IQZFileSystemManager() = default;
};

class QZFileSystemManager : public IQZFileSystemManager, public IQZGetFileFromSamePoolResponse {
public:
    // Holds a reference on the context; the first manager made with a context reads the
    // mount points.
    explicit QZFileSystemManager(IUnknown* pContext);
    QZFileSystemManager(const QZFileSystemManager&) = delete;
    QZFileSystemManager& operator=(const QZFileSystemManager&) = delete;

    // Answers IQZFileSystemManager and IUnknown.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Init(IQZFileSystemManagerResponse* pResponse) override;
    QZRESULT GetFileObject(IQZRequest* pRequest, IUnknown* pAuthenticator) override;
    QZRESULT GetNewFileObject(IQZRequest* pRequest, IUnknown* pAuthenticator) override;
    QZRESULT GetRelativeFileObject(IUnknown* pBaseObject, const char* pszRelativePath) override;
    QZRESULT GetDirObjectFromURL(const char*) override { return QZR_NOTIMPL; }

    // The same-pool service's answer to a relative lookup.
    QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) override;

    // Adds a mount point served by the file-system plug-in whose "FileShort" is the short
    // name; QZR_FAIL without handler or short name, or when no plug-in has that name. The
    // options (may be null) are held by the mount table.
    static QZRESULT AddMountPoint(IQZPlugin2Handler* pHandler, const char* pszShortName, const char* pszMountPoint,
                                  IQZValues* pOptions);
    // The options of the longest mount point that prefixes the URL's text after its first
    // ":" (the later of equal ones), with a reference for the caller; null when none covers it.
    static IQZValues* GetOptionsForURL(const char* pszURL);
    // Empties the mount table and lets the next manager read the mount points again.
    static void ResetMountTable();

private:
    virtual ~QZFileSystemManager();
    static void ReadMountPoints(IUnknown* pContext);
    void SetPendingRequest(IQZRequest* pRequest);
    QZRESULT RunLookup();
    QZRESULT GetFileObjectFromPlugin(IQZPlugin2Handler* pHandler, const char* pszURL);
    QZRESULT RunRelativeLookup();
    void ReleaseRelativeLookup();
    void Answer(QZRESULT status, IUnknown* pFileObject);

    IQZFileSystemManagerResponse* m_pResponse = nullptr;
    IQZGetFileFromSamePool* m_pSamePool = nullptr;
    IUnknown* m_pContext;
    IQZRequest* m_pRequest = nullptr;
    IUnknown* m_pBaseObject = nullptr;
    std::string m_relativePath;
};
