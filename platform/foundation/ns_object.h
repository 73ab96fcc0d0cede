#pragma once

#include <memory>
#include <string>

// The base of the platform's reference objects: anything a value can refer to by identity
// (errors, tokens, app objects placed in user info).
class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    virtual ~NSObject() = default;
    // A short text for logs: the class's own description, or its address.
    virtual std::string description() const;
};

using NSObjectPtr = std::shared_ptr<NSObject>;
