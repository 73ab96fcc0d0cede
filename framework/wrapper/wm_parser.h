// The ASF header objects read for metadata: content description (title), file properties
// (duration), stream properties (codecs, picture size), stream bit rates and extended stream
// properties (video bit rate, frame rate; at the top level or in the header extension).
// Little-endian; every field is bounded by its object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/wrapper/vortane_meta_data.h"

// UTF-16 units (length in bytes) to UTF-8 with a closing NUL; a surrogate pair gives its 4-byte
// sequence and a lone surrogate U+FFFD. Answers the bytes written, the NUL included.
size_t UnicodeToUTF8(const uint8_t* units, size_t length, std::string& output);

class WMParser final : public BaseParser {
public:
    explicit WMParser(const std::string& path);
    static WMParser FromBytes(const uint8_t* bytes, size_t size);
    void GetMetaData(VortaneMetaData& record) const override;

private:
    struct Bitrate {
        uint16_t streamField;
        uint32_t averageBitrate;
    };

    WMParser() : BaseParser("") {}
    void Parse(const uint8_t* bytes, size_t size);
    void ParseObject(const uint8_t* guid, const uint8_t* payload, size_t size);
    // The objects laid one after another in the bytes (those of the header extension).
    void ParseObjects(const uint8_t* bytes, size_t size);

    std::vector<Bitrate> mBitrates;
    uint16_t mAudioStream = 0;
    uint16_t mVideoStream = 0;
};
