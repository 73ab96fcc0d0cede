/*
 * Opens resource files through a plug-in and looks up strings, bitmaps and dialogs in them.
 * Instance() makes the one manager, whose Init() finds the plug-in first and then the language id.
 * The manager creates readers, and a reader calls back into OpenFile() for its default file, so
 * the manager must still exist at that time. A lookup tries the reader's listed files before the
 * default file.
 */
#include "framework/runtime/external_resources.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_plugin_group_interfaces.h"
#include "framework/runtime/qz_string.h"

namespace {

std::mutex g_instanceMutex;
// Holds no reference of its own: the last release by a caller destroys the manager, whose
// destructor clears this pointer.
QZExternalResourceManager* g_pInstance = nullptr;

IUnknown* ResourceOf(IQZXResFile* pFile, uint32_t ulType, uint32_t ulId)
{
    switch (ulType) {
    case QZ_RESOURCE_STRING:
        return pFile->GetString(ulId);
    case QZ_RESOURCE_BITMAP:
        return pFile->GetBitmap(ulId);
    case QZ_RESOURCE_DIALOG:
        return pFile->GetDialog(ulId);
    default:
        return nullptr;
    }
}

}  // namespace

QZExternalResourceManager* QZExternalResourceManager::Instance(IUnknown* pContext)
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_pInstance) {
        g_pInstance = new (std::nothrow) QZExternalResourceManager(pContext);
        if (!g_pInstance)
            return nullptr;
        // The result is ignored, so a manager without a plug-in is still handed out and simply
        // opens no files. Init() runs here under the instance lock, which is not recursive, so
        // nothing it calls may come back to Instance().
        g_pInstance->Init();
    }
    g_pInstance->AddRef();
    return g_pInstance;
}

QZExternalResourceManager::QZExternalResourceManager(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext)
        m_pContext->AddRef();
}

QZExternalResourceManager::~QZExternalResourceManager()
{
    if (m_pResourceFiles) {
        while (!m_pResourceFiles->IsEmpty()) {
            auto* pFile = static_cast<IQZXResFile*>(m_pResourceFiles->RemoveHead());
            pFile->Close();
            pFile->Release();
        }
        delete m_pResourceFiles;
    }
    QZReleaseAndNull(m_pPreferences);
    QZReleaseAndNull(m_pRegistry);
    QZReleaseAndNull(m_pContext);
    QZReleaseAndNull(m_pPlugin);
    // Taken only after the releases above, so the code they run is not called under the lock.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_pInstance == this)
        g_pInstance = nullptr;
}

QZRESULT QZExternalResourceManager::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZExternalResourceManager),
                                  QZ_QI_ENTRY(IQZExternalResourceManager)};
    return QIFind(entries, iid, out);
}

// Takes the first plug-in of the group. If no plug-in is found, m_pPlugin stays null, which Init()
// reports as QZR_FAIL.
void QZExternalResourceManager::FindPlugin()
{
    IQZPluginGroupEnumerator* pEnumerator = nullptr;
    if (QZ_FAILED(CreateInstanceCCF(IID_IQZPluginGroupEnumerator, reinterpret_cast<void**>(&pEnumerator), m_pContext)) ||
        !pEnumerator)
        return;
    pEnumerator->Init(IID_IQZXResFile);
    IUnknown* pPlugin = nullptr;
    if (pEnumerator->GetNumOfPlugins() >= 1 && QZ_SUCCEEDED(pEnumerator->GetPlugin(0, pPlugin)) && pPlugin) {
        pPlugin->QueryInterface(IID_IQZXResFile, reinterpret_cast<void**>(&m_pPlugin));
        pPlugin->Release();
    }
    pEnumerator->Release();
}

// May be called again: plug-in, preferences and registry are fetched only while still missing, so
// no reference is taken twice, but the language is read anew whenever there is a registry.
QZRESULT QZExternalResourceManager::Init()
{
    if (!m_pPlugin)
        FindPlugin();
    if (!m_pPlugin)
        return QZR_FAIL;
    if (!m_pPreferences)
        m_pContext->QueryInterface(IID_IQZPreferences, reinterpret_cast<void**>(&m_pPreferences));
    if (!m_pRegistry)
        m_pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&m_pRegistry));
    if (m_pRegistry) {
        CQZString name;
        name.Format("%s.%s", "ApplicationData", "LangID");
        IQZBuffer* pValue = nullptr;
        if (QZ_SUCCEEDED(m_pRegistry->GetStrByName(name, pValue)) && pValue) {
            // strtoul needs terminated text, so a value without a final zero byte is passed over
            // and the language id stays as it was, at first 1033. The text "1031" arrives as five
            // bytes and gives 1031.
            if (pValue->GetSize() > 0 && pValue->GetBuffer()[pValue->GetSize() - 1] == '\0')
                m_ulLanguageId = static_cast<uint32_t>(std::strtoul(reinterpret_cast<const char*>(pValue->GetBuffer()), nullptr, 10));
            pValue->Release();
        }
    }
    return QZR_OK;
}

QZRESULT QZExternalResourceManager::CreateExternalResourceReader(const char* pszShortName,
                                                                 IQZExternalResourceReader*& pReader)
{
    pReader = nullptr;
    CQZSimpleList* pFiles = nullptr;
    if (m_pResourceFiles) {
        pFiles = new (std::nothrow) CQZSimpleList;
        if (!pFiles)
            return QZR_OUTOFMEMORY;
        // The new list holds bare pointers at this point; the reader's constructor adds the
        // references, which is why the failure path below deletes the list without releasing its
        // files.
        for (auto pos = m_pResourceFiles->GetHeadPosition(); pos; pos = pos->next) {
            auto* pFile = static_cast<IQZXResFile*>(pos->item);
            if (pFile->IncludesShortName(pszShortName))
                pFiles->AddTail(pFile);
        }
    }
    auto* pNew = new (std::nothrow) QZExternalResourceReader(this, pFiles);
    if (!pNew) {
        delete pFiles;
        return QZR_OUTOFMEMORY;
    }
    pNew->AddRef();
    pReader = pNew;
    return QZR_OK;
}

IQZXResFile* QZExternalResourceManager::OpenFile(const char* pszFileName)
{
    if (!m_pPlugin)
        return nullptr;
    IQZXResFile* pFile = nullptr;
    if (QZ_FAILED(m_pPlugin->Open(pszFileName, pFile)) || !pFile)
        return nullptr;
    uint32_t ulLanguage = 0;
    // Stops at the wanted language or at the end of the file's languages. The language is set
    // either way: with 1040 wanted and 1033 and 1031 in the file, both are read and 1040 is still
    // set.
    for (QZRESULT res = pFile->GetFirstLanguage(ulLanguage); QZ_SUCCEEDED(res) && ulLanguage != m_ulLanguageId;
         res = pFile->GetNextLanguage(ulLanguage)) {
    }
    pFile->SetLanguage(m_ulLanguageId);
    return pFile;
}

// Takes over the list itself, which the destructor deletes, as well as a reference on each file in
// it. A null list is allowed and leaves only the default file to search.
QZExternalResourceReader::QZExternalResourceReader(QZExternalResourceManager* pManager, CQZSimpleList* pFiles)
    : m_pResourceFiles(pFiles), m_pManager(pManager)
{
    if (m_pResourceFiles) {
        for (auto pos = m_pResourceFiles->GetHeadPosition(); pos; pos = pos->next)
            static_cast<IQZXResFile*>(pos->item)->AddRef();
    }
}

QZExternalResourceReader::~QZExternalResourceReader()
{
    if (m_pResourceFiles) {
        while (!m_pResourceFiles->IsEmpty())
            static_cast<IQZXResFile*>(m_pResourceFiles->RemoveHead())->Release();
        delete m_pResourceFiles;
    }
    QZReleaseAndNull(m_pDefaultFile);
}

QZRESULT QZExternalResourceReader::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZExternalResourceReader),
                                  QZ_QI_ENTRY(IQZExternalResourceReader)};
    return QIFind(entries, iid, out);
}

QZRESULT QZExternalResourceReader::SetDefaultResourceFile(const char* pszFileName)
{
    // A failed open gives null, which replaces the earlier default file, so later lookups that
    // reach it find nothing although the call answers QZR_OK.
    IQZXResFile* pFile = m_pManager->OpenFile(pszFileName);
    QZReleaseAndNull(m_pDefaultFile);
    m_pDefaultFile = pFile;
    return QZR_OK;
}

IUnknown* QZExternalResourceReader::GetResource(uint32_t ulType, uint32_t ulId)
{
    // The first listed file that has the resource wins, in list order, and its reference goes
    // straight to the caller.
    if (m_pResourceFiles) {
        for (auto pos = m_pResourceFiles->GetHeadPosition(); pos; pos = pos->next) {
            if (IUnknown* pResource = ResourceOf(static_cast<IQZXResFile*>(pos->item), ulType, ulId))
                return pResource;
        }
    }
    return m_pDefaultFile ? ResourceOf(m_pDefaultFile, ulType, ulId) : nullptr;
}
