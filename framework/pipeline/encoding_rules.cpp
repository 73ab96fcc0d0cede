#include "framework/pipeline/encoding_rules.h"

#include <cstring>
#include <strings.h>

uint32_t EncoderChannelFormat(uint32_t ulChannels)
{
    switch (ulChannels) {
    case 1:
        return eAudioChannelsMono;
    case 2:
        return eAudioChannelsStereo;
    case 4:
        return eAudioChannelsQuad;
    case 5:
        return eAudioChannelsFive;
    case 6:
        return eAudioChannelsFivePointOne;
    default:
        return eAudioChannelsUnknown;
    }
}

uint32_t LegacyChannelFormat(uint32_t ulFormat)
{
    static const uint32_t kTable[][2] = {
        {0, 0},           {1, 4},           {2, 1},         {4, 2},         {8, 8},           {16, 256},
        {32, 16},         {64, 32},         {128, 64},      {256, 128},     {512, 512},       {1024, 1024},
        {2048, 2048},     {4096, 8192},     {8192, 4096},   {16384, 16384}, {65536, 131072},  {131072, 65536},
        {262144, 262144}, {2147483648u, 2147483648u},       {1, 4},         {6, 3},           {23, 263},
        {102, 51},        {103, 65575},     {111, 65583}};
    for (const auto& row : kTable) {
        if (row[0] == ulFormat)
            return row[1];
    }
    return 0;
}

QZRESULT EncoderSampleFormat(const char* pszMime, EQZTAudioSampleFormat& format, uint32_t& ulBytesPerSample)
{
    if (!pszMime)
        return QZR_FAIL;
    if (strcasecmp(pszMime, "audio/L16") == 0 || strcasecmp(pszMime, "audio/X-TQ-BE16") == 0) {
        format = eAudioSample16BitBigEndian;
        ulBytesPerSample = 2;
    } else if (strcasecmp(pszMime, "audio/X-TQ-LE16") == 0) {
        format = eAudioSample16BitLittleEndian;
        ulBytesPerSample = 2;
    } else if (strcasecmp(pszMime, "audio/L8") == 0) {
        format = eAudioSample8Bit;
        ulBytesPerSample = 1;
    } else {
        return QZR_FAIL;
    }
    return QZR_OK;
}

namespace {

constexpr uint32_t FourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) | static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

}  // namespace

QZRESULT EncoderColorFormat(const char* pszMime, uint32_t ulImageFormat, uint32_t ulBitsPerPixel,
                            EQZTVideoColorFormat& format)
{
    if (!pszMime)
        return QZR_FAIL;
    if (strcasecmp(pszMime, "video/X-QZ-I420") == 0) {
        switch (ulImageFormat) {
        case FourCC("YV12"):
            format = eColorFormatYV12;
            break;
        case FourCC("YUY2"):
            format = eColorFormatYUY2;
            break;
        case FourCC("YVU9"):
            format = eColorFormatYVU9;
            break;
        case FourCC("UYVY"):
            format = eColorFormatUYVY;
            break;
        default:
            format = eColorFormatI420;
        }
        return QZR_OK;
    }
    if (strcasecmp(pszMime, "video/X-QZ-RGB") == 0) {
        if (ulBitsPerPixel == 32)
            format = eColorFormatRGB32;
        else if (ulBitsPerPixel == 24)
            format = eColorFormatRGB24;
        else
            return QZR_FAIL;
        return QZR_OK;
    }
    return QZR_FAIL;
}

bool IsSelfResizingVideoCodec(const char* pszCodec)
{
    static const char* const kCodecs[] = {"tw10", "tw9", "tw8", "twg2svt"};
    for (const char* pszName : kCodecs) {
        if (pszCodec && strcmp(pszCodec, pszName) == 0)
            return true;
    }
    return false;
}

const char* VideoPluginName(const char* pszCodec)
{
    if (!pszCodec)
        return nullptr;
    if (IsSelfResizingVideoCodec(pszCodec))
        return "tq-videocodec-vistrel";
    static const char* const kPlugins[][2] = {{"h263", "qz-h263-encoder"}, {"h264", "qz-h264-encoder"},
                                              {"a264", "qt-h264-encoder"}, {"mp4v", "qz-mp4-encoder"},
                                              {"vnul", "tq-videocodec-null"}};
    for (const auto& row : kPlugins) {
        if (strcmp(pszCodec, row[0]) == 0)
            return row[1];
    }
    return nullptr;
}

const char* AudioPluginName(const char* pszCodec)
{
    if (!pszCodec)
        return nullptr;
    static const char* const kPlugins[][2] = {
        {"ewlf", "tq-audiocodec-lossless"}, {"ewac", "tq-audiocodec-auvela"}, {"anul", "tq-audiocodec-null"}};
    for (const auto& row : kPlugins) {
        if (strcmp(pszCodec, row[0]) == 0)
            return row[1];
    }
    return nullptr;
}

QZRESULT AudioCodecFlavor(uint32_t ulBitRate, uint32_t& ulFlavor)
{
    static const uint32_t kFlavors[][2] = {{16000, 12},  {32000, 13},  {48000, 14},  {64000, 0},   {96000, 1},
                                           {128000, 2},  {160000, 3},  {192000, 4},  {256000, 5},  {320000, 6}};
    if (ulBitRate < kFlavors[0][0])
        return QZR_INVALID_PARAMETER;
    for (const auto& row : kFlavors) {
        if (row[0] <= ulBitRate)
            ulFlavor = row[1];
    }
    return QZR_OK;
}

const char* EncoderEventName(uint32_t ulEvent)
{
    struct Name {
        uint32_t code;
        const char* name;
    };
    static const Name kNames[] = {
        {0, "eEventEncodingStarted"},
        {1, "eEventEncodingFinished"},
        {2, "eEventTwoPassAnalysisStarted"},
        {3, "eEventTwoPassAnalysisFinished"},
        {4, "eEventTwoPassEncodingUsingAnalysisStarted"},
        {5, "eEventTwoPassEncodingUsingAnalysisFinished"},
        {6, "eEventEncodeProgress"},
        {7, "eEventAnalysisProgress"},
        {100, "eEventInputStarted"},
        {101, "eEventInputFinished"},
        {102, "eEventInputError"},
        {120, "eEventDestinationStarted"},
        {121, "eEventDestinationMergeProgress"},
        {122, "eEventDestinationFinished"},
        {123, "eEventDestinationError"},
        {124, "eEventDestinationCanceled"},
        {125, "eEventDestinationBroadcasting"},
        {126, "eEventDestinationReconnecting"},
        {127, "eEventDestinationListening"},
        {128, "eEventCurrentLatency"},
        {150, "eEventStreamConfigEncodingComplexityUpdate"},
        {200, "eEventInputFilterStarted"},
        {201, "eEventInputFilterFinished"},
        {202, "eEventInputFilterError"},
        {220, "eEventOutputFilterStarted"},
        {221, "eEventOutputFilterMergeProgress"},
        {222, "eEventOutputFilterFinished"},
        {223, "eEventOutputFilterError"},
        {224, "eEventOutputFilterCanceled"},
        {225, "eEventOutputFilterStreamDone"},
        {226, "eEventOutputFilterBroadcasting"},
        {227, "eEventOutputFilterReconnecting"},
        {228, "eEventOutputFilterListening"},
        {229, "eEventOutputTempFileCreated"},
        {250, "eEventTransformFilterEncodingComplexityUpdate"},
        {251, "eEventTransformFilterError"},
        {1000, "eFirstPerformanceEvent"},
        {1001, "eEventPerformanceOverload"},
        {1002, "eEventPerformanceLoad"},
    };
    for (const Name& entry : kNames) {
        if (entry.code == ulEvent)
            return entry.name;
    }
    return "Unknown";
}

namespace {

// The nearest multiple of the step; exactly half a step rounds down.
uint32_t Pad(uint32_t ulValue, uint32_t ulStep)
{
    const uint32_t ulRemainder = ulValue % ulStep;
    return ulRemainder > ulStep / 2 ? ulValue - ulRemainder + ulStep : ulValue - ulRemainder;
}

}  // namespace

QZRESULT DesiredVideoDimensions(const VideoSizeRequest& r, uint32_t& ulWidth, uint32_t& ulHeight, bool& bResizeNeeded)
{
    const uint32_t sw = r.ulSourceWidth;
    const uint32_t sh = r.ulSourceHeight;
    const uint32_t rw = r.ulRequestedWidth;
    const uint32_t rh = r.ulRequestedHeight;
    if (rw && rh && r.bPreserveAspect && sw && sh) {
        const double requested = static_cast<double>(rw) / rh;
        const double source = static_cast<double>(sw) / sh;
        if ((requested > source && r.ulMethod == 0) || (requested < source && r.ulMethod != 0)) {
            ulWidth = rh * sw / sh;
            ulHeight = rh;
        } else {
            ulWidth = rw;
            ulHeight = rw * sh / sw;
        }
    } else if (rw && rh) {
        ulWidth = rw;
        ulHeight = rh;
    } else {
        if (!sw || !sh)
            return QZR_FAIL;
        ulWidth = sw;
        ulHeight = sh;
    }
    if (r.bPadding) {
        const uint32_t ulStep = r.bSelfResizingCodec ? 4 : 16;
        ulWidth = Pad(ulWidth, ulStep);
        ulHeight = Pad(ulHeight, ulStep);
    }
    bResizeNeeded = ulWidth != r.ulFrameWidth || ulHeight != r.ulFrameHeight;
    return QZR_OK;
}
