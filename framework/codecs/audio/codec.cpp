/*
 * Drives one codec through a private copy of its entry set, taken from the table on the first
 * load. InitDecoder loads the codec itself when InitCodec has not, and Decode and Flush work only
 * after it has succeeded. m_lastResult carries a failure from one call to the next, and
 * InitDecoder refuses to start while it holds one. A null handle with empty entries is the
 * unloaded state, to which FreeCodec returns.
 */
#include "framework/codecs/audio/codec.h"

#include <cstring>

CCodec::CCodec(const char* pszCodecId, IUnknown* pContext, uint32_t) : m_pContext(pContext)
{
    // Copies at most four characters into the zeroed five-byte array, so the last byte stays the
    // terminator and "tarvel" is kept as "tarv".
    if (pszCodecId)
        std::strncpy(m_szCodecId, pszCodecId, 4);
    if (m_pContext)
        m_pContext->AddRef();
}

CCodec::~CCodec()
{
    if (m_bDecoderInited)
        FreeDecoder();
    // Does nothing if FreeDecoder has just closed the codec; it is needed for a codec opened
    // without a decoder. The context is released last because the codec was handed it in
    // LoadCodec.
    FreeCodec();
    if (m_pContext)
        m_pContext->Release();
}

QZRESULT CCodec::LoadCodec()
{
    if (m_entries.OpenCodec2)
        return QZR_OK;
    const EWCodecTableRow* row = EWFindCodecRow(m_szCodecId);
    if (!row || !row->entries || !row->entries->OpenCodec2) {
        if (QZ_FAILED(m_lastResult)) {
            FreeCodec();
            return m_lastResult;
        }
        return QZR_OK;
    }
    m_entries = *row->entries;
    if (!row->bindsFlavorEntries) {
        // Changes the copy only, so the shared table keeps its entries; SetFlavor then answers
        // QZR_OK without doing anything.
        m_entries.GetNumberOfFlavors2 = nullptr;
        m_entries.SetFlavor = nullptr;
    }
    m_lastResult = m_entries.OpenCodec2(&m_hCodec);
    if (QZ_FAILED(m_lastResult)) {
        FreeCodec();
        return m_lastResult;
    }
    if (m_entries.SetContext)
        m_entries.SetContext(m_hCodec, m_pContext);
    return QZR_OK;
}

void CCodec::FreeCodec()
{
    if (m_entries.CloseCodec && m_hCodec)
        m_entries.CloseCodec(m_hCodec);
    m_hCodec = nullptr;
    m_entries = EWCodecEntries();
}

QZRESULT CCodec::InitCodec(uint32_t)
{
    LoadCodec();
    return m_lastResult;
}

QZRESULT CCodec::SetFlavor(uint16_t unFlavor)
{
    if (!m_hCodec || !m_entries.SetFlavor)
        return QZR_OK;
    const QZRESULT res = m_entries.SetFlavor(m_hCodec, unFlavor);
    if (QZ_FAILED(res))
        return res;
    m_unFlavor = unFlavor;
    return QZR_OK;
}

const void* CCodec::GetFlavorProperty(uint16_t unFlavor, uint16_t unProperty, uint32_t* pSize)
{
    if (pSize)
        *pSize = 0;
    if (!m_entries.GetFlavorProperty)
        return nullptr;
    return m_entries.GetFlavorProperty(m_hCodec, unFlavor, unProperty, pSize);
}

QZRESULT CCodec::InitDecoder(ewdecoder_init_params* pParams, uint32_t)
{
    if (QZ_FAILED(m_lastResult))
        return m_lastResult;
    if (m_bDecoderInited) {
        m_lastResult = QZR_DEC_INITED;
        return m_lastResult;
    }
    const QZRESULT load = LoadCodec();
    if (QZ_FAILED(load))
        return load;
    // This is where an id with nothing bound finally fails, since LoadCodec lets it pass.
    if (!m_hCodec || !m_entries.InitDecoder) {
        m_lastResult = QZR_DEC_NOT_INITED;
        return m_lastResult;
    }
    m_lastResult = m_entries.InitDecoder(m_hCodec, pParams);
    if (QZ_FAILED(m_lastResult)) {
        // The half-made decoder goes, and the codec is closed with it.
        if (m_entries.FreeDecoder)
            m_entries.FreeDecoder(m_hCodec);
        FreeCodec();
        return m_lastResult;
    }
    m_bDecoderInited = true;
    return QZR_OK;
}

QZRESULT CCodec::Decode(const uint8_t* pIn, uint32_t ulInBytes, uint8_t* pOut, uint32_t ulOutCapacity,
                        uint32_t* pOutBytes, uint32_t ulLossBits)
{
    if (!m_bDecoderInited || !m_hCodec || !m_entries.Decode)
        m_lastResult = QZR_DEC_NOT_INITED;
    else
        m_lastResult = m_entries.Decode(m_hCodec, pIn, ulInBytes, pOut, ulOutCapacity, pOutBytes, ulLossBits);
    return m_lastResult;
}

QZRESULT CCodec::Flush(uint8_t* pOut, uint32_t ulOutCapacity, uint32_t* pOutBytes)
{
    if (!m_bDecoderInited || !m_hCodec || !m_entries.Flush)
        m_lastResult = QZR_DEC_NOT_INITED;
    else
        m_lastResult = m_entries.Flush(m_hCodec, pOut, ulOutCapacity, pOutBytes);
    return m_lastResult;
}

void CCodec::FreeDecoder()
{
    if (!m_bDecoderInited)
        return;
    if (m_entries.FreeDecoder && m_hCodec)
        m_entries.FreeDecoder(m_hCodec);
    m_bDecoderInited = false;
    // The decoder does not leave an open codec behind, so a later InitDecoder has to load it
    // again.
    FreeCodec();
}
