// The text form of authentication values.
#include "framework/sources/httpfsys/http_authentication.h"

#include <cstring>

HTTPAuthentication::HTTPAuthentication(IQZValues* pValues) : m_pValues(pValues)
{
    if (m_pValues)
        m_pValues->AddRef();
}

HTTPAuthentication::~HTTPAuthentication()
{
    if (m_pValues)
        m_pValues->Release();
}

// Gives false when there is no set, the lookup fails or no buffer comes back; text is then left as
// it was.
bool HTTPAuthentication::field(const char* pszName, std::string& text) const
{
    IQZBuffer* pBuffer = nullptr;
    if (!m_pValues || m_pValues->GetPropertyCString(pszName, pBuffer) != QZR_OK || !pBuffer)
        return false;
    const char* pszText = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    const uint32_t ulSize = pBuffer->GetSize();
    // The length stops at the first NUL or at the buffer's size, so an unterminated value is not
    // read past its end. A null data pointer gives empty text and still counts as found.
    text.assign(pszText, pszText ? strnlen(pszText, ulSize) : 0);
    pBuffer->Release();
    return true;
}

void HTTPAuthentication::asString(std::string& str) const
{
    // This form needs no property set, so it is handled before m_pValues is looked at.
    if (m_kind == 2) {
        str = "QZPrivate nonce=\"" + m_privateNonce + "\"";
        return;
    }
    uint32_t ulType = 0;
    if (m_kind != 1 || !m_pValues || m_pValues->GetPropertyULONG32("AuthType", ulType) != QZR_OK) {
        str.clear();
        return;
    }
    std::string realm, nonce, opaque, response, user, password;
    // The first field present decides: a realm gives a challenge, a response gives ready
    // credentials, and a name with a password gives plain "user:password". Values go in as stored,
    // with no quotes added.
    if (ulType == 1) {
        if (field("Realm", realm))
            str = "Basic realm=" + realm;
        else if (field("Response", response))
            str = "Basic " + response;
        else if (field("UserName", user) && field("Password", password))
            str = user + ":" + password;
        return;
    }
    if (ulType == 2) {
        if (field("Realm", realm) && field("Nonce", nonce) && field("Opaque", opaque))
            str = "Digest realm=" + realm + ",\r\n    nonce=" + nonce + ",\r\n    opaque=" + opaque;
        return;
    }
    str.clear();
}
