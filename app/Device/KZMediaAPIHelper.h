#pragma once

// Identifiers and formats of the cloud media API.

#include <cstdint>
#include <optional>
#include <string>

class KZMediaAPIHelper {
public:
    // "dnl://<size>/<file name>": the media API's source identifier of a local file; none when the
    // name is empty or the size is 0.
    static std::optional<std::string> sourceIDForFileSize(std::uint64_t fileSize, const std::string& fileName);

    // The media API's name of one container type (its file format, an extension), one video codec bit
    // or one audio codec bit; none when the table has no entry.
    static std::optional<std::string> hubFileFormatForKZContainerFileType(std::int64_t containerType);
    static std::optional<std::string> hubVideoFormatForKZVideoCodec(std::int64_t videoCodec);
    static std::optional<std::string> hubAudioFormatForKZAudioCodec(std::int64_t audioCodec);
};
