#include "framework/wrapper/wm_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/wrapper/header_bytes.h"

namespace {

constexpr size_t kHeaderLimit = 4 << 20;
constexpr size_t kObjectHeaderSize = 24;

// GUIDs as they lie in the file (the first three fields little-endian).
using Guid = uint8_t[16];
const Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                          0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
const Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                          0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
const Guid kStreamBitrateProperties = {0xCE, 0x75, 0xF8, 0x7B, 0x8D, 0x46, 0xD1, 0x11,
                                       0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2};
const Guid kExtendedStreamProperties = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                        0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
const Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                               0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// The header extension's payload: a reserved GUID and 16-bit field, the 32-bit size of the objects it
// holds, then those objects.
constexpr size_t kHeaderExtensionDataOffset = 22;

bool Is(const uint8_t* guid, const Guid& expected) { return std::memcmp(guid, expected, 16) == 0; }

void AppendCode(uint32_t code, std::string& output)
{
    if (code < 0x80) {
        output += static_cast<char>(code);
    } else if (code < 0x800) {
        output += static_cast<char>(0xC0 | (code >> 6));
        output += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        output += static_cast<char>(0xE0 | (code >> 12));
        output += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        output += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        output += static_cast<char>(0xF0 | (code >> 18));
        output += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        output += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        output += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

size_t UnicodeToUTF8(const uint8_t* units, size_t length, std::string& output)
{
    output.clear();
    const size_t count = length / 2;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t unit = units[2 * i] | (units[2 * i + 1] << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            const uint32_t low = units[2 * i + 2] | (units[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendCode(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), output);
                ++i;
                continue;
            }
        }
        AppendCode(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit, output);
    }
    output += '\0';
    return output.size();
}

WMParser::WMParser(const std::string& path) : BaseParser(path)
{
    const std::vector<uint8_t> bytes = ReadHeaderBytes(path, kHeaderLimit);
    Parse(bytes.data(), bytes.size());
}

WMParser WMParser::FromBytes(const uint8_t* bytes, size_t size)
{
    WMParser parser;
    parser.Parse(bytes, size);
    return parser;
}

void WMParser::Parse(const uint8_t* bytes, size_t size)
{
    if (size < 30 || !Is(bytes, kHeaderObject))
        return;
    const uint32_t count = *ReadU32LE(bytes, size, 24);
    size_t offset = 30;
    for (uint32_t n = 0; n < count; ++n) {
        const auto objectSize = ReadU64LE(bytes, size, offset + 16);
        if (!objectSize || *objectSize < kObjectHeaderSize)
            return;
        const size_t available = static_cast<size_t>(std::min<uint64_t>(*objectSize, size - offset));
        ParseObject(bytes + offset, bytes + offset + kObjectHeaderSize, available - kObjectHeaderSize);
        if (*objectSize > size - offset)
            return;
        offset += static_cast<size_t>(*objectSize);
    }
}

void WMParser::ParseObjects(const uint8_t* bytes, size_t size)
{
    size_t offset = 0;
    while (size - offset >= kObjectHeaderSize) {
        const auto objectSize = ReadU64LE(bytes, size, offset + 16);
        if (!objectSize || *objectSize < kObjectHeaderSize || *objectSize > size - offset)
            return;
        // A header extension holds no other header extension.
        if (!Is(bytes + offset, kHeaderExtension))
            ParseObject(bytes + offset, bytes + offset + kObjectHeaderSize,
                        static_cast<size_t>(*objectSize) - kObjectHeaderSize);
        offset += static_cast<size_t>(*objectSize);
    }
}

void WMParser::ParseObject(const uint8_t* guid, const uint8_t* payload, size_t size)
{
    // Extended stream properties, with the video's frame rate, normally sit in the header extension.
    if (Is(guid, kHeaderExtension)) {
        const auto dataSize = ReadU32LE(payload, size, 18);
        if (dataSize && size >= kHeaderExtensionDataOffset)
            ParseObjects(payload + kHeaderExtensionDataOffset,
                         std::min<size_t>(*dataSize, size - kHeaderExtensionDataOffset));
        return;
    }
    if (Is(guid, kContentDescription)) {
        const auto length = ReadU16LE(payload, size, 0);
        if (length && *length != 0 && 10 <= size && *length <= size - 10) {
            std::string title;
            UnicodeToUTF8(payload + 10, *length, title);
            mFound.setField(std::string(title.c_str()), kMetaTitle);
        }
    } else if (Is(guid, kFileProperties)) {
        const auto flags = ReadU8(payload, size, 64);
        const auto playDuration = ReadU64LE(payload, size, 40);
        const auto preroll = ReadU64LE(payload, size, 56);
        if (flags && !(*flags & 0x80) && playDuration && preroll) {
            const float d = static_cast<float>(*playDuration / 10000) - static_cast<float>(*preroll);
            // In seconds to the millisecond: whole seconds would give a clip shorter than one second
            // no duration at all.
            if (d >= 1 && d < 4294967296.0f) {
                char seconds[16];
                const uint32_t milliseconds = static_cast<uint32_t>(d);
                std::snprintf(seconds, sizeof seconds, "%u.%03u", milliseconds / 1000, milliseconds % 1000);
                mFound.setField(std::string(seconds), kMetaDuration);
            }
        }
    } else if (Is(guid, kStreamProperties)) {
        const auto field = ReadU16LE(payload, size, 48);
        if (size < 16 || !field)
            return;
        const uint16_t stream = *field & 0x7F;
        if (Is(payload, kAudioMedia)) {
            mAudioStream = stream;
            if (const auto tag = ReadU16LE(payload, size, 54)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%X", *tag);
                mFound.setField(std::string(hex), kMetaAudioCodec);
            }
            if (const auto bytesPerSecond = ReadU32LE(payload, size, 62))
                mFound.setField(SignedText(*bytesPerSecond * 8), kMetaAudioBitrate);
        } else if (Is(payload, kVideoMedia)) {
            mVideoStream = stream;
            if (const auto width = ReadU32LE(payload, size, 69))
                mFound.setField(SignedText(*width), kMetaVideoWidth);
            if (const auto height = ReadU32LE(payload, size, 73))
                mFound.setField(SignedText(*height), kMetaVideoHeight);
            mFound.setField(ReadText(payload, size, 81, 4), kMetaVideoCodec);
        }
    } else if (Is(guid, kStreamBitrateProperties)) {
        const auto count = ReadU16LE(payload, size, 0);
        if (!count)
            return;
        uint64_t sum = 0;
        for (size_t i = 0; i < *count; ++i) {
            const auto streamField = ReadU16LE(payload, size, 2 + 6 * i);
            const auto bitrate = ReadU32LE(payload, size, 4 + 6 * i);
            if (!streamField || !bitrate)
                break;
            mBitrates.push_back({*streamField, *bitrate});
            sum += *bitrate;
        }
        if (sum != 0)
            mFound.setField(SignedText(static_cast<uint32_t>(sum)), kMetaContainerBitrate);
    } else if (Is(guid, kExtendedStreamProperties)) {
        // Counted from the object's start: the data bit rate at 40, the average time per frame
        // (100-ns units) at 76.
        const auto bitrate = ReadU32LE(payload, size, 40 - kObjectHeaderSize);
        const auto timePerFrame = ReadU64LE(payload, size, 76 - kObjectHeaderSize);
        if (timePerFrame && *timePerFrame != 0) {
            if (bitrate && *bitrate != 0)
                mFound.setField(SignedText(*bitrate), kMetaVideoBitrate);
            mFound.setField(std::to_string(std::llround(10000000.0 / static_cast<double>(*timePerFrame))),
                            kMetaVideoFramerate);
        }
    }
}

void WMParser::GetMetaData(VortaneMetaData& record) const
{
    for (int slot = 0; slot < kMetaSlotCount; ++slot)
        record.setField(mFound.field(slot), slot);
    record.setField(std::string("WindowsMedia"), kMetaContainer);
    for (const Bitrate& entry : mBitrates) {
        if (!mFound.field(kMetaVideoBitrate) && entry.streamField == mVideoStream)
            record.setField(SignedText(entry.averageBitrate), kMetaVideoBitrate);
        if (entry.streamField == mAudioStream)
            record.setField(SignedText(entry.averageBitrate), kMetaAudioBitrate);
    }
}
