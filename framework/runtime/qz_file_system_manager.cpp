#include "framework/runtime/qz_file_system_manager.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_request.h"

namespace {

constexpr const char kMountBranch[] = "config.FSMount";

struct MountRecord {
    std::string mountPoint;
    std::string protocol;
    std::string shortName;
    IQZValues* pOptions = nullptr;
};

// The process-wide mount table, written while the first manager is made and read afterwards
// on the engine thread.
std::vector<MountRecord>& MountTable()
{
    static std::vector<MountRecord> table;
    return table;
}

bool g_bMountPointsRead = false;

std::string LastComponent(const char* pszName)
{
    const char* pszDot = std::strrchr(pszName, '.');
    return pszDot ? pszDot + 1 : pszName;
}

IQZValues* NewHeaderValues()
{
    IUnknown* pUnknown = nullptr;
    if (QZ_FAILED(CQZHeader::CreateInstance(nullptr, &pUnknown)) || !pUnknown)
        return nullptr;
    IQZValues* pValues = nullptr;
    pUnknown->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pValues));
    pUnknown->Release();
    return pValues;
}

// The children of a mount composite as options named by their last name component.
IQZValues* ReadOptions(IQZRegistry* pRegistry, uint32_t ulId)
{
    IQZValues* pOptions = NewHeaderValues();
    IQZValues* pChildren = nullptr;
    if (!pOptions || QZ_FAILED(pRegistry->GetPropListById(ulId, pChildren)) || !pChildren)
        return pOptions;
    const char* pszName = nullptr;
    uint32_t ulChildId = 0;
    for (QZRESULT res = pChildren->GetFirstPropertyULONG32(pszName, ulChildId); QZ_SUCCEEDED(res);
         res = pChildren->GetNextPropertyULONG32(pszName, ulChildId)) {
        const std::string name = LastComponent(pszName);
        IQZBuffer* pBuffer = nullptr;
        int32_t nValue = 0;
        switch (pRegistry->GetTypeById(ulChildId)) {
        case PROP_TYPE_INTEGER:
            if (pRegistry->GetIntById(ulChildId, nValue) == QZR_OK)
                pOptions->SetPropertyULONG32(name.c_str(), uint32_t(nValue));
            break;
        case PROP_TYPE_STRING:
            pRegistry->GetStrById(ulChildId, pBuffer);
            break;
        case PROP_TYPE_BUFFER:
            pRegistry->GetBufById(ulChildId, pBuffer);
            break;
        default:
            break;
        }
        if (pBuffer) {
            pOptions->SetPropertyBuffer(name.c_str(), pBuffer);
            pBuffer->Release();
        }
    }
    pChildren->Release();
    return pOptions;
}

}  // namespace

QZFileSystemManager::QZFileSystemManager(IUnknown* pContext) : m_pContext(pContext)
{
    if (m_pContext) {
        m_pContext->AddRef();
        ReadMountPoints(m_pContext);
    }
}

QZFileSystemManager::~QZFileSystemManager()
{
    ReleaseRelativeLookup();
    SetPendingRequest(nullptr);
    if (m_pResponse)
        m_pResponse->Release();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT QZFileSystemManager::QueryInterface(const GUID& iid, void** out)
{
    const QZInterfaceEntry entries[] = {QZ_QI_ENTRY(IQZFileSystemManager), QZ_QI_UNKNOWN_ENTRY(IQZFileSystemManager)};
    return QIFind(entries, iid, out);
}

void QZFileSystemManager::ReadMountPoints(IUnknown* pContext)
{
    if (g_bMountPointsRead)
        return;
    g_bMountPointsRead = true;
    IQZRegistry* pRegistry = nullptr;
    if (QZ_FAILED(pContext->QueryInterface(IID_IQZRegistry, reinterpret_cast<void**>(&pRegistry))) || !pRegistry)
        return;
    IQZValues* pMounts = nullptr;
    if (QZ_FAILED(pRegistry->GetPropListByName(kMountBranch, pMounts)) || !pMounts) {
        pRegistry->Release();
        return;
    }
    IQZPlugin2Handler* pHandler = nullptr;
    pContext->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&pHandler));
    const char* pszName = nullptr;
    uint32_t ulId = 0;
    for (QZRESULT res = pMounts->GetFirstPropertyULONG32(pszName, ulId); QZ_SUCCEEDED(res);
         res = pMounts->GetNextPropertyULONG32(pszName, ulId)) {
        if (pRegistry->GetTypeById(ulId) != PROP_TYPE_COMPOSITE)
            break;
        const std::string childName = LastComponent(pszName);
        IQZValues* pOptions = ReadOptions(pRegistry, ulId);
        if (!pOptions)
            continue;
        const std::string mountPoint = BufferPropertyText(pOptions, "MountPoint").value_or("");
        IQZBuffer* pMountPoint = nullptr;
        if (pOptions->GetPropertyBuffer("MountPoint", pMountPoint) == QZR_OK && pMountPoint) {
            pMountPoint->Release();
            std::string shortName = BufferPropertyText(pOptions, "ShortName").value_or("");
            if (shortName.empty())
                shortName = childName;
            AddMountPoint(pHandler, shortName.c_str(), mountPoint.c_str(), pOptions);
        }
        pOptions->Release();
    }
    if (pHandler)
        pHandler->Release();
    pMounts->Release();
    pRegistry->Release();
}

QZRESULT QZFileSystemManager::AddMountPoint(IQZPlugin2Handler* pHandler, const char* pszShortName,
                                            const char* pszMountPoint, IQZValues* pOptions)
{
    if (!pHandler || !pszShortName || !*pszShortName)
        return QZR_FAIL;
    uint32_t ulIndex = 0;
    if (QZ_FAILED(pHandler->FindIndexUsingStrings(QZ_PLUGIN_FILE_SHORT, pszShortName, ulIndex)))
        return QZR_FAIL;
    MountRecord record;
    IQZValues* pInfo = nullptr;
    if (QZ_SUCCEEDED(pHandler->GetPluginInfo(ulIndex, pInfo)) && pInfo) {
        IQZBuffer* pProtocol = nullptr;
        if (QZ_SUCCEEDED(pInfo->GetPropertyCString(QZ_PLUGIN_FILE_PROTOCOL, pProtocol)) && pProtocol) {
            record.protocol = BufferText(pProtocol);
            pProtocol->Release();
        }
        pInfo->Release();
    }
    record.mountPoint = pszMountPoint ? pszMountPoint : "";
    record.shortName = pszShortName;
    record.pOptions = pOptions;
    if (pOptions)
        pOptions->AddRef();
    MountTable().push_back(std::move(record));
    return QZR_OK;
}

IQZValues* QZFileSystemManager::GetOptionsForURL(const char* pszURL)
{
    if (!pszURL)
        return nullptr;
    const char* pszColon = std::strchr(pszURL, ':');
    const std::string_view text = pszColon ? pszColon + 1 : pszURL;
    const MountRecord* pBest = nullptr;
    for (const MountRecord& record : MountTable()) {
        if (record.mountPoint.empty() || text.substr(0, record.mountPoint.size()) != record.mountPoint)
            continue;
        if (!pBest || record.mountPoint.size() >= pBest->mountPoint.size())
            pBest = &record;
    }
    if (!pBest || !pBest->pOptions)
        return nullptr;
    pBest->pOptions->AddRef();
    return pBest->pOptions;
}

void QZFileSystemManager::ResetMountTable()
{
    for (MountRecord& record : MountTable())
        if (record.pOptions)
            record.pOptions->Release();
    MountTable().clear();
    g_bMountPointsRead = false;
}

QZRESULT QZFileSystemManager::Init(IQZFileSystemManagerResponse* pResponse)
{
    if (!pResponse)
        return QZR_FAIL;
    pResponse->AddRef();
    if (m_pResponse)
        m_pResponse->Release();
    m_pResponse = pResponse;
    m_pResponse->InitDone(QZR_OK);
    return QZR_OK;
}

void QZFileSystemManager::SetPendingRequest(IQZRequest* pRequest)
{
    if (pRequest)
        pRequest->AddRef();
    if (m_pRequest)
        m_pRequest->Release();
    m_pRequest = pRequest;
}

QZRESULT QZFileSystemManager::GetFileObject(IQZRequest* pRequest, IUnknown*)
{
    SetPendingRequest(pRequest);
    AddRef();
    QZRESULT res = RunLookup();
    SetPendingRequest(nullptr);
    Release();
    return res;
}

QZRESULT QZFileSystemManager::GetNewFileObject(IQZRequest* pRequest, IUnknown* pAuthenticator)
{
    return GetFileObject(pRequest, pAuthenticator);
}

void QZFileSystemManager::Answer(QZRESULT status, IUnknown* pFileObject)
{
    if (m_pResponse)
        m_pResponse->FileObjectReady(status, pFileObject);
}

QZRESULT QZFileSystemManager::RunLookup()
{
    if (!m_pContext)
        return QZR_FAIL;
    IQZPlugin2Handler* pHandler = nullptr;
    m_pContext->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&pHandler));
    const char* pszURL = nullptr;
    if (m_pRequest)
        m_pRequest->GetURL(pszURL);
    if (!pHandler || !pszURL) {
        if (pHandler)
            pHandler->Release();
        return QZR_FAIL;
    }
    QZRESULT res = GetFileObjectFromPlugin(pHandler, pszURL);
    pHandler->Release();
    return res;
}

QZRESULT QZFileSystemManager::GetFileObjectFromPlugin(IQZPlugin2Handler* pHandler, const char* pszURL)
{
    const char* pszColon = std::strchr(pszURL, ':');
    if (!pszColon) {
        Answer(QZR_FAIL, nullptr);
        return QZR_FAIL;
    }
    const std::string protocol(pszURL, pszColon);
    IUnknown* pInstance = nullptr;
    QZRESULT res = pHandler->FindPluginByProperties(QZ_PLUGIN_TYPE, QZ_PLUGIN_FILE_SYSTEM, QZ_PLUGIN_FILE_PROTOCOL,
                                                    protocol.c_str(), nullptr, nullptr, pInstance);
    if (QZ_FAILED(res) || !pInstance) {
        if (pInstance)
            pInstance->Release();
        return QZ_FAILED(res) ? res : QZR_FAIL;
    }

    IQZPlugin* pPlugin = nullptr;
    IQZFileSystemObject* pFileSystem = nullptr;
    IUnknown* pFileObject = nullptr;
    IQZRequestHandler* pRequestHandler = nullptr;
    res = pInstance->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pPlugin));
    if (QZ_SUCCEEDED(res))
        res = pPlugin->InitPlugin(m_pContext);
    if (QZ_SUCCEEDED(res))
        res = pInstance->QueryInterface(IID_IQZFileSystemObject, reinterpret_cast<void**>(&pFileSystem));
    if (QZ_SUCCEEDED(res)) {
        IQZValues* pOptions = GetOptionsForURL(pszURL);
        res = pFileSystem->InitFileSystem(pOptions);
        if (pOptions)
            pOptions->Release();
    }
    if (QZ_SUCCEEDED(res))
        res = pFileSystem->CreateFile(pFileObject);
    if (QZ_SUCCEEDED(res) && !pFileObject)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res) &&
        QZ_FAILED(pFileObject->QueryInterface(IID_IQZRequestHandler, reinterpret_cast<void**>(&pRequestHandler))))
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = pRequestHandler->SetRequest(m_pRequest);

    if (QZ_SUCCEEDED(res)) {
        Answer(QZR_OK, pFileObject);
        res = QZR_OK;
    } else {
        Answer(QZR_FAIL, nullptr);
    }
    if (pRequestHandler)
        pRequestHandler->Release();
    if (pFileObject)
        pFileObject->Release();
    if (pFileSystem)
        pFileSystem->Release();
    if (pPlugin)
        pPlugin->Release();
    pInstance->Release();
    return res;
}

QZRESULT QZFileSystemManager::GetRelativeFileObject(IUnknown* pBaseObject, const char* pszRelativePath)
{
    if (!pszRelativePath)
        return QZR_FAIL;
    ReleaseRelativeLookup();
    if (pBaseObject)
        pBaseObject->AddRef();
    m_pBaseObject = pBaseObject;
    m_relativePath = pszRelativePath;
    AddRef();
    QZRESULT res = RunRelativeLookup();
    ReleaseRelativeLookup();
    Release();
    return res;
}

void QZFileSystemManager::ReleaseRelativeLookup()
{
    if (m_pBaseObject)
        m_pBaseObject->Release();
    m_pBaseObject = nullptr;
    if (m_pSamePool)
        m_pSamePool->Release();
    m_pSamePool = nullptr;
    m_relativePath.clear();
}

QZRESULT QZFileSystemManager::RunRelativeLookup()
{
    if (!m_pBaseObject)
        return QZR_OK;
    IQZRequestHandler* pBaseHandler = nullptr;
    IQZRequest* pBaseRequest = nullptr;
    m_pBaseObject->QueryInterface(IID_IQZGetFileFromSamePool, reinterpret_cast<void**>(&m_pSamePool));
    m_pBaseObject->QueryInterface(IID_IQZRequestHandler, reinterpret_cast<void**>(&pBaseHandler));
    if (pBaseHandler) {
        pBaseHandler->GetRequest(pBaseRequest);
        pBaseHandler->Release();
    }
    if (!m_pSamePool || !pBaseRequest) {
        if (pBaseRequest)
            pBaseRequest->Release();
        return QZR_FAIL;
    }
    IQZRequest* pRequest = nullptr;
    CQZRequest::CreateFromCCF(pBaseRequest, pRequest, m_pContext);
    pBaseRequest->Release();
    if (!pRequest)
        return QZR_FAIL;
    pRequest->SetURL(m_relativePath.c_str());
    SetPendingRequest(pRequest);
    pRequest->Release();
    if (QZ_FAILED(m_pSamePool->GetFileObjectFromPool(this))) {
        SetPendingRequest(nullptr);
        return QZR_FAIL;
    }
    return QZR_OK;
}

QZRESULT QZFileSystemManager::FileObjectReady(QZRESULT status, IUnknown* pFileObject)
{
    AddRef();
    if (QZ_SUCCEEDED(status)) {
        IQZRequestHandler* pHandler = nullptr;
        if (pFileObject &&
            QZ_SUCCEEDED(pFileObject->QueryInterface(IID_IQZRequestHandler, reinterpret_cast<void**>(&pHandler)))) {
            pHandler->SetRequest(m_pRequest);
            pHandler->Release();
        } else {
            status = QZR_FAIL;
            pFileObject = nullptr;
        }
    } else {
        pFileObject = nullptr;
    }
    SetPendingRequest(nullptr);
    Answer(status, pFileObject);
    Release();
    return QZR_OK;
}
