// The encoder stage's job set-up through the encoding library: the job and its event sink,
// the input, the resize pre-filter, the destination that feeds the output proxy, the media
// profile, the audience with a stream configuration per encoded stream, and the start.
#include <cstring>
#include <initializer_list>
#include <new>
#include <strings.h>

#include "framework/pipeline/encoder_source_handler.h"
#include "framework/pipeline/encoding_rules.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_log.h"

namespace {

constexpr uint32_t kSetupCategory = QZLogFuncArea("DTDR");

template <class T>
QZRESULT QueryAs(IUnknown* pObject, const GUID& iid, T*& pOut)
{
    pOut = nullptr;
    if (!pObject)
        return QZR_UNEXPECTED;
    QZRESULT res = pObject->QueryInterface(iid, reinterpret_cast<void**>(&pOut));
    if (QZ_SUCCEEDED(res) && !pOut)
        res = QZR_NOINTERFACE;
    return res;
}

// Releases each object held, skipping those never made.
void ReleaseEach(std::initializer_list<IUnknown*> objects)
{
    for (IUnknown* p : objects) {
        if (p)
            p->Release();
    }
}

}  // namespace

QZRESULT CEncoderSourceHandler::NewBag(IQZTPropertyBag*& pBag, const char* pszType, const char* pszName)
{
    pBag = nullptr;
    QZRESULT res = m_pObjectFactory->CreateObject(IID_IQZTPropertyBag, reinterpret_cast<void**>(&pBag));
    if (QZ_SUCCEEDED(res) && !pBag)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res) && pszType)
        res = pBag->SetText("pluginType", pszType);
    if (QZ_SUCCEEDED(res) && pszName)
        res = pBag->SetText("pluginName", pszName);
    if (QZ_FAILED(res))
        QZReleaseAndNull(pBag);
    return res;
}

QZRESULT CEncoderSourceHandler::CreateJob()
{
    if (!m_pObjectFactory)
        return QZR_UNEXPECTED;
    QZReleaseAndNull(m_pJob);
    QZRESULT res = m_pObjectFactory->CreateObject(IID_IQZTEncodingJob, reinterpret_cast<void**>(&m_pJob));
    if (QZ_SUCCEEDED(res) && !m_pJob)
        res = QZR_FAIL;
    if (QZ_FAILED(res))
        return res;
    QZReleaseAndNull(m_pEventSink);
    m_pEventSink = new (std::nothrow) CBrennicEventSink;
    if (!m_pEventSink)
        return QZR_OUTOFMEMORY;
    m_pEventSink->AddRef();
    if (!m_pContext)
        return QZR_FAIL;
    res = m_pEventSink->Init(m_pContext);
    if (QZ_FAILED(res))
        return res;
    IQZTEventSource* pSource = nullptr;
    res = m_pJob->GetEventSource(pSource);
    if (QZ_SUCCEEDED(res) && !pSource)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = pSource->AddEventSink(m_pEventSink);
    if (pSource)
        pSource->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::CreateInput()
{
    if (!m_pObjectFactory || !m_pJob)
        return QZR_UNEXPECTED;
    IQZTPropertyBag* pBag = nullptr;
    QZRESULT res = NewBag(pBag, nullptr, nullptr);
    if (QZ_FAILED(res))
        return res;
    if (m_bEncodeFromURL) {
        const char* pszFile = m_inputURL.c_str();
        if (strncasecmp(pszFile, "file://", 7) == 0)
            pszFile += 7;
        res = pBag->SetText("pluginType", "avFileInput");
        if (QZ_SUCCEEDED(res))
            res = pBag->SetText("filename", pszFile);
    } else {
        res = pBag->SetText("pluginType", "mediaSinkInput");
        if (QZ_SUCCEEDED(res))
            res = pBag->SetFlag("isRealTime", 0);
    }
    for (const char* pszFilter : {"DSVideoFilter", "DSAudioFilter"}) {
        QZRESULT found = QZR_OK;
        const std::string filter = TextOption(pszFilter, &found);
        if (QZ_SUCCEEDED(res) && QZ_SUCCEEDED(found))
            res = pBag->SetText(pszFilter, filter.c_str());
    }
    IQZTInput* pInput = nullptr;
    if (QZ_SUCCEEDED(res))
        res = m_pObjectFactory->BuildObject(IID_IQZTInput, pBag, reinterpret_cast<void**>(&pInput), 0, 0);
    if (QZ_SUCCEEDED(res) && !pInput)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = m_pJob->SetInputObject(pInput);
    if (pInput)
        pInput->Release();
    pBag->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::SetupDirectInput()
{
    IQZTInput* pInput = nullptr;
    if (!m_pJob || QZ_FAILED(m_pJob->GetInputObject(pInput)) || !pInput)
        return QZR_OK;
    IQZTConfigurationAgent* pAgent = nullptr;
    QZRESULT res = QueryAs(pInput, IID_IQZTConfigurationAgent, pAgent);
    pInput->Release();
    if (QZ_FAILED(res))
        return QZR_OK;
    int32_t lHasAudio = 0;
    int32_t lHasVideo = 0;
    uint32_t ulWidth = 0;
    uint32_t ulHeight = 0;
    pAgent->GetFlag("hasAudio", lHasAudio);
    pAgent->GetFlag("hasVideo", lHasVideo);
    pAgent->GetNumber("inputWidth", ulWidth);
    pAgent->GetNumber("inputHeight", ulHeight);
    m_bHasAudio = lHasAudio != 0;
    m_bHasVideo = lHasVideo != 0;
    res = QZR_OK;
    if (!m_bHasAudio || !m_bHasVideo) {
        const char* pszStatus = nullptr;
        if (QZ_SUCCEEDED(pAgent->GetText("Status", pszStatus)) && pszStatus && strcmp(pszStatus, "InvalidStream") == 0)
            res = QZR_FAIL;
    }
    IUnknown* pDurationObject = nullptr;
    IQZTTime* pTime = nullptr;
    int64_t llDuration = 0;
    if (QZ_SUCCEEDED(res) && QZ_SUCCEEDED(pAgent->GetObject("duration", pDurationObject)) && pDurationObject &&
        QZ_SUCCEEDED(QueryAs(pDurationObject, IID_IQZTTime, pTime)))
        pTime->GetValue(llDuration);
    if (pTime)
        pTime->Release();
    if (pDurationObject)
        pDurationObject->Release();
    pAgent->Release();
    if (QZ_FAILED(res))
        return res;
    if (m_pStreams && m_ulStreamCount > 0) {
        CStreamState& first = m_pStreams[0];
        if (const auto ulDuration = static_cast<uint32_t>(llDuration))
            first.ulDuration = ulDuration;
        if (ulWidth && ulHeight) {
            first.ulWidth = first.ulFrameWidth = ulWidth;
            first.ulHeight = first.ulFrameHeight = ulHeight;
        }
        if (!m_bVideoDisabled) {
            uint32_t ulOutWidth = 0;
            uint32_t ulOutHeight = 0;
            bool bResize = false;
            if (QZ_SUCCEEDED(GetDesiredEncodedVideoDimensions(ulOutWidth, ulOutHeight, bResize)) && bResize)
                first.bNeedsResize = true;
        }
    }
    return QZR_OK;
}

QZRESULT CEncoderSourceHandler::SetDurationOnInput(IQZTInput* pInput, uint32_t ulDuration)
{
    if (ulDuration == 0)
        return QZR_OK;
    IQZTTime* pTime = nullptr;
    QZRESULT res = m_pObjectFactory->CreateObject(IID_IQZTTime, reinterpret_cast<void**>(&pTime));
    if (QZ_SUCCEEDED(res) && !pTime)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = pTime->SetValue(static_cast<double>(ulDuration));
    if (QZ_SUCCEEDED(res))
        res = pInput->SetObject("duration", pTime);
    if (pTime)
        pTime->Release();
    return res;
}

// What a pin's set-up holds while it works: the input, the pin object, its pin face.
struct PinParts {
    IQZTInput* pInput = nullptr;
    IUnknown* pObject = nullptr;
    IQZTMediaInputPin* pPin = nullptr;
    ~PinParts()
    {
        ReleaseEach({static_cast<IUnknown*>(pPin), pObject, static_cast<IUnknown*>(pInput)});
    }
};

// The input's pin object of that name, enabled.
static QZRESULT OpenPin(IQZTEncodingJob* pJob, const char* pszName, PinParts& parts)
{
    QZRESULT res = pJob->GetInputObject(parts.pInput);
    if (QZ_SUCCEEDED(res) && !parts.pInput)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = parts.pInput->GetObject(pszName, parts.pObject);
    if (QZ_SUCCEEDED(res))
        res = QueryAs(parts.pObject, IID_IQZTMediaInputPin, parts.pPin);
    if (QZ_SUCCEEDED(res))
        res = parts.pPin->EnablePin(1);
    return res;
}

// On success the pin goes to the caller, held.
static void HandOverPin(QZRESULT res, PinParts& parts, IQZTMediaInputPin*& pPin)
{
    if (QZ_FAILED(res))
        return;
    QZReleaseAndNull(pPin);
    pPin = parts.pPin;
    parts.pPin = nullptr;
}

QZRESULT CEncoderSourceHandler::SetupAudioPin(uint32_t ulRate, uint32_t ulSampleFormat, uint32_t ulChannelFormat,
                                              uint32_t ulDuration, IQZTMediaInputPin*& pPin)
{
    if (!m_pJob || !m_pObjectFactory)
        return QZR_UNEXPECTED;
    PinParts parts;
    IQZTAudioPinFormat* pFormat = nullptr;
    QZRESULT res = OpenPin(m_pJob, "audioInputPin", parts);
    if (QZ_SUCCEEDED(res))
        res = QueryAs(parts.pObject, IID_IQZTAudioPinFormat, pFormat);
    if (QZ_SUCCEEDED(res))
        res = pFormat->SetSampleRate(ulRate);
    if (QZ_SUCCEEDED(res))
        res = pFormat->SetSampleFormat(static_cast<EQZTAudioSampleFormat>(ulSampleFormat));
    if (QZ_SUCCEEDED(res))
        res = pFormat->SetChannelFormat(m_bLegacyChannels ? LegacyChannelFormat(ulChannelFormat) : ulChannelFormat);
    if (QZ_SUCCEEDED(res))
        res = SetDurationOnInput(parts.pInput, ulDuration);
    HandOverPin(res, parts, pPin);
    if (pFormat)
        pFormat->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::SetupVideoPin(uint32_t ulWidth, uint32_t ulHeight, uint32_t ulFrameRate,
                                              uint32_t ulColorFormat, uint32_t ulDuration, IQZTMediaInputPin*& pPin)
{
    if (!m_pJob || !m_pObjectFactory)
        return QZR_UNEXPECTED;
    PinParts parts;
    IQZTVideoPinFormat* pFormat = nullptr;
    QZRESULT res = OpenPin(m_pJob, "videoInputPin", parts);
    if (QZ_SUCCEEDED(res))
        res = QueryAs(parts.pObject, IID_IQZTVideoPinFormat, pFormat);
    if (QZ_SUCCEEDED(res))
        res = pFormat->SetColorFormat(static_cast<EQZTVideoColorFormat>(ulColorFormat));
    if (QZ_SUCCEEDED(res))
        res = pFormat->SetFrameSize(ulWidth, ulHeight);
    if (QZ_SUCCEEDED(res) && ulDuration != 0)
        res = pFormat->SetFrameRate(ulFrameRate == 0 ? 24.0 : ulFrameRate / 1000000.0);
    if (QZ_SUCCEEDED(res))
        res = SetDurationOnInput(parts.pInput, ulDuration);
    HandOverPin(res, parts, pPin);
    if (pFormat)
        pFormat->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::SetupPreFilter()
{
    if (!m_pObjectFactory || !m_pJob || !m_pStreams)
        return QZR_UNEXPECTED;
    bool bResize = false;
    for (uint32_t i = 0; i < m_ulStreamCount && !bResize; ++i)
        bResize = m_pStreams[i].bNeedsResize;
    if (!bResize)
        return QZR_OK;
    uint32_t ulWidth = 0;
    uint32_t ulHeight = 0;
    bool bNeeded = false;
    QZRESULT res = GetDesiredEncodedVideoDimensions(ulWidth, ulHeight, bNeeded);
    IQZTPropertyBag* pBag = nullptr;
    if (QZ_SUCCEEDED(res))
        res = NewBag(pBag, "videoResizePrefilter", "tq-prefilter-videoresize");
    IQZTPrefilter* pFilter = nullptr;
    if (QZ_SUCCEEDED(res)) {
        res = m_pObjectFactory->BuildObject(IID_IQZTPrefilter, pBag, reinterpret_cast<void**>(&pFilter), 0, 0);
        if (QZ_SUCCEEDED(res) && !pFilter)
            res = QZR_FAIL;
        if (QZ_FAILED(res)) {
            QZLog_Set_FileAndLine("cencsrchdlr", __LINE__);
            QZLog1(kSetupCategory, "FAILED to build video resizer prefilter - is videoresizer.dll present?");
        }
    }
    if (QZ_SUCCEEDED(res))
        res = pFilter->SetNumber("videoResizeWidth", ulWidth);
    if (QZ_SUCCEEDED(res))
        res = pFilter->SetNumber("videoResizeHeight", ulHeight);
    if (QZ_SUCCEEDED(res))
        res = pFilter->SetText("videoResizeQuality", "high");
    IQZTInput* pInput = nullptr;
    if (QZ_SUCCEEDED(res))
        res = m_pJob->GetInputObject(pInput);
    if (QZ_SUCCEEDED(res) && !pInput)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = pInput->AddChild(pFilter);
    ReleaseEach({static_cast<IUnknown*>(pInput), static_cast<IUnknown*>(pFilter), static_cast<IUnknown*>(pBag)});
    return res;
}

QZRESULT CEncoderSourceHandler::SetupDestination()
{
    if (!m_pObjectFactory || !m_pJob)
        return QZR_UNEXPECTED;
    IQZTOutputProfile* pOutput = nullptr;
    QZRESULT res = m_pObjectFactory->BuildObject(IID_IQZTOutputProfile, nullptr, reinterpret_cast<void**>(&pOutput), 0, 0);
    if (QZ_SUCCEEDED(res) && !pOutput)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = m_pJob->AddOutput(pOutput);
    IQZTPropertyBag* pBag = nullptr;
    if (QZ_SUCCEEDED(res))
        res = NewBag(pBag, "packetsourceDestination", "tq-destination-packetsource");
    IQZTDestination* pDestination = nullptr;
    if (QZ_SUCCEEDED(res))
        res = m_pObjectFactory->BuildObject(IID_IQZTDestination, pBag, reinterpret_cast<void**>(&pDestination), 0, 0);
    if (QZ_SUCCEEDED(res) && !pDestination)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = pOutput->AddChild(pDestination);
    IUnknown* pObject = nullptr;
    if (QZ_SUCCEEDED(res))
        res = pDestination->GetObject("packetSource", pObject);
    IQZTPacketSource* pSource = nullptr;
    if (QZ_SUCCEEDED(res))
        res = QueryAs(pObject, IID_IQZTPacketSource, pSource);
    if (QZ_SUCCEEDED(res))
        res = m_pProxy ? pSource->SetSink(m_pProxy) : QZR_UNEXPECTED;
    ReleaseEach({static_cast<IUnknown*>(pSource), pObject, static_cast<IUnknown*>(pDestination), static_cast<IUnknown*>(pBag),
                 static_cast<IUnknown*>(pOutput)});
    return res;
}

QZRESULT CEncoderSourceHandler::SetupMediaProfile()
{
    if (!m_pObjectFactory || !m_pJob)
        return QZR_UNEXPECTED;
    IQZTOutputProfile* pOutput = nullptr;
    QZRESULT res = m_pJob->GetOutput(0, pOutput);
    if (QZ_SUCCEEDED(res) && !pOutput)
        res = QZR_FAIL;
    IQZTMediaProfile* pProfile = nullptr;
    if (QZ_SUCCEEDED(res))
        res = m_pObjectFactory->BuildObject(IID_IQZTMediaProfile, nullptr, reinterpret_cast<void**>(&pProfile), 0, 0);
    if (QZ_SUCCEEDED(res) && !pProfile)
        res = QZR_FAIL;
    if (QZ_SUCCEEDED(res))
        res = pOutput->SetProfile(pProfile);
    if (QZ_SUCCEEDED(res) && m_bHasAudio)
        res = pProfile->SetText("audioMode", "music");
    if (QZ_SUCCEEDED(res) && m_bHasVideo) {
        if (m_bVideoDisabled) {
            res = pProfile->SetFlag("disableVideo", 1);
        } else {
            uint32_t ulWidth = 0;
            uint32_t ulHeight = 0;
            bool bResize = false;
            res = pProfile->SetText("videoMode", "normal");
            if (QZ_SUCCEEDED(res))
                res = GetDesiredEncodedVideoDimensions(ulWidth, ulHeight, bResize);
            if (QZ_SUCCEEDED(res))
                res = pProfile->SetNumber("outputWidth", ulWidth);
            if (QZ_SUCCEEDED(res))
                res = pProfile->SetNumber("outputHeight", ulHeight);
        }
    }
    if (pProfile)
        pProfile->Release();
    if (pOutput)
        pOutput->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::SetupAudience()
{
    if (!m_pObjectFactory || !m_pJob || !m_pOptions)
        return QZR_UNEXPECTED;
    IQZTOutputProfile* pOutput = nullptr;
    QZRESULT res = m_pJob->GetOutput(0, pOutput);
    if (QZ_SUCCEEDED(res) && !pOutput)
        res = QZR_FAIL;
    IQZTMediaProfile* pProfile = nullptr;
    if (QZ_SUCCEEDED(res))
        res = pOutput->GetProfile(pProfile);
    if (QZ_SUCCEEDED(res) && !pProfile)
        res = QZR_FAIL;
    IQZTAudience* pAudience = nullptr;
    if (QZ_SUCCEEDED(res))
        res = m_pObjectFactory->BuildObject(IID_IQZTAudience, nullptr, reinterpret_cast<void**>(&pAudience), 0, 0);
    if (QZ_SUCCEEDED(res) && !pAudience)
        res = QZR_FAIL;
    uint32_t ulAverage = 0;
    uint32_t ulMaximum = 0;
    if (QZ_SUCCEEDED(res))
        res = GetDesiredEncodedBitrates(ulAverage, ulMaximum);
    if (QZ_SUCCEEDED(res))
        res = pAudience->SetNumber("avgBitrate", ulAverage);
    if (QZ_SUCCEEDED(res))
        res = pAudience->SetNumber("maxBitrate", ulMaximum);
    if (QZ_SUCCEEDED(res))
        res = pAudience->SetText("name", "dtdrive_custom_audience");
    if (QZ_SUCCEEDED(res) && !m_bEncodeFromURL) {
        for (uint32_t i = 0; i < m_ulStreamCount && QZ_SUCCEEDED(res); ++i) {
            CStreamState& stream = m_pStreams[i];
            if (stream.bIsAudio)
                res = SetupAudioConfig(pAudience, stream);
            else if (stream.bIsVideo && !m_bVideoDisabled)
                res = SetupVideoConfig(pAudience, stream);
        }
    } else if (QZ_SUCCEEDED(res) && m_pStreams && m_ulStreamCount > 0) {
        if (m_bHasAudio)
            res = SetupAudioConfig(pAudience, m_pStreams[0]);
        if (QZ_SUCCEEDED(res) && m_bHasVideo && !m_bVideoDisabled)
            res = SetupVideoConfig(pAudience, m_pStreams[0]);
    }
    if (QZ_SUCCEEDED(res))
        res = pProfile->AddChild(pAudience);
    ReleaseEach({static_cast<IUnknown*>(pAudience), static_cast<IUnknown*>(pProfile), static_cast<IUnknown*>(pOutput)});
    return res;
}

// "cbr" when the maximum is absent, 0 or the rate itself.
static const char* EncodingType(uint32_t ulRate, uint32_t ulMax)
{
    return ulMax == 0 || ulMax == ulRate ? "cbr" : "vbrBitrate";
}

QZRESULT CEncoderSourceHandler::SetupVideoConfig(IQZTAudience* pAudience, CStreamState&)
{
    if (!m_pObjectFactory || !m_pOptions)
        return QZR_UNEXPECTED;
    QZRESULT res = QZR_OK;
    const std::string codec = TextOption("EncodeVideoFormat", &res);
    if (QZ_FAILED(res))
        return res;
    const char* pszPlugin = VideoPluginName(codec.c_str());
    if (!pszPlugin)
        return QZR_FAIL;
    IQZTPropertyBag* pBag = nullptr;
    res = NewBag(pBag, "videoStream", pszPlugin);
    IQZTStreamConfig* pConfig = nullptr;
    if (QZ_SUCCEEDED(res))
        res = m_pObjectFactory->BuildObject(IID_IQZTStreamConfig, pBag, reinterpret_cast<void**>(&pConfig), 0, 0);
    if (QZ_SUCCEEDED(res) && !pConfig)
        res = QZR_FAIL;
    if (const uint32_t ulRate = NumberOption("EncodeVideoRate"); QZ_SUCCEEDED(res) && ulRate != 0)
        res = pConfig->SetText("encodingType", EncodingType(ulRate, NumberOption("EncodeVideoRateMax")));
    bool bPresent = false;
    const uint32_t ulFrameRate = NumberOption("EncodeVideoFrameRate", &bPresent);
    if (QZ_SUCCEEDED(res) && bPresent && ulFrameRate / 1000.0 > 0)
        res = pConfig->SetDouble("maxFrameRate", ulFrameRate / 1000.0);
    IQZBuffer* pCompatibility = nullptr;
    if (QZ_SUCCEEDED(res) && QZ_SUCCEEDED(m_pOptions->GetPropertyBuffer("Compatibility", pCompatibility)) &&
        pCompatibility) {
        const std::string text(reinterpret_cast<const char*>(pCompatibility->GetBuffer()), pCompatibility->GetSize());
        res = pConfig->SetText("Compatibility", text.c_str());
        pCompatibility->Release();
    }
    if (QZ_SUCCEEDED(res))
        res = pConfig->SetText("codecName", codec.c_str());
    if (QZ_SUCCEEDED(res))
        res = pAudience->AddChild(pConfig);
    if (pConfig)
        pConfig->Release();
    if (pBag)
        pBag->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::SetupAudioConfig(IQZTAudience* pAudience, CStreamState& stream)
{
    if (!m_pObjectFactory || !m_pOptions)
        return QZR_UNEXPECTED;
    QZRESULT res = QZR_OK;
    const std::string codec = TextOption("EncodeAudioFormat", &res);
    if (QZ_FAILED(res))
        return res;
    const char* pszPlugin = AudioPluginName(codec.c_str());
    if (!pszPlugin)
        return QZR_FAIL;
    const bool bAuvela = codec == "ewac";
    IQZTPropertyBag* pBag = nullptr;
    res = NewBag(pBag, "audioStream", pszPlugin);
    IQZTStreamConfig* pConfig = nullptr;
    if (QZ_SUCCEEDED(res))
        res = m_pObjectFactory->BuildObject(IID_IQZTStreamConfig, pBag, reinterpret_cast<void**>(&pConfig), 0, 0);
    if (QZ_SUCCEEDED(res) && !pConfig)
        res = QZR_FAIL;
    if (const uint32_t ulRate = NumberOption("EncodeAudioRate"); QZ_SUCCEEDED(res) && bAuvela && ulRate != 0)
        res = pConfig->SetText("encodingType", EncodingType(ulRate, NumberOption("EncodeAudioRateMax")));
    if (QZ_SUCCEEDED(res))
        res = pConfig->SetText("codecName", codec.c_str());
    if (QZ_SUCCEEDED(res) && bAuvela) {
        uint32_t ulRate = 0;
        uint32_t ulFlavor = 0;
        res = GetAudioEncodeRate(stream, ulRate);
        if (QZ_SUCCEEDED(res))
            res = AudioCodecFlavor(ulRate, ulFlavor);
        if (QZ_SUCCEEDED(res))
            res = pConfig->SetNumber("codecFlavor", ulFlavor);
    }
    if (QZ_SUCCEEDED(res))
        res = pConfig->SetFlag("allowFragmentation", AllowFragmentation() ? 1 : 0);
    if (QZ_SUCCEEDED(res))
        res = pAudience->AddChild(pConfig);
    if (pConfig)
        pConfig->Release();
    if (pBag)
        pBag->Release();
    return res;
}

QZRESULT CEncoderSourceHandler::GetAudioEncodeRate(CStreamState& stream, uint32_t& ulRate)
{
    if (!m_pOptions || !stream.pHeader)
        return QZR_INVALID_PARAMETER;
    bool bPresent = false;
    ulRate = NumberOption("EncodeAudioRate", &bPresent);
    if (!bPresent && QZ_FAILED(stream.pHeader->GetPropertyULONG32("SrcBitRate", ulRate)))
        ulRate = stream.ulBytesPerSecond * 8;
    const uint32_t ulMax = NumberOption("EncodeAudioRateMax", &bPresent);
    if (bPresent && ulMax < ulRate)
        ulRate = ulMax;
    return ulRate == 0 ? QZR_INVALID_PARAMETER : QZR_OK;
}

bool CEncoderSourceHandler::AllowFragmentation()
{
    return TextOption("EncodeAudioIleaveFormat") == "vbrf";
}

QZRESULT CEncoderSourceHandler::GetDesiredEncodedBitrates(uint32_t& ulAverage, uint32_t& ulMaximum)
{
    if (!m_pOptions)
        return QZR_UNEXPECTED;
    const uint32_t a = m_bHasAudio ? NumberOption("EncodeAudioRate") : 0;
    const uint32_t am = m_bHasAudio ? NumberOption("EncodeAudioRateMax") : 0;
    const uint32_t v = m_bHasVideo ? NumberOption("EncodeVideoRate") : 0;
    const uint32_t vm = m_bHasVideo ? NumberOption("EncodeVideoRateMax") : 0;
    if (a + v == 0)
        return QZR_UNEXPECTED;
    ulAverage = a + v;
    ulMaximum = (am ? am : a) + (vm ? vm : v);
    return QZR_OK;
}

QZRESULT CEncoderSourceHandler::GetDesiredEncodedVideoDimensions(uint32_t& ulWidth, uint32_t& ulHeight,
                                                                 bool& bResizeNeeded)
{
    if (!m_pOptions || !m_pStreams || m_ulStreamCount == 0)
        return QZR_UNEXPECTED;
    VideoSizeRequest request;
    for (uint32_t i = 0; i < m_ulStreamCount; ++i) {
        const CStreamState& stream = m_pStreams[i];
        if ((stream.bIsVideo || m_bEncodeFromURL) && stream.ulWidth && stream.ulHeight) {
            request.ulSourceWidth = stream.ulWidth;
            request.ulSourceHeight = stream.ulHeight;
            request.ulFrameWidth = stream.ulFrameWidth;
            request.ulFrameHeight = stream.ulFrameHeight;
            break;
        }
    }
    request.ulRequestedWidth = NumberOption("EncodeVideoWidth");
    request.ulRequestedHeight = NumberOption("EncodeVideoHeight");
    bool bPresent = false;
    uint32_t ulPreserve = NumberOption("EncodeVideoPreserveAspectRatio", &bPresent);
    if (!bPresent)
        ulPreserve = NumberOption("EncodeVideoAspectRatio");
    request.bPreserveAspect = ulPreserve != 0;
    request.ulMethod = NumberOption("EncodeVideoPreserveAspectRatioMethod");
    QZRESULT res = QZR_OK;
    const std::string codec = TextOption("EncodeVideoFormat", &res);
    if (QZ_FAILED(res))
        return res;
    request.bSelfResizingCodec = IsSelfResizingVideoCodec(codec.c_str());
    request.bPadding = !m_bDisableResizePadding;
    return DesiredVideoDimensions(request, ulWidth, ulHeight, bResizeNeeded);
}

QZRESULT CEncoderSourceHandler::StartEncode()
{
    if (!m_pJob || !m_pEventSink)
        return QZR_UNEXPECTED;
    if (m_bEncodingStarted)
        return QZR_OK;
    const QZRESULT res = m_pJob->BeginEncode(0);
    if (QZ_FAILED(res))
        return res;
    // The library reports the start on its own thread: block until it does, without spinning.
    m_pEventSink->WaitUntilStarted();
    m_bEncodingStarted = true;
    return res;
}
