#pragma once

#include <string>

#include "platform/foundation/value.h"

// The bit numbers of the changed-property masks that the library's change notification carries.
inline constexpr int KZMediaItemPropertyEnumerationUnknown = 58;
inline constexpr int KZMediaItemGroupPropertyEnumerationUnknown = 4;

// The key of the operation tags that marks a device's first import.
inline constexpr const char* KZMediaOperationTagsInitialImportKey = "KZMediaOperationTagsInitialImportKey";

struct KZMediaLibraryPropertyEnumerations {
    // The item property's bit (0-36, 54-57); 58 for any other key and the empty key.
    static int mediaItemPropertyEnumerationForPropertyName(const std::string& key);
    // The group property's bit (0-3); 4 for any other key.
    static int mediaItemGroupPropertyEnumerationForPropertyName(const std::string& key);
    // The boolean of the initial-import key in the tags; false when the tags or the key are absent.
    static bool initialImportOperationTagValueFromOperationTags(const Value& operationTags);
};
