// The texts a header parser finds in a file, by slot: 0 title, 1 duration (whole seconds), 2
// container, 3 container bit rate, 4 video codec (four characters), 5 video width, 6 video height,
// 7 video bit rate, 8 video frame rate, 9 audio codec, 10 audio bit rate.
#pragma once

#include <array>
#include <optional>
#include <string>

enum VortaneMetaDataSlot {
    kMetaTitle,
    kMetaDuration,
    kMetaContainer,
    kMetaContainerBitrate,
    kMetaVideoCodec,
    kMetaVideoWidth,
    kMetaVideoHeight,
    kMetaVideoBitrate,
    kMetaVideoFramerate,
    kMetaAudioCodec,
    kMetaAudioBitrate,
    kMetaSlotCount,
};

class VortaneMetaData {
public:
    const std::optional<std::string>& field(int slot) const { return fields[slot]; }
    // An empty text is ignored.
    void setField(const std::optional<std::string>& text, int slot)
    {
        if (text && !text->empty())
            fields[slot] = text;
    }

private:
    std::array<std::optional<std::string>, kMetaSlotCount> fields;
};

// A header parser: it reads the whole header when made and closes the file before it returns.
class BaseParser {
public:
    explicit BaseParser(const std::string& path);
    virtual ~BaseParser() = default;
    virtual void GetMetaData(VortaneMetaData& record) const = 0;

protected:
    std::optional<std::string> mPath;
    VortaneMetaData mFound;
};
