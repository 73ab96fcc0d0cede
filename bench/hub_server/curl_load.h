#pragma once

// A load of HTTP GETs through libcurl's multi interface: a number of connections kept busy until the
// requests are done, each connection reused (keep-alive). The bodies are counted, not kept.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CurlLoadResult {
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t requests = 0;
    // Requests answered with another status than 200 or 206.
    std::uint64_t failures = 0;
};

struct CurlLoadRequest {
    std::string url;
    // "A-B" or empty for the whole body.
    std::string range;
    std::vector<std::string> headers;
};

// Runs `count` requests over `connections` connections; `next` gives request number i.
CurlLoadResult runCurlLoad(int connections, std::uint64_t count, const std::function<CurlLoadRequest(std::uint64_t)>& next);
