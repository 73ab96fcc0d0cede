#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// An error with a domain, a code and user info. Errors travel as shared pointers; null means none.
class NSError : public NSObject {
public:
    NSError(std::string domain, long code, ValueDictionary userInfo = {})
        : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

    static std::shared_ptr<NSError> errorWithDomain(std::string domain, long code, ValueDictionary userInfo = {}) {
        return std::make_shared<NSError>(std::move(domain), code, std::move(userInfo));
    }

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const ValueDictionary& userInfo() const { return userInfo_; }

    // The user info's description, else a generic text naming the domain and code.
    std::string localizedDescription() const;
    std::string description() const override;

private:
    std::string domain_;
    long code_;
    ValueDictionary userInfo_;
};

using NSErrorPtr = std::shared_ptr<NSError>;

inline const char* const NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline const char* const NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline const char* const NSUnderlyingErrorKey = "NSUnderlyingError";
inline const char* const NSFilePathErrorKey = "NSFilePath";
inline const char* const NSURLErrorKey = "NSURL";
inline const char* const NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline const char* const NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline const char* const NSURLErrorDomain = "NSURLErrorDomain";

// An error of the POSIX domain for errno, with the path it concerns (may be empty).
NSErrorPtr posixError(int errorNumber, const std::string& path = "");
