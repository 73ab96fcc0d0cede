/*
 * Describes the media format of a track by four-character codes plus a few numbers. Codes are
 * packed at compile time, so they can serve as constants and be compared as integers. Descriptions
 * are made by the two factories and then handed around as shared pointers to const; the free
 * functions read them and also accept a null pointer.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

// Four bytes read as one big-endian number ('avc1', 'aac ', 'ms' 0x00 0x11).
using FourCharCode = std::uint32_t;

// Each char goes through unsigned char first: where char is signed, a byte of 0x80 or more would
// otherwise extend its sign over the bytes above it. The first character lands in the highest
// byte, so "avc1" is 0x61766331.
constexpr FourCharCode FourCharCodeFromBytes(char a, char b, char c, char d) {
    return (static_cast<FourCharCode>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<FourCharCode>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<FourCharCode>(static_cast<unsigned char>(c)) << 8) |
           static_cast<FourCharCode>(static_cast<unsigned char>(d));
}

// From a text of exactly four characters; 0 otherwise.
constexpr FourCharCode FourCharCodeFromString(const char* text) {
    // Stops at the first terminator, so a shorter text is not read past its end.
    for (int i = 0; i < 4; ++i)
        if (text[i] == '\0') return 0;
    // Reached only with four characters present, so index 4 is still inside the text: it is the
    // terminator or a fifth character, which makes the result 0.
    return text[4] == '\0' ? FourCharCodeFromBytes(text[0], text[1], text[2], text[3]) : 0;
}

// The four bytes as text, unprintable bytes as "\xNN".
std::string FourCharCodeToString(FourCharCode code);

using CMMediaType = FourCharCode;
inline constexpr CMMediaType kCMMediaType_Video = FourCharCodeFromBytes('v', 'i', 'd', 'e');
inline constexpr CMMediaType kCMMediaType_Audio = FourCharCodeFromBytes('s', 'o', 'u', 'n');
inline constexpr CMMediaType kCMMediaType_Text = FourCharCodeFromBytes('t', 'e', 'x', 't');
inline constexpr CMMediaType kCMMediaType_Subtitle = FourCharCodeFromBytes('s', 'b', 't', 'l');
inline constexpr CMMediaType kCMMediaType_Muxed = FourCharCodeFromBytes('m', 'u', 'x', 'x');

// Compared member by member; the default is 0 x 0, which also stands for "no picture".
struct CMVideoDimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const CMVideoDimensions&) const = default;
};

// What one kind of sample of a track is: its media type and subtype (the codec's code), with the
// picture size of video and the rate and channels of audio.
class CMFormatDescription : public NSObject {
public:
    // Sets only the two codes. Size, rate and channels stay 0 unless a factory below fills them
    // in.
    CMFormatDescription(CMMediaType mediaType, FourCharCode mediaSubType) : mediaType_(mediaType), mediaSubType_(mediaSubType) {}
    static std::shared_ptr<CMFormatDescription> videoDescription(FourCharCode codec, CMVideoDimensions dimensions) {
        auto description = std::make_shared<CMFormatDescription>(kCMMediaType_Video, codec);
        // The factories are members and can write the private fields; there are no setters, so a
        // description does not change through its public interface afterwards.
        description->dimensions_ = dimensions;
        return description;
    }
    static std::shared_ptr<CMFormatDescription> audioDescription(FourCharCode format, double sampleRate, int channels) {
        auto description = std::make_shared<CMFormatDescription>(kCMMediaType_Audio, format);
        description->sampleRate_ = sampleRate;
        description->channelCount_ = channels;
        return description;
    }

    CMMediaType mediaType() const { return mediaType_; }
    FourCharCode mediaSubType() const { return mediaSubType_; }
    CMVideoDimensions dimensions() const { return dimensions_; }
    double sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }

private:
    CMMediaType mediaType_;
    FourCharCode mediaSubType_;
    CMVideoDimensions dimensions_;
    double sampleRate_ = 0;
    int channelCount_ = 0;
};

using CMFormatDescriptionRef = std::shared_ptr<const CMFormatDescription>;

// 0 for no description.
inline FourCharCode CMFormatDescriptionGetMediaSubType(const CMFormatDescriptionRef& description) {
    return description ? description->mediaSubType() : 0;
}
inline CMMediaType CMFormatDescriptionGetMediaType(const CMFormatDescriptionRef& description) {
    // The 0 for a null description equals none of the media type constants above.
    return description ? description->mediaType() : 0;
}
inline CMVideoDimensions CMVideoFormatDescriptionGetDimensions(const CMFormatDescriptionRef& description) {
    return description ? description->dimensions() : CMVideoDimensions{};
}
