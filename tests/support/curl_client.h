#pragma once

// Runs the curl command line against a loopback server while the calling (main) thread keeps
// draining the main queue, so servers whose work hops to the main queue can answer.

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/ns_url_request.h"

struct CurlAnswer {
    int exitCode = -1;
    int status = 0;
    NSHTTPHeaderFields headers;
    std::string body;
    // A header's value, "" when absent.
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// "curl -s -i <arguments...>"; the answer's last head (after any 100 Continue) and body.
CurlAnswer runCurl(const std::vector<std::string>& arguments);
