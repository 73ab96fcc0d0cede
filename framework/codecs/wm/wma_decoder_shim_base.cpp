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
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZAudioDecoder) ||
        IsEqualGUID(iid, IID_IQZAudioDecoderRenderer)) {
        *out = static_cast<IQZAudioDecoderRenderer*>(this);
    } else if (IsEqualGUID(iid, IID_RARIdizirIziruridovodi)) {
        *out = static_cast<RARIdizirIziruridovodi*>(this);
    } else {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    AddRef();
    return QZR_OK;
}

QZRESULT CWMADecoderShimBase::SetContext(IUnknown* pContext)
{
    if (!pContext)
        return QZR_FAIL;
    pContext->AddRef();
    if (m_pContext)
        m_pContext->Release();
    m_pContext = pContext;
    QZEnableLogging(m_pContext);
    return QZR_OK;
}
