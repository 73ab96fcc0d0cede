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
};
