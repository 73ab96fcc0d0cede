#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"

// The app's general error domain and the user-info key of an error's developer text.
inline const char* const KZErrorDomain = "com.tessolan.kzios";
inline const char* const KZErrorDebugMessageKey = "com.tessolan.kzios.nserror.debugmessage";

// Errors whose message is the localised description; without a message there is none.
NSErrorPtr errorWithKZCode(long code, const std::optional<std::string>& message);
NSErrorPtr errorWithKZMessage(const std::optional<std::string>& message);  // code -1
NSErrorPtr errorWithDomain(const std::string& domain, long code, const std::optional<std::string>& message);
// As above, with the text printf-formatted from debugFormat (when given) under KZErrorDebugMessageKey.
NSErrorPtr errorWithDomain(const std::string& domain, long code, const std::optional<std::string>& localizedDescription,
                           const char* debugFormat, ...) __attribute__((format(printf, 4, 5)));

std::optional<std::string> debugMessage(const NSError& error);
