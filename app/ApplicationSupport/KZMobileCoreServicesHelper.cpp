#include "app/ApplicationSupport/KZMobileCoreServicesHelper.h"

#include <algorithm>
#include <cctype>

#include "platform/device/mime_types.h"

std::string KZMobileCoreServicesHelper::mimeTypeForPathExtension(const std::string& extension) {
    if (extension.empty()) return "";
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return preferredMIMETypeForPathExtension(lower);
}
