#include "framework/clientkit/client_data_stream.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/clientkit/html_file_validator.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_validator.h"

namespace {

constexpr const char* kHTMLMimeType = "text/html";

IQZCommonClassFactory* PlayerFactory(CQZClientDataStreamOwner* pOwner)
{
    IUnknown* pPlayer = nullptr;
    IQZCommonClassFactory* pFactory = nullptr;
    if (pOwner && QZ_SUCCEEDED(pOwner->GetQZPlayer(pPlayer)) && pPlayer)
        pPlayer->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&pFactory));
    QZReleaseAndNull(pPlayer);
    return pFactory;
}

}  // namespace

QZRESULT CQZClientMemoryFileContext::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZMemoryFileContext), QZ_QI_ENTRY(IQZMemoryFileContext)};
    return QIFind(entries, iid, out);
}

CQZClientDataStream::CQZClientDataStream(CQZClientDataStreamOwner* pOwner, const char* pszURL,
                                         const char* pszMimeType, uint32_t ulExpectedSize, bool bAutoPlay)
    : m_pOwner(pOwner),
      m_ulExpectedSize(ulExpectedSize),
      m_bAutoPlay(bAutoPlay),
      m_bHTML(pszMimeType && std::strcmp(pszMimeType, kHTMLMimeType) == 0)
{
    IQZCommonClassFactory* pFactory = PlayerFactory(pOwner);
    const std::string url = std::string("mem://") + (pszURL ? pszURL : "");
    m_pRequest = new CQZClientRequest(pFactory, url.c_str(), pszMimeType);
    m_pRequest->AddRef();
    QZReleaseAndNull(pFactory);
}

CQZClientDataStream::~CQZClientDataStream()
{
    DropFileSystem();
    QZReleaseAndNull(m_pBuffered);
    QZReleaseAndNull(m_pRequest);
}

void CQZClientDataStream::DropFileSystem()
{
    if (!m_pFileSystem)
        return;
    m_pFileSystem->Remove(this);
    QZReleaseAndNull(m_pFileSystem);
}

QZRESULT CQZClientDataStream::WriteData(uint32_t ulCount, const uint8_t* pData)
{
    if (m_pFileSystem)
        return m_pFileSystem->Write(this, pData, ulCount);
    const uint32_t ulLimit = m_bHTML ? kHTMLSwitchLimit : kSwitchLimit;
    const uint64_t buffered = m_pBuffered ? m_pBuffered->GetSize() : 0;
    if (buffered + ulCount > ulLimit) {
        if (m_bHTML) {
            m_pRequest->ClearMimeType();
            m_bHTML = false;
        }
        return SwitchToFileSystem(ulCount, pData, false);
    }
    if (!m_pBuffered) {
        m_pBuffered = new (std::nothrow) CQZClientBuffer;
        if (!m_pBuffered)
            return QZR_OUTOFMEMORY;
        m_pBuffered->AddRef();
    }
    return m_pBuffered->Add(pData, ulCount);
}

QZRESULT CQZClientDataStream::CloseData()
{
    if (m_pFileSystem) {
        m_pFileSystem->Finish(this);
        return QZR_OK;
    }
    if (!m_pBuffered)
        return QZR_FAIL;
    if (!ValidateBufferData()) {
        QZReleaseAndNull(m_pBuffered);
        return QZR_FAIL;
    }
    return SwitchToFileSystem(0, nullptr, true);
}

QZRESULT CQZClientDataStream::SwitchToFileSystem(uint32_t ulCount, const uint8_t* pData, bool bFinish)
{
    QZRESULT res = InitMemoryFileSystem();
    if (QZ_SUCCEEDED(res) && m_pBuffered && m_pBuffered->GetSize())
        res = m_pFileSystem->Write(this, m_pBuffered->GetBuffer(), m_pBuffered->GetSize());
    if (QZ_SUCCEEDED(res) && bFinish)
        res = m_pFileSystem->Finish(this);
    if (QZ_SUCCEEDED(res) && ulCount)
        res = m_pFileSystem->Write(this, pData, ulCount);
    if (QZ_SUCCEEDED(res))
        res = m_pOwner->OpenRequest(m_pRequest);
    if (QZ_FAILED(res))
        DropFileSystem();
    else if (m_bAutoPlay)
        res = m_pOwner->Play();
    QZReleaseAndNull(m_pBuffered);
    return res;
}

bool CQZClientDataStream::ValidateBufferData()
{
    if (!m_pRequest || !m_pBuffered)
        return false;
    const bool bIsHTML = CQZHTMLFileValidator::IsHTMLBuffer(m_pBuffered);
    if (m_bHTML) {
        if (bIsHTML)
            return true;
        m_pRequest->ClearMimeType();
        m_bHTML = false;
        if (m_pBuffered->GetSize() > kSwitchLimit)
            return true;
    } else if (bIsHTML) {
        m_pRequest->SetMimeType(kHTMLMimeType);
        m_bHTML = true;
        return true;
    }
    IUnknown* pEngine = nullptr;
    IQZValidator* pValidator = nullptr;
    if (QZ_SUCCEEDED(m_pOwner->GetQZClientEngine(pEngine)) && pEngine)
        pEngine->QueryInterface(IID_IQZValidator, reinterpret_cast<void**>(&pValidator));
    const bool bValid = pValidator && pValidator->ValidateMetaFile(m_pRequest, m_pBuffered) != QZR_INVALID_METAFILE;
    QZReleaseAndNull(pValidator);
    QZReleaseAndNull(pEngine);
    return bValid;
}

QZRESULT CQZClientDataStream::GetMemoryFileSystem(IQZMemoryFileSystem*& pFileSystem)
{
    pFileSystem = nullptr;
    IUnknown* pEngine = nullptr;
    if (QZ_FAILED(m_pOwner->GetQZClientEngine(pEngine)))
        return QZR_FAIL;
    if (!pEngine)
        return QZR_INVALID_PARAMETER;
    IQZPlugin2Handler* pHandler = nullptr;
    QZRESULT res = pEngine->QueryInterface(IID_IQZPlugin2Handler, reinterpret_cast<void**>(&pHandler));
    IUnknown* pPlugin = nullptr;
    if (QZ_SUCCEEDED(res))
        res = pHandler->FindPluginByProperties(QZ_PLUGIN_FILE_PROTOCOL, "mem", nullptr, nullptr, nullptr, nullptr,
                                               pPlugin);
    IQZPlugin* pInit = nullptr;
    if (QZ_SUCCEEDED(res))
        res = pPlugin->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&pInit));
    if (QZ_SUCCEEDED(res))
        res = pInit->InitPlugin(pEngine);
    if (QZ_SUCCEEDED(res))
        res = pPlugin->QueryInterface(IID_IQZMemoryFileSystem, reinterpret_cast<void**>(&pFileSystem));
    QZReleaseAndNull(pInit);
    QZReleaseAndNull(pPlugin);
    QZReleaseAndNull(pHandler);
    QZReleaseAndNull(pEngine);
    return res;
}

QZRESULT CQZClientDataStream::InitMemoryFileSystem()
{
    if (m_pFileSystem)
        return QZR_OK;
    const char* pszURL = nullptr;
    if (!m_pRequest || QZ_FAILED(m_pRequest->GetURL(pszURL)) || !pszURL || !*pszURL)
        return QZR_FAIL;
    QZRESULT res = GetMemoryFileSystem(m_pFileSystem);
    if (QZ_FAILED(res)) {
        QZReleaseAndNull(m_pFileSystem);
        return res;
    }
    auto* pContext = new (std::nothrow) CQZClientMemoryFileContext;
    if (!pContext) {
        QZReleaseAndNull(m_pFileSystem);
        return QZR_OUTOFMEMORY;
    }
    pContext->AddRef();
    IQZBuffer* pMimeType = nullptr;
    m_pRequest->GetMimeType(&pMimeType);
    const char* pszMimeType =
        pMimeType && pMimeType->GetSize() ? reinterpret_cast<const char*>(pMimeType->GetBuffer()) : nullptr;
    IQZMemoryFileSystem2* pFileSystem2 = nullptr;
    if (QZ_SUCCEEDED(m_pFileSystem->QueryInterface(IID_IQZMemoryFileSystem2, reinterpret_cast<void**>(&pFileSystem2))) &&
        pFileSystem2)
        res = pFileSystem2->Add(pszURL, pContext, this, pszMimeType, m_ulExpectedSize);
    else
        res = m_pFileSystem->Add(pszURL, pContext, this, pszMimeType);
    QZReleaseAndNull(pFileSystem2);
    QZReleaseAndNull(pMimeType);
    pContext->Release();
    if (QZ_FAILED(res))
        QZReleaseAndNull(m_pFileSystem);
    return res;
}
