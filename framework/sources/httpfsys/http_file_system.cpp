// The HTTP file system plug-in.
#include "framework/sources/httpfsys/http_file_system.h"

#include <atomic>
#include <new>

#include "framework/sources/file_source_hooks.h"
#include "framework/sources/httpfsys/http_file_object.h"

namespace {

// Atomic, so that plug-ins made and destroyed on different threads are still counted correctly.
std::atomic<uint32_t> g_ulHTTPFileSystems{0};

} // namespace

CHTTPFileSystem::CHTTPFileSystem() { ++g_ulHTTPFileSystems; }

CHTTPFileSystem::~CHTTPFileSystem()
{
    QZReleaseAndNull(m_pOptions);
    QZReleaseAndNull(m_pContext);
    --g_ulHTTPFileSystems;
}

uint32_t CHTTPFileSystem::LiveCount() { return g_ulHTTPFileSystems.load(); }

QZRESULT CHTTPFileSystem::QueryInterface(const GUID& iid, void** out)
{
    // IUnknown is answered through IQZPlugin, the same base that HTTPFSYS_QZCREATEINSTANCE
    // returns, so the object keeps a single identity pointer.
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin),
                                  QZ_QI_ENTRY(IQZFileSystemObject), QZ_QI_ENTRY(IQZFileSystemCache)};
    return QIFind(entries, iid, out);
}

QZRESULT CHTTPFileSystem::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                        const char*& pszMoreInfoURL, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = kDescription;
    pszCopyright = "";
    pszMoreInfoURL = "";
    ulVersion = kPluginVersion;
    return QZR_OK;
}

QZRESULT CHTTPFileSystem::InitPlugin(IUnknown* pContext)
{
    // The new reference is taken before the old one is dropped, so passing the current context
    // again cannot destroy it in between. Null clears the context.
    if (pContext)
        pContext->AddRef();
    QZReleaseAndNull(m_pContext);
    m_pContext = pContext;
    return QZR_OK;
}

QZRESULT CHTTPFileSystem::GetFileSystemInfo(const char*& pszShortName, const char*& pszProtocols)
{
    pszShortName = kShortName;
    pszProtocols = kProtocols;
    return QZR_OK;
}

QZRESULT CHTTPFileSystem::InitFileSystem(IQZValues* pOptions)
{
    // Null keeps the options from an earlier call, unlike InitPlugin, where null clears.
    if (!pOptions)
        return QZR_OK;
    pOptions->AddRef();
    QZReleaseAndNull(m_pOptions);
    m_pOptions = pOptions;
    return QZR_OK;
}

QZRESULT CHTTPFileSystem::CreateFile(IUnknown*& pFileObject)
{
    pFileObject = nullptr;
    auto* pFile = new (std::nothrow) CHTTPFileObject(m_pContext, "");
    if (!pFile)
        return QZR_OUTOFMEMORY;
    // Holds the object during setup. The query below adds the caller's reference and Release drops
    // this one, so a failed query destroys the file object.
    pFile->AddRef();
    pFile->SetFileSystemAgent(HTTPFileSystemAgent(m_pOptions));
    if (m_bSaveNextStream) {
        pFile->SetDestinationFile(m_saveFileName);
        // The name serves one file object: after SetDestinationFile, the first of two CreateFile
        // calls gets it and the second saves nothing.
        m_bSaveNextStream = false;
    }
    const QZRESULT res = pFile->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFileObject));
    pFile->Release();
    return QZ_SUCCEEDED(res) ? QZR_OK : QZR_FAIL;
}

QZRESULT CHTTPFileSystem::CreateDir(IUnknown*& pDirObject)
{
    pDirObject = nullptr;
    return QZR_NOTIMPL;
}

QZRESULT CHTTPFileSystem::SetDestinationFile(const char* pszFileName)
{
    // Null or an empty name cancels a save that is still pending.
    m_bSaveNextStream = pszFileName && *pszFileName;
    m_saveFileName = m_bSaveNextStream ? pszFileName : "";
    return QZR_OK;
}

QZRESULT HTTPFSYS_QZCREATEINSTANCE(IUnknown** ppObject)
{
    if (!ppObject)
        return QZR_INVALID_PARAMETER;
    *ppObject = nullptr;
    auto* pSystem = new (std::nothrow) CHTTPFileSystem;
    if (!pSystem)
        return QZR_OUTOFMEMORY;
    *ppObject = static_cast<IQZPlugin*>(pSystem);
    pSystem->AddRef();
    return QZR_OK;
}

// Hands over the maker function only; no file system is created until the hook is called.
void RegisterHTTPFileSystem() { QZFileSourceHooks::SetHTTPFileSystemHook(&HTTPFSYS_QZCREATEINSTANCE); }
