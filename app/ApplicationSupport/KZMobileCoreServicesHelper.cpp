/*
 * Lowercases the extension before the platform lookup, so "MP4" is looked up as "mp4"; an empty
 * one skips it.
 */
#include "app/ApplicationSupport/KZMobileCoreServicesHelper.h"

#include "app/Categories/NSString+KZ.h"
#include "platform/device/mime_types.h"

std::string KZMobileCoreServicesHelper::mimeTypeForPathExtension(const std::string& extension) {
    if (extension.empty()) return "";
    return preferredMIMETypeForPathExtension(lowercaseASCIIString(extension));
}
