// The stream headers of the interleaved reader: built once per stream from its media
// properties, with the preroll, buffer and rule-book values the engine plans playback by.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/formats/kaldor/interleaved_streams.h"

namespace {

// Puts named values into the caller's IQZValues. A buffer that cannot be created is left out and
// clears m_bOk, which stays false from then on; later calls still go ahead, so the caller needs to
// ask Ok() only once, at the end.
class StreamHeaderWriter {
public:
    StreamHeaderWriter(IQZValues* pValues, IQZCommonClassFactory* pFactory) : m_pValues(pValues), m_pFactory(pFactory)
    {
    }
    bool Ok() const { return m_bOk; }
    void Number(const char* pszName, uint32_t ulValue) { m_pValues->SetPropertyULONG32(pszName, ulValue); }
    void Buffer(const char* pszName, const uint8_t* pData, uint32_t ulLength, bool bText)
    {
        IQZBuffer* pBuffer = Make(pData, ulLength, bText);
        if (!pBuffer)
            return;
        if (bText)
            m_pValues->SetPropertyCString(pszName, pBuffer);
        else
            m_pValues->SetPropertyBuffer(pszName, pBuffer);
        // Make hands over a buffer with one reference, which is given back here once the value set
        // has been handed the buffer.
        pBuffer->Release();
    }
    void Text(const char* pszName, const std::string& text)
    {
        Buffer(pszName, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), true);
    }

private:
    IQZBuffer* Make(const uint8_t* pData, uint32_t ulLength, bool bText)
    {
        IQZBuffer* pBuffer = nullptr;
        if (QZ_FAILED(m_pFactory->CreateInstance(IID_IQZBuffer, reinterpret_cast<void**>(&pBuffer))) || !pBuffer) {
            m_bOk = false;
            return nullptr;
        }
        pBuffer->SetSize(ulLength + (bText ? 1 : 0));
        if (ulLength)
            memcpy(pBuffer->GetBuffer(), pData, ulLength);
        if (bText)
            pBuffer->GetBuffer()[ulLength] = 0;
        return pBuffer;
    }

    IQZValues* m_pValues;
    IQZCommonClassFactory* m_pFactory;
    bool m_bOk = true;
};

std::string StreamHeaderText(const uint8_t* p, uint32_t n)
{
    // A missing text becomes an empty string and a long one is cut to 255 bytes. The size decides
    // the end, so p needs no closing zero.
    return p ? std::string(reinterpret_cast<const char*>(p), std::min<uint32_t>(n, 255)) : std::string();
}

// The books formatted here take between one and four numbers. snprintf ignores arguments its
// format does not use, so the zero defaults are harmless, but the order of a to d must match the
// placeholders of the chosen book.
std::string StreamHeaderFormat(const char* pszFormat, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0)
{
    char text[512];
    snprintf(text, sizeof text, pszFormat, a, b, c, d);
    return text;
}

constexpr const char* kVideoEqualRuleBook =
    "#($Bandwidth >= %d),priority=9,averagebandwidth=%d,QJMKeyFrameRule=T;#($Bandwidth >= %d),OnDepend=\"0\","
    "priority=5,averagebandwidth=0,QJMNonKeyFrameRule=T;#($Bandwidth < %d),priority=9,timestampdelivery=T,"
    "DropByN=T,QJMThinningRule=T;";
constexpr const char* kMaxRuleBook =
    "priority=%d,AverageBandwidth=%d,MaximumBandwidth=%d,TimeStampDelivery=TRUE,QJMKeyFrameRule=T;OnDepend=\"0\","
    "priority=%d,AverageBandwidth=0,MaximumBandwidth=0,TimeStampDelivery=TRUE,QJMNonKeyFrameRule=T;";
constexpr const char* kNoMaxRuleBook =
    "priority=%d,AverageBandwidth=%d,TimeStampDelivery=TRUE,QJMKeyFrameRule=T;OnDepend=\"0\",priority=%d,"
    "AverageBandwidth=0,TimeStampDelivery=TRUE,QJMNonKeyFrameRule=T;";
constexpr const char* kEventRuleBook =
    "TimeStampDelivery=T,priority=10,QJMKeyFrameRule=T;TimeStampDelivery=T,priority=10,QJMNonKeyFrameRule=T;";
constexpr const char* kAudioEqualRuleBook =
    "priority=5,averagebandwidth=%d,QJMKeyFrameRule=T;priority=5,averagebandwidth=0,QJMNonKeyFrameRule=T,"
    "OnDepend=\"0\",OffDepend=\"0\";";
constexpr const char* kMarkerEqualRuleBook = "Marker=0,priority=5,averagebandwidth=%d;Marker=1,priority=5,averagebandwidth=0;";
constexpr const char* kMarkerMaxRuleBook =
    "Marker=0,AverageBandwidth=%d,MaximumBandwidth=%d,TimeStampDelivery=TRUE;Marker=1,AverageBandwidth=0,"
    "MaximumBandwidth=0,TimeStampDelivery=TRUE;";
constexpr const char* kMarkerNoMaxRuleBook =
    "Marker=0,AverageBandwidth=%d,TimeStampDelivery=TRUE;Marker=1,AverageBandwidth=0,TimeStampDelivery=TRUE;";

}  // namespace

// Derives the times first, then writes the values, then the rule book. It needs the idle state and
// the media properties, so it must run before ReleaseMediaProperties or Close drops them.
QZRESULT CInterleavedStreams::GetStreamHeader(uint16_t unStream, IQZValues* pValues, bool bRemote)
{
    if (m_state != kIdle || unStream >= m_unCount || !m_pMediaProperties || !pValues || !m_pClassFactory)
        return QZR_UNEXPECTED;
    const KDFFPLINMediaProperties& media = m_pMediaProperties[unStream];
    const StreamKind kind = m_streams[unStream].kind;
    const bool bVideo = kind == kVideoStream;
    const bool bAudio = kind == kAudioStream;
    const bool bEvent = kind == kEventStream;
    const uint32_t ulFilePreroll = media.preroll;
    uint32_t P = media.preroll;
    uint32_t D = media.duration;
    const uint32_t Mx = media.max_bit_rate;
    const uint32_t Av = media.avg_bit_rate;
    uint32_t ulActual = 0;
    bool bActualSet = false;
    uint32_t ulPreDecBufSize = 0;
    uint32_t ulStreamingPreroll = 0;

    if (bEvent && (media.mimeIs("application/x-qj-imagemap") ||
                   media.mimeIs("application/x-qj-tallivo") ||
                   media.mimeIs("image_map/x-qj-vistrel")))
        D = m_ulLongestDuration;
    if (bAudio) {
        // Audio asks for twice the file's preroll, or 6000 when the file gives none; the file's
        // own value is kept as the actual preroll. A preroll of 4000 gives P = 8000 and ulActual =
        // 4000.
        if (P) {
            ulActual = P;
            bActualSet = true;
        }
        P = P ? 2 * P : 6000;
    }
    if (bVideo) {
        if (m_ulPostDecodeDelay) {
            // The delay is taken off the preroll and stops at 0 instead of wrapping: 3000 with a
            // delay of 500 gives 2500.
            ulActual = m_ulPostDecodeDelay < P ? P - m_ulPostDecodeDelay : 0;
            bActualSet = true;
        }
        uint64_t W = 0;
        // W is the stretch of time the buffer size is reckoned from. With equal rates a preroll of
        // 500 gives P = 1500 and W = 1500, and one of 3000 gives W = 6000; with unequal rates W is
        // the file's own preroll, 500 or 3000.
        if (P < 1000) {
            P += 1000;
            if (!bActualSet) {
                ulActual = ulFilePreroll;
                bActualSet = true;
            }
            W = Av == Mx ? P : ulFilePreroll;
        } else {
            W = Av == Mx ? 2 * uint64_t(P) : P;
        }
        // Bits per second times milliseconds over 8000 gives bytes, rounded up. The product needs
        // 64 bits: 10000000 * 6000 does not fit in 32, though the result, 7500000, does.
        const uint64_t size = (uint64_t(Mx) * W + 7999) / 8000;
        ulPreDecBufSize = size > 0xFFFFFFFFu ? 0xFFFFFFFF : uint32_t(size);
    }
    if ((bAudio || bVideo) && !bRemote && m_pContext) {
        IUnknown* pEngine = nullptr;
        // The query only asks whether the context is a client engine, so the reference is dropped
        // at once. P is then held to 5000 and its full value goes out as StreamingPreroll: audio
        // without a file preroll gives StreamingPreroll 6000, ActualPreroll 6000 and Preroll 5000.
        if (QZ_SUCCEEDED(m_pContext->QueryInterface(IID_IQZClientEngine, reinterpret_cast<void**>(&pEngine)))) {
            pEngine->Release();
            if (P > 5000) {
                ulStreamingPreroll = P;
                if (!bActualSet) {
                    ulActual = P;
                    bActualSet = true;
                }
                P = 5000;
            }
        }
    }
    // The base comes from the opening scan. A duration that is not above it stays as it is, since
    // subtracting would wrap or leave 0.
    if (D > m_ulTimeBase)
        D -= m_ulTimeBase;

    StreamHeaderWriter out(pValues, m_pClassFactory);
    if (media.type_specific_len)
        out.Buffer("OpaqueData", media.type_specific_data, media.type_specific_len, false);
    out.Number("StreamNumber", unStream);
    if (Mx)
        out.Number("MaxBitRate", Mx);
    if (Av) {
        out.Number("AvgBitRate", Av);
        m_ulAvgBitRateSum += Av;
    }
    if (media.max_packet_size)
        out.Number("MaxPacketSize", media.max_packet_size);
    if (media.avg_packet_size)
        out.Number("AvgPacketSize", media.avg_packet_size);
    if (media.start_time)
        out.Number("StartTime", media.start_time);
    if (ulStreamingPreroll)
        out.Number("StreamingPreroll", ulStreamingPreroll);
    out.Number("Preroll", P);
    if (bActualSet && ulActual != 0 && ulActual != 0xFFFFFFFF)
        out.Number("ActualPreroll", ulActual);
    if (ulPreDecBufSize)
        out.Number("X-PreDecBufSize", ulPreDecBufSize);
    out.Number("Duration", D);
    if (media.stream_name)
        out.Text("StreamName", StreamHeaderText(media.stream_name, media.stream_name_size));
    out.Text("MimeType", StreamHeaderText(media.mime_type, media.mime_type_size));
    if (bVideo || bAudio || bEvent)
        out.Text("intrinsicDurationType", "intrinsicDurationContinuous");
    if (m_ulFileDuration < D)
        out.Number("EndTime", m_ulFileDuration);
    if (bVideo || bAudio)
        out.Number("EndOneRuleEndAll", 1);
    if (bEvent && (media.mimeIs("application/x-qj-tallivo") || media.mimeIs("syncMM/x-qj-vistrel")))
        out.Number("CanBeStoppedAnyTime", 1);

    std::string ruleBook;
    std::vector<uint16_t> ruleFlags;
    bool bPredata = false;
    if (bVideo) {
        // One entry per rule number: 0 and 2, which FillOnePacket gives to video key frames, carry
        // 2, and rule 1 carries 0.
        ruleFlags = {2, 0, 2};
        if (Av == Mx) {
            ruleBook = StreamHeaderFormat(kVideoEqualRuleBook, Av, Av, Av, Av);
        } else {
            bPredata = true;
            ruleBook = Mx ? StreamHeaderFormat(kMaxRuleBook, 9, Av, Mx, 5) : StreamHeaderFormat(kNoMaxRuleBook, 9, Av, 5);
        }
    } else if (bEvent) {
        ruleFlags = {2, 0};
        ruleBook = kEventRuleBook;
    } else if (media.type_specific_len) {
        // Audio and generic streams come here when they have type-specific data; without it they
        // take the Marker books below and write no flags.
        ruleFlags = {2, 0};
        if (Av == Mx) {
            ruleBook = StreamHeaderFormat(kAudioEqualRuleBook, Av);
        } else {
            bPredata = true;
            ruleBook = Mx ? StreamHeaderFormat(kMaxRuleBook, 5, Av, Mx, 5) : StreamHeaderFormat(kNoMaxRuleBook, 5, Av, 5);
        }
    } else if (Av == Mx) {
        ruleBook = StreamHeaderFormat(kMarkerEqualRuleBook, Av);
    } else {
        bPredata = true;
        ruleBook = Mx ? StreamHeaderFormat(kMarkerMaxRuleBook, Av, Mx) : StreamHeaderFormat(kMarkerNoMaxRuleBook, Av);
    }
    out.Text("ASMRuleBook", ruleBook);
    if (!ruleFlags.empty()) {
        // A 16-bit count and then the entries, high byte first: {2, 0, 2} becomes the eight bytes
        // 00 03 00 02 00 00 00 02.
        std::vector<uint8_t> flags;
        flags.push_back(uint8_t(ruleFlags.size() >> 8));
        flags.push_back(uint8_t(ruleFlags.size()));
        for (uint16_t flag : ruleFlags) {
            flags.push_back(uint8_t(flag >> 8));
            flags.push_back(uint8_t(flag));
        }
        out.Buffer("KDFF 1.0 Flags", flags.data(), uint32_t(flags.size()), false);
    }
    if (bPredata) {
        // Milliseconds times bits per second over 8000 gives bytes, with P taken after any cut to
        // 5000: 5000 at a rate of 64000 gives 40000. Without a maximum rate the result is 0 and
        // the three values below are left out.
        const uint32_t ulPredata = uint32_t(std::lround(double(P) * Mx / 8000.0));
        out.Number("Predata", ulPredata);
        if (ulPredata) {
            out.Number("PreDataAtStart", 1);
            out.Number("PreDataAfterSeek", 1);
            out.Number("PrerollAfterSeek", 1);
        }
    }
    return out.Ok() ? QZR_OK : QZR_UNEXPECTED;
}
