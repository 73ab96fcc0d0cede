#include "app/Categories/NSError+KZ.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

NSErrorPtr errorWithKZCode(long code, const std::optional<std::string>& message) {
    return errorWithDomain(KZErrorDomain, code, message);
}

NSErrorPtr errorWithKZMessage(const std::optional<std::string>& message) {
    return errorWithDomain(KZErrorDomain, -1, message);
}

NSErrorPtr errorWithDomain(const std::string& domain, long code, const std::optional<std::string>& message) {
    ValueDictionary userInfo;
    if (message) userInfo[NSLocalizedDescriptionKey] = *message;
    return NSError::errorWithDomain(domain, code, std::move(userInfo));
}

NSErrorPtr errorWithDomain(const std::string& domain, long code, const std::optional<std::string>& localizedDescription,
                           const char* debugFormat, ...) {
    ValueDictionary userInfo;
    if (localizedDescription) userInfo[NSLocalizedDescriptionKey] = *localizedDescription;
    if (debugFormat) {
        va_list arguments;
        va_start(arguments, debugFormat);
        va_list copy;
        va_copy(copy, arguments);
        int length = std::vsnprintf(nullptr, 0, debugFormat, copy);
        va_end(copy);
        if (length >= 0) {
            std::vector<char> text(static_cast<std::size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), debugFormat, arguments);
            userInfo[KZErrorDebugMessageKey] = std::string(text.data(), static_cast<std::size_t>(length));
        }
        va_end(arguments);
    }
    return NSError::errorWithDomain(domain, code, std::move(userInfo));
}

std::optional<std::string> debugMessage(const NSError& error) {
    auto found = error.userInfo().find(KZErrorDebugMessageKey);
    if (found == error.userInfo().end() || !found->second.isString()) return std::nullopt;
    return *found->second.asString();
}
