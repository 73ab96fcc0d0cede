// Credentials that an authentication dialogue added to a request, kept in memory for the
// life of the process under the origin that challenged ("host:port", "s" added for https),
// so that later requests to that origin, and only to it, carry them. Nothing is written to
// disk, the registry or a log. Safe from any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

class HTTPCredentialStore {
public:
    static HTTPCredentialStore& Instance();

    // An empty value forgets the origin's credentials.
    void Set(const std::string& origin, bool bProxy, const std::string& value);
    // Empty when none are kept.
    std::string Get(const std::string& origin, bool bProxy) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};
