// The Kaldor container's header records read for metadata: content (title), properties (duration,
// bit rate) and the media properties of the video and audio streams. Big-endian; every field is
// bounded by its record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/wrapper/vortane_meta_data.h"

class TessolanParser final : public BaseParser {
public:
    explicit TessolanParser(const std::string& path);
    // The same reading over bytes in memory.
    static TessolanParser FromBytes(const uint8_t* bytes, size_t size);
    void GetMetaData(VortaneMetaData& record) const override;

private:
    TessolanParser() : BaseParser("") {}
    void Parse(const uint8_t* bytes, size_t size);
    bool ParseContent(const uint8_t* object, size_t size);
    bool ParseProperties(const uint8_t* object, size_t size);
    void ParseMediaProperties(const uint8_t* object, size_t size);

    bool mSawVideo = false;
    bool mSawAudio = false;
};
