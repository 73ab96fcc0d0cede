/*
 * Answers interface queries for both shims from one table and keeps one counted reference on the
 * context, which also goes to the logging setup.
 */
#include "framework/codecs/wm/wma_decoder_shim_base.h"

#include "framework/runtime/qz_log.h"

CWMADecoderShimBase::~CWMADecoderShimBase()
{
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT CWMADecoderShimBase::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return QZR_FAIL;
    IQZAudioDecoderRenderer* pDecoder = this;
    const QZInterfaceEntry entries[] = {{&IID_IUnknown, pDecoder},
                                        {&IID_IQZAudioDecoder, pDecoder},
                                        {&IID_IQZAudioDecoderRenderer, pDecoder},
                                        QZ_QI_ENTRY(RARIdizirIziruridovodi)};
    return QIFind(entries, iid, out);
}

QZRESULT CWMADecoderShimBase::SetContext(IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    // Taken before the old reference goes, so setting the same context again cannot drop its last
    // reference in between.
    pContext->AddRef();
    if (m_pContext)
        m_pContext->Release();
    m_pContext = pContext;
    QZEnableLogging(m_pContext);
    return QZR_OK;
}
