#pragma once

#include <string>

#include "platform/foundation/ns_object.h"

// The signed-in cloud account.
class KZUser : public NSObject {
public:
    enum Status { StatusPending = 1, StatusApproved = 2, StatusActive = 3 };

    explicit KZUser(std::string guid) : guid_(std::move(guid)) {}
    const std::string& GUID() const { return guid_; }
    int status() const { return status_; }
    void setStatus(int status) { status_ = status; }
    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    const std::string& firstName() const { return firstName_; }
    void setFirstName(std::string name) { firstName_ = std::move(name); }

private:
    std::string guid_;
    int status_ = StatusActive;
    std::string email_;
    std::string firstName_;
};
