/*
 * Carries the parts of a decode-only stage that do not depend on the medium. A file header is
 * swapped for a one-stream header and passed on; the stream header then goes to the derived
 * class's SetUpStream, which can call FindRenderer to get a started plug-in for the MIME type.
 * Failures in either header step are kept in m_status and told to the sink. The references
 * gathered on the way, with the factory and error sink taken from the context, are held until
 * ReleaseStageFields.
 */
#include "framework/pipeline/decode_stage.h"

#include <string>

#include "framework/pipeline/decode_stage_helpers.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/qz_guids.h"

CDecodeStage::CDecodeStage(IUnknown* pContext) : CSourceHandler(pContext)
{
    if (pContext) {
        pContext->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&m_pFactory));
        pContext->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&m_pErrors));
    }
}

CDecodeStage::~CDecodeStage()
{
    ReleaseStageFields();
}

QZRESULT CDecodeStage::OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    // The incoming failure code is not passed on: a status of QZR_CORRUPT_FILE skips the set-up
    // and leaves as QZR_FAIL. A failure of SetUpStream keeps its own code.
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

QZRESULT CDecodeStage::QueryStageInterface(const GUID& iid, void** out, IUnknown* pPrimary)
{
    if (!out)
        return QZR_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        *out = pPrimary;
        // The reference is counted on this object, so pPrimary must be a face of the same object.
        AddRef();
        return QZR_OK;
    }
    if (QZ_SUCCEEDED(CSourceHandler::QueryInterface(iid, out)))
        return QZR_OK;
    // An interface obtained here can belong to the context, so querying it back for IUnknown need
    // not lead to this stage.
    if (m_pContext)
        return m_pContext->QueryInterface(iid, out);
    *out = nullptr;
    return QZR_NOINTERFACE;
}

bool CDecodeStage::RefreshCommonOptions()
{
    if (!m_pOptions)
        return false;
    m_bHeadersOnly = OptionBit(m_pOptions, "ProcessHeadersOnly");
    m_bMaxSpeed = OptionBit(m_pOptions, "MaxSpeed");
    m_bSrcProperties = OptionBit(m_pOptions, "SetSrcProperties");
    uint32_t ulStart = 0;
    // The three bits above are already refreshed when this returns false; only the start time
    // keeps its old value.
    if (QZ_FAILED(m_pOptions->GetPropertyULONG32("StartTime", ulStart)))
        return false;
    m_ulStartTime = ulStart;
    return true;
}

QZRESULT CDecodeStage::SendOneStreamFileHeader(QZRESULT status, IQZValues* pHeader)
{
    QZRESULT res = QZR_FAIL;
    if (QZ_SUCCEEDED(status) && pHeader) {
        // Taken before the old header is released, so that passing the header already held does
        // not destroy it.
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
        // Success without an object counts as a failure, so that the sink does not get a null
        // header with a good status.
        if (QZ_SUCCEEDED(res))
            res = QZR_FAIL;
    }
    if (m_pSink)
        m_pSink->OnFileHeader(res, nullptr);
    m_status = res;
    return res;
}

QZRESULT CDecodeStage::ReadMimeType(IQZValues* pHeader)
{
    IQZBuffer* pMime = nullptr;
    const QZRESULT res = pHeader->GetPropertyCString("MimeType", pMime);
    if (QZ_FAILED(res))
        return res;
    // The old type is let go after the read has succeeded; a failed read leaves it in place.
    QZReleaseAndNull(m_pMimeType);
    m_pMimeType = pMime;
    return m_pMimeType ? QZR_OK : QZR_FAIL;
}

QZRESULT CDecodeStage::FindRenderer(IQZValues* pHeader, const char* pszStartWord, IQZRenderer*& pRenderer)
{
    pRenderer = nullptr;
    if (!pHeader || !m_pContext)
        return QZR_FAIL;
    QZRESULT res = ReadMimeType(pHeader);
    if (QZ_FAILED(res))
        return res;
    const std::string mime = BufferText(m_pMimeType);
    IUnknown* pInstance = nullptr;
    res = FindPluginForMime(m_pContext, m_pErrors, "renderer", "PLUGIN_RENDERER", "RendererMime", mime, pszStartWord,
                            pInstance);
    if (QZ_FAILED(res))
        return res;
    res = pInstance->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&pRenderer));
    // The query took its own reference for pRenderer, so the instance's reference is dropped
    // whether or not the query worked.
    pInstance->Release();
    if (QZ_FAILED(res)) {
        pRenderer = nullptr;
        ReportPluginFailure(m_pErrors, res, "renderer", pszStartWord, mime);
    }
    return res;
}

QZRESULT CDecodeStage::TerminateSink(QZRESULT status)
{
    // The sink may drop its references to this stage while it handles the termination, so the
    // stage holds itself until the call is over. The member is cleared before the call, so a
    // nested or second termination finds no sink and returns QZR_OK.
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

void CDecodeStage::ReleaseStageFields()
{
    QZReleaseAndNull(m_pFileHeader);
    QZReleaseAndNull(m_pOutFileHeader);
    QZReleaseAndNull(m_pMimeType);
    QZReleaseAndNull(m_pFactory);
    QZReleaseAndNull(m_pErrors);
}
