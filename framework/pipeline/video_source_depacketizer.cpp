/*
 * Turns the packets of one video stream into the packets of a depacketizer plug-in without
 * decoding them. SetUpStream must succeed first: it finds the plug-in by MIME type, gives it the
 * incoming stream header and sends the header it writes to the sink. OnPacket then feeds the
 * plug-in and drains it before returning, so output keeps the input order. A failure held in
 * m_status makes OnPacket refuse further packets and turns a good stream end into a failed one.
 */
#include "framework/pipeline/video_source_depacketizer.h"

#include <string>

#include "framework/pipeline/decode_stage_helpers.h"
#include "framework/pipeline/header_metadata.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"

CVideoSourceDepacketizer::CVideoSourceDepacketizer(IUnknown* pContext) : CSourceHandler(pContext), CDecodeStage(pContext)
{
}

CVideoSourceDepacketizer::~CVideoSourceDepacketizer()
{
    Close();
}

QZRESULT CVideoSourceDepacketizer::Create(IQZSourceHandler** ppHandler, IUnknown* pContext)
{
    return CreateStage<CVideoSourceDepacketizer>(ppHandler, pContext);
}

QZRESULT CVideoSourceDepacketizer::QueryInterface(const GUID& iid, void** out)
{
    return QueryStageInterface(iid, out, static_cast<IQZSourceHandler*>(this));
}

QZRESULT CVideoSourceDepacketizer::InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions)
{
    const QZRESULT res = CSourceHandler::InitSourceHandler(pSink, pOptions);
    RefreshCommonOptions();
    return res;
}

QZRESULT CVideoSourceDepacketizer::OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    RefreshCommonOptions();
    return SendOneStreamFileHeader(status, pHeader);
}

void CVideoSourceDepacketizer::ReportFailure(QZRESULT code, const char* pszWord)
{
    ReportPluginFailure(m_pErrors, code, "depacketizer", pszWord, BufferText(m_pMimeType));
}

QZRESULT CVideoSourceDepacketizer::LoadDepackerForStreamHeader(IQZValues* pHeader, IQZPayloadFormatObject*& pDepacker)
{
    if (!pHeader || !m_pContext)
        return QZR_FAIL;
    QZRESULT res = ReadMimeType(pHeader);
    if (QZ_FAILED(res))
        return res;

    IUnknown* pInstance = nullptr;
    res = FindPluginForMime(m_pContext, m_pErrors, "depacketizer", "PLUGIN_DEPACKER", "DepackerMime",
                            BufferText(m_pMimeType), "initialize", pInstance);
    if (QZ_FAILED(res))
        return res;
    // The caller's old depacketizer is dropped only after a plug-in was found. QueryInterface
    // takes a reference of its own, so the instance reference can be released on the next line
    // whether or not the interface exists.
    QZReleaseAndNull(pDepacker);
    res = pInstance->QueryInterface(IID_IQZPayloadFormatObject, reinterpret_cast<void**>(&pDepacker));
    pInstance->Release();
    if (QZ_FAILED(res))
        ReportFailure(res, "initialize");
    return res;
}

QZRESULT CVideoSourceDepacketizer::SetUpStream(IQZValues* pHeader)
{
    // The reference is taken before the old header is released, because both may be the same
    // object.
    pHeader->AddRef();
    QZReleaseAndNull(m_pStreamHeader);
    m_pStreamHeader = pHeader;
    RefreshCommonOptions();
    QZReleaseAndNull(m_pDepacker);

    QZRESULT res = LoadDepackerForStreamHeader(pHeader, m_pDepacker);
    if (QZ_FAILED(res))
        return res;
    if (!m_pDepacker || !m_pContext)
        return QZR_FAIL;

    // The depacketizer must see the input header before GetStreamHeader is called, as its output
    // header describes what it makes from that input.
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

QZRESULT CVideoSourceDepacketizer::OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    // Refused packets are counted too, since the count goes up before the checks.
    ++m_ulPacketsIn;
    if (QZ_FAILED(status) || !pPacket)
        return QZR_FAIL;
    if (!m_pDepacker || QZ_FAILED(m_status) || m_bHeadersOnly)
        return QZR_FAIL;
    const QZRESULT res = m_pDepacker->SetPacket(pPacket);
    if (QZ_FAILED(res))
        return res;
    IQZPacket* pOut = nullptr;
    // One input may give no packet, one or several. Each packet arrives with a reference that is
    // released here after the sink has seen it, and the null left behind keeps a stale pointer
    // from passing the loop test.
    while (m_pDepacker && m_pDepacker->GetPacket(pOut) == QZR_OK && pOut) {
        if (m_pSink)
            m_pSink->OnPacket(QZR_OK, pOut);
        QZReleaseAndNull(pOut);
    }
    return res;
}

QZRESULT CVideoSourceDepacketizer::OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    // A failed set-up reaches the sink here even if the source ended well. The depacketizer is not
    // asked for packets it still holds.
    const QZRESULT passed = QZ_FAILED(status) || QZ_FAILED(m_status) ? QZR_FAIL : QZR_OK;
    if (!m_pSink)
        return passed;
    return m_pSink->OnStreamDone(passed, unStreamNumber);
}

QZRESULT CVideoSourceDepacketizer::OnTermination(QZRESULT status)
{
    return TerminateSink(status);
}

QZRESULT CVideoSourceDepacketizer::Close()
{
    QZReleaseAndNull(m_pStreamHeader);
    QZReleaseAndNull(m_pOutStreamHeader);
    QZReleaseAndNull(m_pDepacker);
    ReleaseStageFields();
    return QZR_OK;
}
