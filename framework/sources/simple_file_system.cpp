/*
 * Keeps the settings of the local file system and makes file objects from them. Settings arrive by
 * two routes, the context given to InitPlugin and the options given to InitFileSystem, and where
 * both supply a value the order of the calls matters. Each file object receives the base path and
 * iteration level by value when it is made, so later changes reach only objects made afterwards;
 * it also gets a pointer back to the file system.
 */
#include "framework/sources/simple_file_system.h"

#include <cstdio>
#include <new>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_file_system_interfaces.h"
#include "framework/runtime/qz_log.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/sources/simple_file_object.h"

namespace {

// The text or buffer property as text; false when it is absent.
bool ReadBufferOption(IQZValues* pOptions, const char* pszName, std::string& text)
{
    IQZBuffer* pBuffer = nullptr;
    // The property is tried as a buffer first and as a string second; a success that yields a null
    // buffer counts as absent. When it is absent, text is left untouched, so callers keep their
    // earlier value.
    if (!pOptions || ((QZ_FAILED(pOptions->GetPropertyBuffer(pszName, pBuffer)) || !pBuffer) &&
                      (QZ_FAILED(pOptions->GetPropertyCString(pszName, pBuffer)) || !pBuffer)))
        return false;
    text = BufferTextView(pBuffer);
    pBuffer->Release();
    return true;
}

uint32_t ReadIntegerOption(IQZValues* pOptions, const char* pszName)
{
    // An absent property reads as 0, so callers cannot tell it from an explicit 0.
    uint32_t ulValue = 0;
    if (pOptions)
        pOptions->GetPropertyULONG32(pszName, ulValue);
    return ulValue;
}

}  // namespace

CSimpleFileSystem::~CSimpleFileSystem()
{
    QZReleaseAndNull(m_pMapManager);
    QZReleaseAndNull(m_pOptions);
    QZReleaseAndNull(m_pContext);
}

QZRESULT CSimpleFileSystem::QueryInterface(const GUID& iid, void** out)
{
    // IUnknown is answered through the IQZPlugin base, the same one SMPLFSYS_QZCREATEINSTANCE
    // hands out, so both give the same pointer.
    const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin), QZ_QI_ENTRY(IQZPlugin),
                                        QZ_QI_ENTRY(IQZFileSystemObject)};
    return QIFind(entries, iid, out);
}

QZRESULT CSimpleFileSystem::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                                          const char*& pszMoreInfoURL, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = kDescription;
    pszCopyright = "";
    pszMoreInfoURL = "";
    ulVersion = kPluginVersion;
    return QZR_OK;
}

QZRESULT CSimpleFileSystem::InitPlugin(IUnknown* pContext)
{
    if (!pContext)
        return QZR_OK;
    // Registry and preferences are read only with the first context; a later call skips this block
    // and can change only the iteration level.
    if (!m_pContext) {
        QZEnableLogging(pContext);
        pContext->AddRef();
        m_pContext = pContext;
        if (IQZRegistry* pRegistry = QZQueryAs<IQZRegistry>(m_pContext, IID_IQZRegistry)) {
            int32_t lChunk = 0;
            // A missing or zero entry leaves the chunk size at its earlier value.
            if (QZ_SUCCEEDED(pRegistry->GetIntByName("config.MMapChunkSize", lChunk)) && lChunk != 0)
                m_ulMapChunkSize = static_cast<uint32_t>(lChunk);
            pRegistry->Release();
        }
        // Once options are set the preference is not consulted, even if they hold no "BasePath".
        if (m_pOptions) {
            ReadBufferOption(m_pOptions, "BasePath", m_basePath);
        } else if (IQZPreferences* pPrefs = QZQueryAs<IQZPreferences>(m_pContext, IID_IQZPreferences)) {
            IQZBuffer* pBasePath = nullptr;
            if (QZ_SUCCEEDED(pPrefs->ReadPref("BasePath", pBasePath)) && pBasePath) {
                m_basePath = BufferTextView(pBasePath);
                pBasePath->Release();
            }
            pPrefs->Release();
        }
    }
    if (IQZGetRecursionLevel* pLevel = QZQueryAs<IQZGetRecursionLevel>(pContext, IID_IQZGetRecursionLevel)) {
        // This replaces a "MaxIterationLevel" taken from earlier options; options given after this
        // call replace it in turn.
        m_ulMaxIterationLevel = pLevel->GetRecursionLevel();
        pLevel->Release();
    }
    return QZR_OK;
}

QZRESULT CSimpleFileSystem::GetFileSystemInfo(const char*& pszShortName, const char*& pszProtocols)
{
    pszShortName = kShortName;
    pszProtocols = kProtocols;
    return QZR_OK;
}

QZRESULT CSimpleFileSystem::InitFileSystem(IQZValues* pOptions)
{
    // The new options are referenced before the old are released, so passing the same object again
    // does not destroy it.
    if (pOptions)
        pOptions->AddRef();
    QZReleaseAndNull(m_pOptions);
    m_pOptions = pOptions;
    // Null options drop the stored ones but leave the settings already taken from them in force.
    if (!m_pOptions)
        return QZR_OK;
    ReadBufferOption(m_pOptions, "BasePath", m_basePath);
    // Both switches are set anew by each set of options: one that is left out goes back to false,
    // whereas a missing "BasePath" or a zero level keeps the current value.
    m_bMemoryMappingDisabled = ReadIntegerOption(m_pOptions, "DisableMemoryMappedIO") != 0;
    m_bFileLocking = ReadIntegerOption(m_pOptions, "EnableFileLocking") != 0;
    if (const uint32_t ulLevel = ReadIntegerOption(m_pOptions, "MaxIterationLevel"))
        m_ulMaxIterationLevel = ulLevel;
    if (ReadIntegerOption(m_pOptions, "LogOptionalParams") != 0)
        LogOptions();
    return QZR_OK;
}

void CSimpleFileSystem::LogOptions() const
{
    std::string mountPoint;
    // The mount point may be text or a number; when it is neither, the second form prints 0.
    if (ReadBufferOption(m_pOptions, "MountPoint", mountPoint))
        std::printf("Optional smplfsys (qj-local) parameters for MountPoint: %s\n", mountPoint.c_str());
    else
        std::printf("Optional smplfsys (qj-local) parameters for MountPoint: %lu\n",
                    static_cast<unsigned long>(ReadIntegerOption(m_pOptions, "MountPoint")));
    std::printf("DisableMemoryMappedIO: %s\n", m_bMemoryMappingDisabled ? "TRUE" : "FALSE");
    std::printf("EnableFileLocking: %s\n", m_bFileLocking ? "TRUE" : "FALSE");
    std::printf("MaxIterationLevel: %lu\n", static_cast<unsigned long>(m_ulMaxIterationLevel));
    if (const uint32_t ulChunk = ReadIntegerOption(m_pOptions, "MMapChunkSize"))
        std::printf("MMapChunkSize: %lu\n", static_cast<unsigned long>(ulChunk));
}

QZRESULT CSimpleFileSystem::CreateFile(IUnknown*& pFileObject)
{
    pFileObject = nullptr;
    auto* pFile = new (std::nothrow) CSimpleFileObject(m_basePath, this, m_pContext, m_ulMaxIterationLevel);
    if (!pFile)
        return QZR_OUTOFMEMORY;
    // The temporary reference guards the object during the query. After the release the caller's
    // reference is the only one left, or, if the query failed, the object is destroyed.
    pFile->AddRef();
    const QZRESULT res = pFile->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pFileObject));
    pFile->Release();
    return QZ_SUCCEEDED(res) ? QZR_OK : QZR_UNEXPECTED;
}

QZRESULT CSimpleFileSystem::CreateDir(IUnknown*& pDirObject)
{
    pDirObject = nullptr;
    // Directories are handled by the file objects themselves, through IQZDirHandler.
    return QZR_NOTIMPL;
}

QZRESULT SMPLFSYS_QZCREATEINSTANCE(IUnknown** ppObject)
{
    if (!ppObject)
        return QZR_INVALID_PARAMETER;
    *ppObject = nullptr;
    auto* pSystem = new (std::nothrow) CSimpleFileSystem;
    if (!pSystem)
        return QZR_OUTOFMEMORY;
    *ppObject = static_cast<IQZPlugin*>(pSystem);
    pSystem->AddRef();
    return QZR_OK;
}
