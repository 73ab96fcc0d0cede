/*
 * Builds the texts of errors and turns errno values into errors of the POSIX domain.
 */
#include "platform/foundation/ns_error.h"

#include <cstring>

std::string NSError::localizedDescription() const {
    auto it = userInfo_.find(NSLocalizedDescriptionKey);
    // A description that is not a string is ignored; domain D with code 2 then gives a text ending
    // in "(D error 2.)".
    if (it != userInfo_.end() && it->second.isString()) return *it->second.asString();
    return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::string NSError::description() const {
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_);
    text += " \"" + localizedDescription() + "\"";
    return text;
}

NSErrorPtr posixError(int errorNumber, const std::string& path) {
    ValueDictionary info{{NSLocalizedDescriptionKey, std::string(std::strerror(errorNumber))}};
    // Without a path the key is left out, not stored empty.
    if (!path.empty()) info[NSFilePathErrorKey] = path;
    return NSError::errorWithDomain(NSPOSIXErrorDomain, errorNumber, std::move(info));
}
