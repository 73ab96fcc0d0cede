#pragma once

// A plain HTTP GET to a receiver: http only, no redirects, the body cut off (and the answer refused)
// past a size limit. Blocks the calling thread until the answer or the time-out.

#include <cstddef>
#include <optional>
#include <string>

struct CastHTTPAnswer {
    long statusCode = 0;
    std::string body;
};

// None when no complete answer came (no connection, time-out, too large, not http).
std::optional<CastHTTPAnswer> castHTTPGet(const std::string& url, double timeoutSecs, std::size_t maxBytes,
                                          const std::string& userAgent = "");
