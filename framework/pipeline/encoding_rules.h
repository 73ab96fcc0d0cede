// The rules that turn a presentation's stream headers and the conversion options into what the
// encoding library is told: pin formats, plug-in names, codec flavours, bit rates and the
// output picture size.
#pragma once

#include <cstdint>

#include "framework/pipeline/encoding_sdk.h"

// 0 for a channel count the encoder takes no format for.
uint32_t EncoderChannelFormat(uint32_t ulChannels);
// The older library interface's value for a channel format; 0 when it has none.
uint32_t LegacyChannelFormat(uint32_t ulFormat);
// QZR_FAIL for a MIME type the encoder takes no raw audio of.
QZRESULT EncoderSampleFormat(const char* pszMime, EQZTAudioSampleFormat& format, uint32_t& ulBytesPerSample);
// "video/X-QZ-I420" by the four-character "ImageFormat", "video/X-QZ-RGB" by depth; else QZR_FAIL.
QZRESULT EncoderColorFormat(const char* pszMime, uint32_t ulImageFormat, uint32_t ulBitsPerPixel,
                            EQZTVideoColorFormat& format);
// The codecs that resize by themselves and pad to multiples of 4.
bool IsSelfResizingVideoCodec(const char* pszCodec);
// Null for a codec the encoder has no plug-in for.
const char* VideoPluginName(const char* pszCodec);
const char* AudioPluginName(const char* pszCodec);
// The flavour of the "ewac" codec for a bit rate; QZR_INVALID_PARAMETER below 16000.
QZRESULT AudioCodecFlavor(uint32_t ulBitRate, uint32_t& ulFlavor);
// The library's event name, or "Unknown".
const char* EncoderEventName(uint32_t ulEvent);

struct VideoSizeRequest {
    uint32_t ulSourceWidth = 0;
    uint32_t ulSourceHeight = 0;
    uint32_t ulFrameWidth = 0;
    uint32_t ulFrameHeight = 0;
    uint32_t ulRequestedWidth = 0;
    uint32_t ulRequestedHeight = 0;
    bool bPreserveAspect = false;
    uint32_t ulMethod = 0;  // 0 fits inside the requested box, else covers it
    bool bSelfResizingCodec = false;
    bool bPadding = true;
};
// QZR_FAIL when no size is requested and the source has none.
QZRESULT DesiredVideoDimensions(const VideoSizeRequest& request, uint32_t& ulWidth, uint32_t& ulHeight,
                                bool& bResizeNeeded);
