// A challenge or credential value of an HTTP authentication header: its fields live in a
// property set ("AuthType" 1 Basic or 2 Digest, "Realm", "Nonce", "Opaque", "Response",
// "UserName", "Password") and it renders them as header text.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/sources/mime_header.h"

class HTTPAuthentication : public MIMEHeaderValue {
public:
    // Keeps its own reference to the set (which may be null).
    explicit HTTPAuthentication(IQZValues* pValues);
    ~HTTPAuthentication() override;

    void asString(std::string& str) const override;

    // 1: the fields are in the property set; 2: the private nonce form.
    int32_t m_kind = 1;
    std::string m_privateNonce;
    IQZValues* m_pValues = nullptr;

private:
    bool field(const char* pszName, std::string& text) const;
};
