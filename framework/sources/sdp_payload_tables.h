// RTP payload tables: what the static payload types (0 to 34) carry (encoding, MIME type,
// clock factors, rate, channels, bit rate, codec set-up bytes), and the sample rate and
// channels of the MIME types of dynamic payloads. Outside their tables the functions answer
// 0, false or null.
#pragma once

#include <cstdint>

bool SDPIsStaticPayload(uint32_t ulPayloadType);
const char* SDPMapPayloadToEncodingName(uint32_t ulPayloadType);
const char* SDPMapPayloadToMimeType(uint32_t ulPayloadType);
// RTP clock ticks per framework factor milliseconds.
uint32_t SDPMapPayloadToRTPFactor(uint32_t ulPayloadType);
uint32_t SDPMapPayloadToKDAFactor(uint32_t ulPayloadType);
uint32_t SDPMapPayloadToSamplesPerSecond(uint32_t ulPayloadType);
bool SDPIsTimestampDeliverable(uint32_t ulPayloadType);
uint16_t SDPMapPayloadToChannels(uint32_t ulPayloadType);
uint32_t SDPMapPayloadToBitrate(uint32_t ulPayloadType);
// The codec set-up bytes of the payload type; null and 0 when it has none.
const uint8_t* SDPMapPayloadToHeaderData(uint32_t ulPayloadType, uint32_t& ulLength);

// MIME types compared ignoring case; 0 for an unlisted (or null) type.
uint16_t SDPMapMimeTypeToChannels(const char* pszMimeType);
uint32_t SDPMapMimeTypeToSampleRate(const char* pszMimeType);
