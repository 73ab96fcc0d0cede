/*
 * Keeps one credential text per origin and kind in a map shared by the process. Every access to
 * the map holds the mutex, and Get returns a copy, which stays valid after a later Set or Clear.
 */
#include "framework/sources/httpfsys/http_credential_store.h"

namespace {

// The prefix lets one address hold server and proxy credentials side by side.
std::string CredentialKey(const std::string& origin, bool bProxy) { return (bProxy ? "proxy " : "server ") + origin; }

}  // namespace

HTTPCredentialStore& HTTPCredentialStore::Instance()
{
    static HTTPCredentialStore store;
    return store;
}

void HTTPCredentialStore::Set(const std::string& origin, bool bProxy, const std::string& value)
{
    std::lock_guard guard(m_mutex);
    if (value.empty())
        m_values.erase(CredentialKey(origin, bProxy));
    else
        m_values[CredentialKey(origin, bProxy)] = value;
}

std::string HTTPCredentialStore::Get(const std::string& origin, bool bProxy) const
{
    std::lock_guard guard(m_mutex);
    const auto found = m_values.find(CredentialKey(origin, bProxy));
    return found == m_values.end() ? std::string() : found->second;
}

void HTTPCredentialStore::Clear()
{
    std::lock_guard guard(m_mutex);
    m_values.clear();
}
