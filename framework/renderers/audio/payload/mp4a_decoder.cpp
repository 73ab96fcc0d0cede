/*
 * Turns a stream header's MIME type into a working audio decoder by walking a list of codec infos.
 * Open starts the walk at the first match, and OpenNext gives up the caller's decoder and goes on
 * from where the walk stopped. Both hand over to BuildDLLAccessBridge, which makes and checks a
 * decoder and moves to later matches while that fails. The walk's place lives in the store's
 * position and in m_pCurrent, so one front serves one walk at a time and OpenNext depends on an
 * earlier Open.
 */
#include "framework/renderers/audio/payload/mp4a_decoder.h"

#include <strings.h>

#include <string>

#include "framework/codecs/audio/aac/aac_audio_decoder.h"
#include "framework/renderers/audio/payload/amr_mime_info.h"

namespace {

bool Same(const char* a, const char* b) { return a && strcasecmp(a, b) == 0; }

// The header's "MimeType", empty when it has none.
bool MimeTypeOf(IQZValues* pHeader, std::string& mime)
{
    IQZBuffer* buffer = nullptr;
    if (QZ_FAILED(pHeader->GetPropertyCString("MimeType", buffer)) || !buffer)
        return false;
    mime.assign(reinterpret_cast<const char*>(buffer->GetBuffer()), buffer->GetSize());
    buffer->Release();
    // The copied size may take in a terminator, which would count as part of the string. Cutting
    // at the first zero byte turns a 12-byte "audio/QCELP" with its terminator into 11 characters;
    // strnlen stays inside the copy when there is no zero byte.
    mime.resize(strnlen(mime.c_str(), mime.size()));
    return true;
}

} // namespace

QZRESULT CDecoderInfo::CreateDecoder(IQZAudioDecoder*& pOut)
{
    return EWLF_EWCreateDecoderInstance(IID_IQZAudioDecoder, reinterpret_cast<void**>(&pOut));
}

bool CAACDecInfo::IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat)
{
    if (Same(pszMimeType, "audio/X-TQ-MP4-RAWAU") || Same(pszMimeType, "audio/X-TQ-QT-RAWAU")) {
        if (!pFormat)
            return true;
        const uint8_t indication = pFormat->GetObjectProfileIndication();
        // Several codecs share the raw access unit types, so the indication decides: 103 matches
        // here, while 225 is left for CQCELPDecInfo. Without a payload format the MIME type alone
        // is enough.
        return indication == 64 || (indication >= 102 && indication <= 104);
    }
    return Same(pszMimeType, "audio/mpeg4-simple-A2") || Same(pszMimeType, "audio/mpeg4-generic") ||
           Same(pszMimeType, "audio/MP4A-LATM");
}

QZRESULT CAACDecInfo::CreateDecoder(IQZAudioDecoder*& pOut)
{
    pOut = nullptr;
    auto* decoder = new (std::nothrow) CAACDec;
    if (!decoder)
        return QZR_OUTOFMEMORY;
    // The reference the caller gets is the one QueryInterface adds.
    return decoder->QueryInterface(IID_IQZAudioDecoder, reinterpret_cast<void**>(&pOut));
}

bool CEWACDecInfo::IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat)
{
    return CAACDecInfo::IsMatch(pszMimeType, pFormat) || Same(pszMimeType, "audio/X-QZ-AAC-GENERIC") ||
           Same(pszMimeType, "audio/X-QZ-AAC-ADTS");
}

bool CAMRNBDecInfo::IsMatch(const char* pszMimeType, IMP4APayloadFormat*)
{
    return CAMRMimeInfo::IsQZAMR(pszMimeType) || CAMRMimeInfo::IsNarrowBandAMR(pszMimeType);
}

bool CAMRWBDecInfo::IsMatch(const char* pszMimeType, IMP4APayloadFormat*)
{
    return CAMRMimeInfo::IsQZWideBandAMR(pszMimeType) || CAMRMimeInfo::IsWideBandAMR(pszMimeType);
}

bool CLosslessDecInfo::IsMatch(const char* pszMimeType, IMP4APayloadFormat*)
{
    return Same(pszMimeType, "audio/x-ewlf-mpeg4-generic");
}

bool CQCELPDecInfo::IsMatch(const char* pszMimeType, IMP4APayloadFormat* pFormat)
{
    if (Same(pszMimeType, "audio/X-TQ-3GPP-QCELP") || Same(pszMimeType, "audio/QCELP"))
        return true;
    // Unlike the AAC test, a missing payload format means no match here, as the raw type alone
    // does not tell QCELP apart.
    return Same(pszMimeType, "audio/X-TQ-MP4-RAWAU") && pFormat && pFormat->GetObjectProfileIndication() == 225;
}

void DecoderInfoStore::RegisterInfo(std::unique_ptr<CDecoderInfo> info)
{
    // Null infos are dropped here, which lets SearchFrom call each entry without a test.
    if (info)
        m_infos.push_back(std::move(info));
}

CDecoderInfo* DecoderInfoStore::SearchFrom(const char* pszMimeType, IMP4APayloadFormat* pFormat)
{
    // The position stays on the match, so GetInfoNext can step past it; with no match it ends at
    // the list's size.
    for (; m_position < m_infos.size(); ++m_position) {
        if (m_infos[m_position]->IsMatch(pszMimeType, pFormat))
            return m_infos[m_position].get();
    }
    return nullptr;
}

CDecoderInfo* DecoderInfoStore::GetInfoFirst(const char* pszMimeType, IMP4APayloadFormat* pFormat)
{
    m_position = 0;
    return SearchFrom(pszMimeType, pFormat);
}

CDecoderInfo* DecoderInfoStore::GetInfoNext(const char* pszMimeType, IMP4APayloadFormat* pFormat)
{
    // The guard keeps the position from passing the end, so further calls after the last match go
    // on returning null.
    if (m_position < m_infos.size())
        ++m_position;
    return SearchFrom(pszMimeType, pFormat);
}

CMP4ADecoder::CMP4ADecoder() { RegisterDecoderInfo(); }

void CMP4ADecoder::RegisterDecoderInfo()
{
    // Registration order is search order. A second call would append a second set of infos.
    m_store.RegisterInfo(std::make_unique<CEWACDecInfo>());
    m_store.RegisterInfo(std::make_unique<CAMRNBDecInfo>());
    m_store.RegisterInfo(std::make_unique<CAMRWBDecInfo>());
    m_store.RegisterInfo(std::make_unique<CLosslessDecInfo>());
    m_store.RegisterInfo(std::make_unique<CQCELPDecInfo>());
}

QZRESULT CMP4ADecoder::Open(IQZValues* pHeader, IMP4APayloadFormat* pFormat, IQZAudioDecoder** ppDecoder,
                            IUnknown* pContext)
{
    std::string mime;
    if (!pHeader || !ppDecoder || !MimeTypeOf(pHeader, mime))
        return QZR_FAIL;
    m_pCurrent = m_store.GetInfoFirst(mime.c_str(), pFormat);
    if (!m_pCurrent)
        return QZR_FAIL;
    return BuildDLLAccessBridge(ppDecoder, mime.c_str(), pFormat, pContext);
}

QZRESULT CMP4ADecoder::OpenNext(IQZValues* pHeader, IMP4APayloadFormat* pFormat, IQZAudioDecoder** ppDecoder,
                                IUnknown* pContext)
{
    // The old decoder is released before anything can fail, so the caller must pass null or a
    // reference it owns, and never keeps a stale pointer.
    if (ppDecoder && *ppDecoder) {
        (*ppDecoder)->Release();
        *ppDecoder = nullptr;
    }
    std::string mime;
    if (!pHeader || !ppDecoder || !MimeTypeOf(pHeader, mime))
        return QZR_FAIL;
    m_pCurrent = m_store.GetInfoNext(mime.c_str(), pFormat);
    if (!m_pCurrent)
        return QZR_FAIL;
    return BuildDLLAccessBridge(ppDecoder, mime.c_str(), pFormat, pContext);
}

QZRESULT CMP4ADecoder::BuildDLLAccessBridge(IQZAudioDecoder** ppDecoder, const char* pszMimeType,
                                            IMP4APayloadFormat* pFormat, IUnknown*)
{
    QZRESULT res = QZR_FAIL;
    while (m_pCurrent) {
        IQZAudioDecoder* decoder = nullptr;
        res = m_pCurrent->CreateDecoder(decoder);
        if (QZ_SUCCEEDED(res) && decoder) {
            res = CheckDecoder(decoder);
            if (QZ_SUCCEEDED(res)) {
                *ppDecoder = decoder;
                return QZR_OK;
            }
        } else if (QZ_SUCCEEDED(res)) {
            // Success without an object counts as failure; otherwise the walk could end by
            // reporting success with no decoder.
            res = QZR_FAIL;
        }
        if (decoder)
            decoder->Release();
        m_pCurrent = m_store.GetInfoNext(pszMimeType, pFormat);
    }
    // Reached when no candidate is left: the result is the last candidate's error, m_pCurrent is
    // null and *ppDecoder was not written here.
    return res;
}
