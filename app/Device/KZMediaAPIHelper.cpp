#include "app/Device/KZMediaAPIHelper.h"

std::optional<std::string> KZMediaAPIHelper::sourceIDForFileSize(std::uint64_t fileSize, const std::string& fileName) {
    if (fileName.empty() || fileSize == 0) return std::nullopt;
    return "dnl://" + std::to_string(fileSize) + "/" + fileName;
}
