#pragma once

#include <string>

class KZMobileCoreServicesHelper {
public:
    // The preferred MIME type of the extension, whatever its case; "" for an empty or unknown one.
    static std::string mimeTypeForPathExtension(const std::string& extension);
};
