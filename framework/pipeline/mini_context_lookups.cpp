// The mini host context's lookups: the local file system, the file format by extension, file
// writers and other plug-ins through the plug-in handler, and the requests they are given.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "framework/formats/asf/asf_file_format.h"
#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/pipeline/mini_context.h"
#include "framework/pipeline/plugin_lookup.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_request.h"
#include "framework/sources/simple_file_system.h"

namespace {

QZRESULT InitPluginWith(IUnknown* pObject, IUnknown* pContext)
{
    IQZPlugin* pPlugin = nullptr;
    QZRESULT res = QZQueryInto(pObject, IID_IQZPlugin, pPlugin);
    if (QZ_SUCCEEDED(res)) {
        res = pPlugin->InitPlugin(pContext);
        pPlugin->Release();
    }
    return res;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The file name's extension: after the last ".", up to the last "?" after it, at most 128
// characters.
std::string PluginExtension(const char* pszFileName)
{
    if (!pszFileName)
        return {};
    const char* pszDot = std::strrchr(pszFileName, '.');
    if (!pszDot)
        return {};
    std::string extension(pszDot + 1);
    size_t query = extension.rfind('?');
    if (query != std::string::npos)
        extension.resize(query);
    if (extension.size() > 128)
        extension.resize(128);
    return extension;
}

void CopyWriterOptions(IQZValues* pOptions, IQZValues* pProperties)
{
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    for (QZRESULT res = pOptions->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
         res = pOptions->GetNextPropertyULONG32(pszName, ulValue))
        pProperties->SetPropertyULONG32(pszName, ulValue);
    IQZBuffer* pValue = nullptr;
    for (QZRESULT res = pOptions->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res);
         res = pOptions->GetNextPropertyCString(pszName, pValue)) {
        pProperties->SetPropertyCString(pszName, pValue);
        QZReleaseAndNull(pValue);
    }
    for (QZRESULT res = pOptions->GetFirstPropertyBuffer(pszName, pValue); QZ_SUCCEEDED(res);
         res = pOptions->GetNextPropertyBuffer(pszName, pValue)) {
        pProperties->SetPropertyBuffer(pszName, pValue);
        QZReleaseAndNull(pValue);
    }
}

}  // namespace

QZRESULT MiniContext::AddPluginHandlerMountPoint(const char* pszName, uint32_t ulFirst, uint32_t ulSecond,
                                                 IQZBuffer* pBuffer)
{
    return AddPluginMountPoint(m_pPlatform, pszName, ulFirst, ulSecond, pBuffer);
}

QZRESULT MiniContext::FindFileSystem(IQZFileSystemObject*& pFileSystem, const char*, const char*)
{
    pFileSystem = nullptr;
    IUnknown* pMade = nullptr;
    QZRESULT res = SMPLFSYS_QZCREATEINSTANCE(&pMade);
    if (QZ_FAILED(res))
        return res;
    res = QZQueryInto(pMade, IID_IQZFileSystemObject, pFileSystem);
    pMade->Release();
    return res;
}

QZRESULT MiniContext::InitFileSystem(IQZFileSystemObject* pFileSystem, IQZValues* pOptions)
{
    if (!pFileSystem)
        return QZR_FAIL;
    QZRESULT res = InitPluginWith(pFileSystem, AsPluginContext());
    if (QZ_FAILED(res))
        return res;
    return pFileSystem->InitFileSystem(pOptions);
}

QZRESULT MiniContext::FindAndInitFileSystem(IQZFileSystemObject*& pFileSystem, IQZValues* pOptions)
{
    QZRESULT res = FindFileSystem(pFileSystem, nullptr, nullptr);
    if (QZ_FAILED(res))
        return res;
    return InitFileSystem(pFileSystem, pOptions);
}

QZRESULT MiniContext::InitFileObject(IQZFileObject*& pFileObject, IQZFileSystemObject* pFileSystem,
                                     IQZFileResponse* pResponse, const char* pszURL)
{
    pFileObject = nullptr;
    if (!pFileSystem || !pszURL || !pResponse)
        return QZR_FAIL;
    IQZRequest* pRequest = nullptr;
    QZRESULT res = InitFileRequest(pRequest, pszURL, nullptr, false, nullptr);
    IUnknown* pMade = nullptr;
    if (QZ_SUCCEEDED(res))
        res = pFileSystem->CreateFile(pMade);
    if (QZ_SUCCEEDED(res))
        res = QZQueryInto(pMade, IID_IQZFileObject, pFileObject);
    QZReleaseAndNull(pMade);
    if (QZ_SUCCEEDED(res)) {
        IQZRequestHandler* pHandler = nullptr;
        res = QZQueryInto(pFileObject, IID_IQZRequestHandler, pHandler);
        if (QZ_SUCCEEDED(res)) {
            res = pHandler->SetRequest(pRequest);
            pHandler->Release();
        }
    }
    if (QZ_SUCCEEDED(res))
        res = pFileObject->Init(1, pResponse);
    QZReleaseAndNull(pRequest);
    return res;
}

QZRESULT MiniContext::FindFileFormat(IQZFileFormatObject*& pFormat, const char* pszURL, uint32_t ulIndex,
                                     const char*, const char*)
{
    pFormat = nullptr;
    // One format per extension: a retry after it failed has no further candidate, rather
    // than the same format again for ever.
    if (ulIndex != 0)
        return QZR_FAIL;
    const char* pszDot = pszURL ? std::strrchr(pszURL, '.') : nullptr;
    if (!pszDot || !pszDot[1])
        return QZR_FAIL;
    std::string extension = Lower(pszDot + 1);
    IUnknown* pMade = nullptr;
    QZRESULT res = QZR_FAIL;
    if (extension == "kd" || extension == "kdvb" || extension == "tw")
        res = KDFF_QZCREATEINSTANCE(&pMade);
    else if (extension == "asf" || extension == "wmv")
        res = ASFF_QZCREATEINSTANCE(&pMade);
    if (QZ_FAILED(res))
        return res;
    res = QZQueryInto(pMade, IID_IQZFileFormatObject, pFormat);
    pMade->Release();
    return res;
}

QZRESULT MiniContext::FindFileWriter(IQZFileWriter*& pWriter, const char* pszFileName, uint32_t ulIndex)
{
    pWriter = nullptr;
    IUnknown* pPlugin = nullptr;
    QZRESULT res = FindPluginForFile(pPlugin, "PLUGIN_FILE_WRITER", pszFileName, ulIndex, nullptr, nullptr);
    if (QZ_FAILED(res))
        return res;
    res = QZQueryInto(pPlugin, IID_IQZFileWriter, pWriter);
    pPlugin->Release();
    return res;
}

QZRESULT MiniContext::FindPluginForFile(IUnknown*& pPlugin, const char* pszPluginType, const char* pszFileName,
                                        uint32_t ulIndex, const char* pszScheme, const char* pszMimeType)
{
    pPlugin = nullptr;
    if (!m_pPluginHandler || !pszPluginType)
        return QZR_UNEXPECTED;
    std::string extension = PluginExtension(pszFileName);
    if (!pszScheme && !pszMimeType && extension.empty())
        return QZR_INVALID_PARAMETER;

    IUnknown* pContext = AsPluginContext();
    // The group found for one query set; null when nothing matches.
    auto search = [&](const std::string* pClaimed, const std::string* pExtension) -> IQZPluginSearchEnumerator* {
        IQZValues* pQuery = nullptr;
        if (QZ_FAILED(CreateValuesCCF(pQuery, pContext)))
            return nullptr;
        SetCStringPropertyCCF(pQuery, "PluginType", pszPluginType, pContext);
        if (pszMimeType)
            SetCStringPropertyCCF(pQuery, "FileMime", pszMimeType, pContext);
        if (pClaimed)
            SetCStringPropertyCCF(pQuery, "ClaimedSchemeExtensionPairs", pClaimed->c_str(), pContext);
        if (pExtension)
            SetCStringPropertyCCF(pQuery, "FileExtensions", pExtension->c_str(), pContext);
        IQZPluginSearchEnumerator* pFound = nullptr;
        if (QZ_FAILED(FindPluginGroupBySet(m_pPluginHandler, pQuery, pFound)) ||
            (pFound && pFound->GetNumPlugins() == 0))
            QZReleaseAndNull(pFound);
        pQuery->Release();
        return pFound;
    };

    IQZPluginSearchEnumerator* pGroup = nullptr;
    if (pszScheme) {
        std::string claimed = std::string(pszScheme) + ":" + extension;
        pGroup = search(&claimed, nullptr);
        if (!pGroup && pszFileName) {
            std::string schemeAlone(pszScheme);
            pGroup = search(&schemeAlone, nullptr);
        }
    } else {
        pGroup = search(nullptr, &extension);
        std::string lowered = Lower(extension);
        if (!pGroup && (lowered == "xqd" || lowered == "xqs")) {
            std::string replacement = "kds";
            pGroup = search(nullptr, &replacement);
        }
    }
    if (!pGroup)
        return QZR_MISSING_COMPONENTS;
    QZRESULT res = GetPluginInGroup(pGroup, ulIndex, pPlugin);
    pGroup->Release();
    return res;
}

QZRESULT MiniContext::InitFileFormat(IQZFileFormatObject* pFormat, IQZFileObject* pFileObject,
                                     IQZFormatResponse* pResponse, const char* pszURL, bool bMerge,
                                     IQZValues* pExtraHeaders)
{
    if (!pFormat || !pResponse)
        return QZR_FAIL;
    QZRESULT res = InitPluginWith(pFormat, AsPluginContext());
    if (QZ_FAILED(res))
        return res;
    IQZRequest* pRequest = nullptr;
    if (pszURL) {
        res = InitFileRequest(pRequest, pszURL, nullptr, bMerge, pExtraHeaders);
        if (QZ_FAILED(res))
            return res;
    }
    res = pFormat->InitFileFormat(pRequest, pResponse, pFileObject);
    QZReleaseAndNull(pRequest);
    return res;
}

QZRESULT MiniContext::FindAndInitFileFormat(IQZFileFormatObject*& pFormat, IQZFileObject* pFileObject,
                                            IQZFormatResponse* pResponse, const char* pszURL)
{
    QZRESULT res = FindFileFormat(pFormat, pszURL, 0, nullptr, nullptr);
    if (QZ_FAILED(res))
        return res;
    return InitFileFormat(pFormat, pFileObject, pResponse, pszURL, false, nullptr);
}

QZRESULT MiniContext::InitFileWriter(IQZFileWriter* pWriter, const char* pszURL, IQZValues* pOptions,
                                     IQZFileWriterMonitor* pMonitor, IQZPropertyAdviser* pAdviser)
{
    if (!pWriter)
        return QZR_FAIL;
    IUnknown* pContext = AsPluginContext();
    // A writer need not be a plug-in.
    QZRESULT res = QZR_OK;
    if (auto* pPlugin = QZQueryAs<IQZPlugin>(pWriter, IID_IQZPlugin)) {
        res = pPlugin->InitPlugin(pContext);
        pPlugin->Release();
    }
    if (QZ_FAILED(res))
        return res;
    IQZRequest* pRequest = nullptr;
    if (pszURL) {
        res = InitFileRequest(pRequest, pszURL, nullptr, false, nullptr);
        if (QZ_FAILED(res))
            return res;
    }
    res = pWriter->InitFileWriter(pRequest, pMonitor, pAdviser);
    QZReleaseAndNull(pRequest);
    if (QZ_FAILED(res))
        return res;

    IQZValues* pProperties = nullptr;
    res = CreateValuesCCF(pProperties, pContext);
    if (QZ_FAILED(res))
        return res;
    if (pOptions)
        CopyWriterOptions(pOptions, pProperties);
    IQZBuffer* pProtocol = nullptr;
    if (!pOptions || QZ_FAILED(pOptions->GetPropertyCString("Protocol", pProtocol)) || !pProtocol)
        SetCStringPropertyCCF(pProperties, "Protocol", "file", pContext);
    QZReleaseAndNull(pProtocol);
    const std::pair<const char*, uint32_t> defaults[] = {
        {"ForceIntoKD", 1},     {"UndoPrerollMods", 1},  {"KnownDuration", 1},    {"TrustGivenMediaProperties", 0},
        {"PadContentToSize", 0}, {"RotationSize", 1500}, {"RotateAsFallback", 1},
    };
    for (const auto& [name, fallback] : defaults) {
        uint32_t ulValue = fallback;
        if (pOptions && QZ_FAILED(pOptions->GetPropertyULONG32(name, ulValue)))
            ulValue = fallback;
        if (std::strcmp(name, "PadContentToSize") == 0 && ulValue == 0)
            continue;
        pProperties->SetPropertyULONG32(name, ulValue);
    }
    res = pWriter->SetProperties(pProperties);
    pProperties->Release();
    return res;
}

QZRESULT MiniContext::InitFileRequest(IQZRequest*& pRequest, const char* pszURL, IQZValues* pRequestHeaders,
                                      bool bMerge, IQZValues* pExtraHeaders)
{
    pRequest = nullptr;
    if (!pszURL)
        return QZR_INVALID_PARAMETER;
    auto* pMade = new (std::nothrow) CQZRequest;
    if (!pMade)
        return QZR_OUTOFMEMORY;
    pMade->AddRef();
    pRequest = pMade;

    IUnknown* pContext = AsPluginContext();
    IQZValues* pHeaders = pRequestHeaders;
    if (pHeaders) {
        pHeaders->AddRef();
    } else {
        QZRESULT res = CreateValuesCCF(pHeaders, pContext);
        if (QZ_FAILED(res)) {
            QZReleaseAndNull(pRequest);
            return res;
        }
        SetCStringPropertyCCF(pHeaders, "AcceptMetaInfo", "*", pContext);
        if (m_ulServerMode)
            SetCStringPropertyCCF(pHeaders, "ConnID", "dummyID", pContext);
        pHeaders->SetPropertyULONG32("VerbatimFileName", 1);
    }
    if (bMerge && pExtraHeaders)
        CQZHeader::mergeHeaders(pHeaders, pExtraHeaders);
    pRequest->SetRequestHeaders(pHeaders);
    pHeaders->Release();
    if (m_pClientContext) {
        IQZRequestContext* pRequestContext = nullptr;
        if (QZ_SUCCEEDED(QZQueryInto(pRequest, IID_IQZRequestContext, pRequestContext))) {
            pRequestContext->SetRequester(m_pClientContext);
            pRequestContext->Release();
        }
    }
    return pRequest->SetURL(pszURL);
}
