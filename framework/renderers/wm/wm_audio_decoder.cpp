/*
 * Wraps a loaded decoder behind a fixed order of calls: Init, then Open, then decoding, then
 * Close. Init keeps the context, header and setup bytes and settles the codec identity; Open uses
 * them to load, configure and open the decoder. m_codecFourCC doubles as the sign that Init
 * succeeded, since it stays empty otherwise and Open then refuses. Open can be repeated, as it
 * releases the earlier decoder first, but after Close a new Init is needed.
 */
#include "framework/renderers/wm/wm_audio_decoder.h"

#include <strings.h>

#include "framework/codecs/wm/wma10_decoder_shim.h"
#include "framework/codecs/wm/wma9_voice_decoder_shim.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_log.h"

CWMAudioDecoder::~CWMAudioDecoder() { Close(); }

// The tags share one FourCC and so one decoder entry; only the name differs. An unknown tag leaves
// both strings as they were, which in Init means empty.
QZRESULT CWMAudioDecoder::GetCodecInfo(uint16_t unTag, std::string& fourCC, std::string& name)
{
    switch (unTag) {
    case 0x0160:
    case 0x0161:
        name = "Windows Media Audio 10";
        break;
    case 0x0162:
        name = "Windows Media Audio 10 Professional";
        break;
    case 0x0163:
        name = "Windows Media Audio 10 Lossless";
        break;
    default:
        return QZR_FAIL;
    }
    fourCC = "wmaA";
    return QZR_OK;
}

// Second identity for the same tags, used by Open when the first load asks for an upgrade. The
// voice tag 0x000A is not in it, so voice has no second try.
QZRESULT CWMAudioDecoder::GetAltCodecInfo(uint16_t unTag, std::string& fourCC, std::string& name)
{
    switch (unTag) {
    case 0x0160:
    case 0x0161:
        name = "Windows Media Audio 9";
        break;
    case 0x0162:
        name = "Windows Media Audio 9 Professional";
        break;
    case 0x0163:
        name = "Windows Media Audio 9 Lossless";
        break;
    default:
        return QZR_FAIL;
    }
    fourCC = "wma9";
    return QZR_OK;
}

QZRESULT CWMAudioDecoder::GetWMA9VoiceCodecInfo(std::string& fourCC, std::string& name)
{
    fourCC = "wm9v";
    name = "Windows Media Audio 9 Voice";
    return QZR_OK;
}

QZRESULT CWMAudioDecoder::Init(IUnknown* pContext, const uint8_t* pData, uint32_t ulLength, IQZValues* pHeader,
                               uint32_t ulIndex, uint32_t ulCount)
{
    // Checked before Close, so a call with bad arguments leaves an earlier setup intact.
    if (!ulLength || !pData || !pContext)
        return QZR_FAIL;
    Close();
    pContext->AddRef();
    // References taken from here on are kept even if a later step fails; the next Init, Close or
    // the destructor releases them.
    m_pContext = pContext;
    if (pHeader)
        pHeader->AddRef();
    m_pHeader = pHeader;
    m_ulIndex = ulIndex;
    m_ulCount = ulCount;
    m_typeSpecific = {};
    QZRESULT res = ParseAudioTypeSpecificData(pData, ulLength, &m_typeSpecific);
    if (QZ_FAILED(res))
        return res;
    res = CreateAndSetBufferCCF(m_pInitData, pData, ulLength, m_pContext);
    if (QZ_FAILED(res))
        return res;
    // The voice tag is handled here because GetCodecInfo does not know it and would fail.
    if (m_typeSpecific.unFormatTag == 0x000A)
        res = GetWMA9VoiceCodecInfo(m_codecFourCC, m_codecName);
    else
        res = GetCodecInfo(m_typeSpecific.unFormatTag, m_codecFourCC, m_codecName);
    m_upgradeCodec = m_codecFourCC;
    return res;
}

void CWMAudioDecoder::ReleaseDecoder()
{
    // The two pointers hold separate references, one from QueryInterface and one from the loader,
    // so both are released. Nulling them sends the other methods back to their no-decoder answers.
    if (m_pDecoderRenderer) {
        m_pDecoderRenderer->Release();
        m_pDecoderRenderer = nullptr;
    }
    if (m_pDecoder) {
        m_pDecoder->Release();
        m_pDecoder = nullptr;
    }
}

QZRESULT CWMAudioDecoder::LoadIQZAudioDecoderDLL(IUnknown* pContext, const char* pszFourCC,
                                                 IQZAudioDecoder** ppDecoder)
{
    if (!pContext || !pszFourCC || !ppDecoder)
        return QZR_FAIL;
    QZRESULT (*entry)(const GUID&, IUnknown**) = nullptr;
    // Compares four characters without regard to case, so "WMAA" also selects the second entry.
    // "wma9" matches neither and is refused here; an override of this virtual method can supply
    // it.
    if (strncasecmp(pszFourCC, "wm9v", 4) == 0)
        entry = WMA9VOICEDECODER_EWCreateDecoderInstance;
    else if (strncasecmp(pszFourCC, "wmaA", 4) == 0)
        entry = WMA10DECODER_EWCreateDecoderInstance;
    if (!entry) {
        QZLog_Set_FileAndLine("wmaformat", __LINE__);
        QZLog2(kWMAudioLogCategory, "%s is not supported yet!", pszFourCC);
        return QZR_FAIL;
    }
    IUnknown* object = nullptr;
    QZRESULT res = entry(IID_IQZAudioDecoder, &object);
    // A success code without an object is turned into a failure, so callers can rely on the
    // pointer after success.
    if (QZ_FAILED(res) || !object)
        return QZ_FAILED(res) ? res : QZR_FAIL;
    // This cast is not checked at run time: an entry added above must return an object that really
    // is an IQZAudioDecoderRenderer.
    auto* decoder = static_cast<IQZAudioDecoderRenderer*>(object);
    // A subclass can turn the decoder down here. The object is then released and *ppDecoder is not
    // written.
    res = CheckDecoder(decoder);
    if (QZ_SUCCEEDED(res))
        *ppDecoder = decoder;
    else
        object->Release();
    return res;
}

QZRESULT CWMAudioDecoder::Open()
{
    if (!m_pContext || m_codecFourCC.empty())
        return QZR_UNEXPECTED;
    ReleaseDecoder();
    QZRESULT res = LoadIQZAudioDecoderDLL(m_pContext, m_codecFourCC.c_str(), &m_pDecoder);
    // Only an upgrade request leads to the second identity; other failures are returned as they
    // are. The new FourCC and name stay in the members, so a later Open starts with them until
    // Init sets them again.
    if (res == QZR_REQUEST_UPGRADE && QZ_SUCCEEDED(GetAltCodecInfo(m_typeSpecific.unFormatTag, m_codecFourCC, m_codecName))) {
        m_upgradeCodec = m_codecFourCC;
        res = LoadIQZAudioDecoderDLL(m_pContext, m_codecFourCC.c_str(), &m_pDecoder);
    }
    if (QZ_FAILED(res))
        return res;
    // Configuration comes before OpenDecoder, so the decoder has its context and values when it
    // receives the setup bytes.
    res = ConfigureAudioDecoder();
    if (QZ_FAILED(res))
        return res;
    // The result is not checked because this interface is optional: without it the decoder still
    // opens, and only SetStartTime and SetNextFrameTime fail. m_pInitData is set by now, since
    // Init fills the FourCC only after creating that buffer.
    m_pDecoder->QueryInterface(IID_IQZAudioDecoderRenderer, reinterpret_cast<void**>(&m_pDecoderRenderer));
    return m_pDecoder->OpenDecoder(0, m_pInitData->GetBuffer(), m_pInitData->GetSize());
}

QZRESULT CWMAudioDecoder::ConfigureAudioDecoder()
{
    if (!m_pContext || !m_pDecoder)
        return QZR_FAIL;
    RARIdizirIziruridovodi* config = nullptr;
    // This interface is required; a decoder without it makes Open fail.
    QZRESULT res = m_pDecoder->QueryInterface(IID_RARIdizirIziruridovodi, reinterpret_cast<void**>(&config));
    if (QZ_FAILED(res))
        return res;
    IQZValues* values = nullptr;
    res = CreateValuesCCF(values, m_pContext);
    if (QZ_SUCCEEDED(res))
        res = SetCStringPropertyCCF(values, "CodecFourCC", m_codecFourCC.c_str(), m_pContext);
    // The header is optional, and so is each value: a missing one is skipped without an error. For
    // index 2, "DRCPeakTarget2" is read and passed on as "DRCPeakTarget", so the decoder never
    // sees the index.
    if (QZ_SUCCEEDED(res) && m_pHeader) {
        // Each value is stored under its key with the sub-stream index appended.
        for (const char* key : {"DRCPeakReference", "DRCPeakTarget", "DRCAverageReference", "DRCAverageTarget"}) {
            uint32_t value = 0;
            const std::string indexed = key + std::to_string(m_ulIndex);
            if (QZ_SUCCEEDED(m_pHeader->GetPropertyULONG32(indexed.c_str(), value)))
                values->SetPropertyULONG32(key, value);
        }
    }
    if (QZ_SUCCEEDED(res))
        res = config->SetContext(m_pContext);
    if (QZ_SUCCEEDED(res))
        res = config->SetConfiguration(values);
    // Reached on success and failure alike; values is null if it could not be created.
    if (values)
        values->Release();
    config->Release();
    return res;
}

// Can be called repeatedly, as each pointer is nulled once released. The decoder goes first, while
// the context and setup data it was given are still held here.
QZRESULT CWMAudioDecoder::Close()
{
    ReleaseDecoder();
    if (m_pHeader) {
        m_pHeader->Release();
        m_pHeader = nullptr;
    }
    if (m_pInitData) {
        m_pInitData->Release();
        m_pInitData = nullptr;
    }
    if (m_pContext) {
        m_pContext->Release();
        m_pContext = nullptr;
    }
    m_upgradeCodec.clear();
    m_codecName.clear();
    m_codecFourCC.clear();
    m_typeSpecific = {};
    return QZR_OK;
}

QZRESULT CWMAudioDecoder::GetNumChannels(uint16_t& unChannels)
{
    // The wave format's count is the answer until a decoder is loaded. If the decoder's query
    // fails, the caller gets the error with this count still in unChannels.
    unChannels = m_typeSpecific.unChannels;
    if (!m_pDecoder)
        return QZR_OK;
    uint32_t channels = 0;
    const QZRESULT res = m_pDecoder->GetNChannels(channels);
    if (QZ_SUCCEEDED(res))
        unChannels = uint16_t(channels);
    return res;
}

QZRESULT CWMAudioDecoder::GetSampleRate(uint32_t& ulRate)
{
    // Same fallback as GetNumChannels; before Init and after Close the rate is that of an empty
    // wave format.
    ulRate = m_typeSpecific.ulSamplesPerSecond;
    if (!m_pDecoder)
        return QZR_OK;
    uint32_t rate = 0;
    const QZRESULT res = m_pDecoder->GetSampleRate(rate);
    if (QZ_SUCCEEDED(res))
        ulRate = rate;
    return res;
}

QZRESULT CWMAudioDecoder::GetMaxSamplesOut(uint32_t* pulSamples)
{
    // Unlike the channel count and rate, this has no value in the wave format to fall back on, so
    // it fails without a decoder.
    return m_pDecoder && pulSamples ? m_pDecoder->GetMaxSamplesOut(*pulSamples) : QZR_FAIL;
}

QZRESULT CWMAudioDecoder::GetDelayInSamples(uint32_t* pulSamples)
{
    return m_pDecoder && pulSamples ? m_pDecoder->GetDelay(*pulSamples) : QZR_FAIL;
}

QZRESULT CWMAudioDecoder::Conceal(uint32_t ulSamples) { return m_pDecoder ? m_pDecoder->Conceal(ulSamples) : QZR_FAIL; }

QZRESULT CWMAudioDecoder::Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                                 uint32_t& ulSamples, bool bEnd)
{
    // Without a decoder, ulConsumed and ulSamples are left untouched, so they mean nothing after
    // this failure.
    return m_pDecoder ? m_pDecoder->Decode(pData, ulLength, ulConsumed, pSamples, ulSamples, bEnd) : QZR_FAIL;
}

QZRESULT CWMAudioDecoder::Reset() { return m_pDecoder ? m_pDecoder->Reset() : QZR_FAIL; }

QZRESULT CWMAudioDecoder::SetStartTime(uint32_t ulTime)
{
    // Depends on the optional interface from Open, so it can fail even while Decode works.
    return m_pDecoderRenderer ? m_pDecoderRenderer->SetStartTime(ulTime) : QZR_FAIL;
}

QZRESULT CWMAudioDecoder::SetNextFrameTime(uint32_t ulTime)
{
    return m_pDecoderRenderer ? m_pDecoderRenderer->SetNextFrameTime(ulTime) : QZR_FAIL;
}

// Splits the first payload byte into its high and low four bits: 0x53 gives 5 and 3. Later bytes
// are not read, and as a static method it needs neither Init nor a decoder.
QZRESULT CWMAudioDecoder::ParseWMAPacket(const uint8_t* pPayload, uint32_t ulLength, uint8_t* pucSequence,
                                         uint8_t* pucLow)
{
    if (!pPayload || !ulLength || !pucSequence || !pucLow)
        return QZR_FAIL;
    *pucSequence = pPayload[0] >> 4;
    *pucLow = pPayload[0] & 0x0F;
    return QZR_OK;
}
