#include "framework/pipeline/video_source_depacketizer.h"

#include <new>
#include <string>

#include "framework/pipeline/decode_stage_helpers.h"
#include "framework/pipeline/header_metadata.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"


CVideoSourceDepacketizer::CVideoSourceDepacketizer(IUnknown* pContext) : CSourceHandler(pContext)
{
    if (pContext) {
        pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
        pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&m_pErrors));
    }
}

CVideoSourceDepacketizer::~CVideoSourceDepacketizer()
{
    Close();
}

QZRESULT CVideoSourceDepacketizer::Create(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    if (!ppHandler)
        return QZR_FAIL;
    *ppHandler = nullptr;
    auto* pStage = new (std::nothrow) CVideoSourceDepacketizer(pContext);
    if (!pStage)
        return QZR_OUTOFMEMORY;
    *ppHandler = pStage;
    pStage->AddRef();
    return QZR_OK;
}

QZRESULT CVideoSourceDepacketizer::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        *out = static_cast<IQZSourceHandler*>(this);
        AddRef();
        return QZR_OK;
    }
    if (QZ_SUCCEEDED(CSourceHandler::QueryInterface(iid, out)))
        return QZR_OK;
    if (m_pContext)
        return m_pContext->QueryInterface(iid, out);
    *out = nullptr;
    return QZR_NOINTERFACE;
}

void CVideoSourceDepacketizer::RefreshOptions()
{
    if (!m_pOptions)
        return;
    m_bHeadersOnly = OptionBit(m_pOptions, "ProcessHeadersOnly");
    m_bMaxSpeed = OptionBit(m_pOptions, "MaxSpeed");
    m_bSrcProperties = OptionBit(m_pOptions, "SetSrcProperties");
    uint32_t ulStart = 0;
    if (QZ_SUCCEEDED(m_pOptions->GetPropertyULONG32("StartTime", ulStart)))
        m_ulStartTime = ulStart;
}

QZRESULT CVideoSourceDepacketizer::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    const QZRESULT res = CSourceHandler::InitSourceHandler(pSink, pOptions);
    RefreshOptions();
    return res;
}

QZRESULT CVideoSourceDepacketizer::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    RefreshOptions();
    QZRESULT res = QZR_FAIL;
    if (QZ_SUCCEEDED(status) && pHeader) {
        pHeader->AddRef();
        QZReleaseAndNull(m_pFileHeader);
        m_pFileHeader = pHeader;
        IQZValues* pOut = nullptr;
        res = MakeOneStreamFileHeader(pHeader, m_pContext, pOut);
        if (QZ_SUCCEEDED(res) && pOut) {
            QZReleaseAndNull(m_pOutFileHeader);
            m_pOutFileHeader = pOut;
            if (m_pSink)
                m_pSink->OnFileHeader(QZR_OK, pOut);
            return QZR_OK;
        }
        if (QZ_SUCCEEDED(res))
            res = QZR_FAIL;
    }
    if (m_pSink)
        m_pSink->OnFileHeader(res, nullptr);
    m_status = res;
    return res;
}

void CVideoSourceDepacketizer::ReportFailure(QZRESULT code, const char* pszWord)
{
    ReportPluginFailure(m_pErrors, code, "depacketizer", pszWord, BufferText(m_pMimeType));
}

QZRESULT CVideoSourceDepacketizer::LoadDepackerForStreamHeader(IQZValues* pHeader, IQZPayloadFormatObject*& pDepacker)
{
    if (!pHeader || !m_pContext)
        return QZR_FAIL;
    IQZBuffer* pMime = nullptr;
    QZRESULT res = pHeader->GetPropertyCString("MimeType", pMime);
    if (QZ_FAILED(res))
        return res;
    QZReleaseAndNull(m_pMimeType);
    m_pMimeType = pMime;
    if (!m_pMimeType)
        return QZR_FAIL;

    IUnknown* pInstance = nullptr;
    res = FindPluginForMime(m_pContext, m_pErrors, "depacketizer", "PLUGIN_DEPACKER", "DepackerMime",
                            BufferText(m_pMimeType), "initialize", pInstance);
    if (QZ_FAILED(res))
        return res;
    QZReleaseAndNull(pDepacker);
    res = pInstance->QueryInterface(IID_IQZPayloadFormatObject, reinterpret_cast<void**>(&pDepacker));
    pInstance->Release();
    if (QZ_FAILED(res))
        ReportFailure(res, "initialize");
    return res;
}

QZRESULT CVideoSourceDepacketizer::SetUpStream(IQZValues* pHeader)
{
    pHeader->AddRef();
    QZReleaseAndNull(m_pStreamHeader);
    m_pStreamHeader = pHeader;
    RefreshOptions();
    QZReleaseAndNull(m_pDepacker);

    QZRESULT res = LoadDepackerForStreamHeader(pHeader, m_pDepacker);
    if (QZ_FAILED(res))
        return res;
    if (!m_pDepacker || !m_pContext)
        return QZR_FAIL;

    res = m_pDepacker->SetStreamHeader(pHeader);
    if (QZ_FAILED(res))
        return res;
    QZReleaseAndNull(m_pOutStreamHeader);
    res = CreateValuesCCF(m_pOutStreamHeader, m_pContext);
    if (QZ_FAILED(res))
        return res;
    res = m_pDepacker->GetStreamHeader(m_pOutStreamHeader);
    if (QZ_FAILED(res))
        return res;
    if (!m_pOutStreamHeader)
        return QZR_FAIL;

    CopyKnownHeaderMetaData(m_pOutStreamHeader, pHeader);
    if (m_pSink)
        m_pSink->OnStreamHeader(QZR_OK, m_pOutStreamHeader);
    return res;
}

QZRESULT CVideoSourceDepacketizer::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    QZRESULT res = QZR_FAIL;
    if (QZ_SUCCEEDED(status) && pHeader) {
        res = SetUpStream(pHeader);
        if (QZ_SUCCEEDED(res))
            return res;
    }
    m_status = res;
    if (m_pSink)
        m_pSink->OnTermination(res);
    return res;
}

QZRESULT CVideoSourceDepacketizer::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    ++m_ulPacketsIn;
    if (QZ_FAILED(status) || !pPacket)
        return QZR_FAIL;
    if (!m_pDepacker || QZ_FAILED(m_status) || m_bHeadersOnly)
        return QZR_FAIL;
    const QZRESULT res = m_pDepacker->SetPacket(pPacket);
    if (QZ_FAILED(res))
        return res;
    IQZPacket* pOut = nullptr;
    while (m_pDepacker && m_pDepacker->GetPacket(pOut) == QZR_OK && pOut) {
        if (m_pSink)
            m_pSink->OnPacket(QZR_OK, pOut);
        QZReleaseAndNull(pOut);
    }
    return res;
}

QZRESULT CVideoSourceDepacketizer::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    const QZRESULT passed = QZ_FAILED(status) || QZ_FAILED(m_status) ? QZR_FAIL : QZR_OK;
    if (!m_pSink)
        return passed;
    return m_pSink->OnStreamDone(passed, unStreamNumber);
}

QZRESULT CVideoSourceDepacketizer::OnTermination(QZRESULT status)
{
    IQZSourceHandler* pSelf = this;
    pSelf->AddRef();
    IQZSourceInput* pSink = m_pSink;
    m_pSink = nullptr;
    QZRESULT res = QZR_OK;
    if (pSink) {
        res = pSink->OnTermination(status);
        pSink->Release();
    }
    pSelf->Release();
    return res;
}

QZRESULT CVideoSourceDepacketizer::Close()
{
    QZReleaseAndNull(m_pFileHeader);
    QZReleaseAndNull(m_pStreamHeader);
    QZReleaseAndNull(m_pOutFileHeader);
    QZReleaseAndNull(m_pOutStreamHeader);
    QZReleaseAndNull(m_pMimeType);
    QZReleaseAndNull(m_pFactory);
    QZReleaseAndNull(m_pDepacker);
    QZReleaseAndNull(m_pErrors);
    return QZR_OK;
}
