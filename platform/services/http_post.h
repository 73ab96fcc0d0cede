#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

// The answer of one HTTP request.
struct HTTPPostResponse {
    long statusCode = 0;    // 0 when no answer came
    std::string body;
    std::string errorText;  // why no answer came; empty when one did
    bool succeeded() const { return statusCode >= 200 && statusCode < 300; }
};

// Sends a request with the method to an http or https URL (other schemes are refused, redirects are not
// followed) and waits for the answer, at most timeoutSecs; "GET" sends no body. A transfer whose cancel
// flag (when given) becomes set stops with no answer. Callable from any thread.
HTTPPostResponse HTTPSend(const std::string& method, const std::string& url,
                          const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
                          long timeoutSecs, const std::atomic<bool>* cancelled = nullptr);

// HTTPSend with "POST".
HTTPPostResponse HTTPPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                          const std::string& body, long timeoutSecs);
