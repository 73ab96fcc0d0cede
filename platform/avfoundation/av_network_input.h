#pragma once

#include <string>

struct AVDictionary;
struct AVIOContext;
struct AVIOInterruptCB;

// An http(s) input read with the platform's URL loading (libcurl) for the demuxing library, for the
// addresses the library's own protocol cannot ask for whole. Ranged requests follow the reads and the
// seeks; an answer is checked against the request (a range that starts elsewhere is the server's
// error), the length comes from the server's Content-Range or Content-Length, a transfer that ends
// early is asked again from where it stopped, and nothing is read past an answer's last byte. Up to 20
// redirects are followed; the certificate is checked as the options ("ca_file", "tls_verify") say,
// and "rw_timeout" bounds a wait for data. Errors are the library's (AVERROR_HTTP_*, ECONNREFUSED,
// ETIMEDOUT, AVERROR_EXIT on an interrupt).

// The redirects a network input follows, as many as the framework's sources follow.
constexpr long AVNetworkInputMaximumRedirects = 20;

// Opens the input and waits for its server's first answer; 0 with the context made, or the error.
int AVNetworkInputOpen(const std::string& url, const AVIOInterruptCB& interrupt, const AVDictionary* options,
                       AVIOContext** io);

// Whether the context is one AVNetworkInputOpen made.
bool AVNetworkInputOwns(const AVIOContext* io);

// Ends the transfer and frees the context.
void AVNetworkInputClose(AVIOContext** io);
