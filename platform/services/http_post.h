#pragma once

#include <string>
#include <utility>
#include <vector>

// The answer of one HTTP POST.
struct HTTPPostResponse {
    long statusCode = 0;    // 0 when no answer came
    std::string body;
    std::string errorText;  // why no answer came; empty when one did
    bool succeeded() const { return statusCode >= 200 && statusCode < 300; }
};

// Posts the body to an http or https URL (other schemes are refused, redirects are not followed) and
// waits for the answer, at most timeoutSecs. Callable from any thread.
HTTPPostResponse HTTPPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                          const std::string& body, long timeoutSecs);
