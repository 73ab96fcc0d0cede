// The authentication dialogue that an HTTP file object hands a refused request to: a
// component made through the class factory under the id of IQZClientAuthConversation, given
// its context through RARIdizirIziruridovodi, that obtains credentials, adds them to the
// request's headers ("Authorization" or "Proxy-Authorization") and answers through the
// requester's IQZClientAuthResponse. The framework itself provides no dialogue.
#pragma once

#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZClientAuthConversation = {
    0x9B1E0C40, 0x3D5A, 0x4C71, {0x9E, 0x2B, 0x61, 0x0F, 0x7A, 0x44, 0xC1, 0x18}};
inline constexpr GUID IID_IQZClientAuthResponse = {
    0x9B1E0C41, 0x3D5A, 0x4C71, {0x9E, 0x2B, 0x61, 0x0F, 0x7A, 0x44, 0xC1, 0x18}};

class IQZClientAuthResponse : public IUnknown {
public:
    // 0 or more: the request now carries credentials and is sent again; negative: the open
    // fails as not authorised.
    virtual QZRESULT ResponseReady(QZRESULT status, IQZRequest* pRequest) = 0;

protected:
    ~IQZClientAuthResponse() = default;
};

class IQZClientAuthConversation : public IUnknown {
public:
    // Answers later through pResponse->ResponseReady.
    virtual QZRESULT BeginAuthentication(IQZClientAuthResponse* pResponse, IQZRequest* pRequest) = 0;
    // True once the dialogue has delivered its credentials.
    virtual bool IsAuthenticationDone() = 0;
    // Whether the server accepted the credentials delivered.
    virtual QZRESULT SetAuthenticationResult(bool bAccepted) = 0;

protected:
    ~IQZClientAuthConversation() = default;
};
