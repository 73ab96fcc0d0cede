/*
 * Localizes first and formats second, so the placeholders are those of the translated text.
 */
#include "app/UI/ViewController/KZLocalizedFormat.h"

#include "platform/foundation/ns_bundle.h"

std::string KZLocalizedFormat(const std::string& key, const std::vector<Value>& arguments) {
    return KZStringWithFormat(NSLocalizedString(key), arguments);
}
