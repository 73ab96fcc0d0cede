#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/services/cast_device.h"

// A session error of the cast sender library, wrapped.
class KZChromeError : public NSObject {
public:
    explicit KZChromeError(CastError backingError) : backingError_(std::move(backingError)) {}

    const CastError& backingError() const { return backingError_; }
    int code() const { return backingError_.code; }
    std::string description() const override { return backingError_.description; }
    // Always none: the library gives no underlying error.
    std::shared_ptr<NSObject> causedByError() const { return nullptr; }
    static std::string localizedDescriptionForCode(int code) { return castErrorDescription(code); }

private:
    CastError backingError_;
};

using KZChromeErrorPtr = std::shared_ptr<KZChromeError>;
