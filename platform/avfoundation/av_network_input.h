#pragma once

#include <string>

struct AVDictionary;
struct AVIOContext;
struct AVIOInterruptCB;

// An http(s) input read with the platform's URL loading (libcurl) for the demuxing library, in place of
// the library's own protocol, which follows 8 redirects at most, cuts an address at 4,095 characters
// and takes the lengths a server states on trust. Ranged requests, each on a connection of its own,
// follow the reads and the seeks; an answer is checked against the request (a range that starts
// elsewhere is the server's error), the length comes from the server's Content-Range or
// Content-Length, a transfer that ends early is asked again from where it stopped, and nothing is read
// past an answer's last byte. Up to 20 redirects are followed, as the framework's sources follow them;
// the certificate is checked as the options ("ca_file", "tls_verify") say, and "rw_timeout" bounds a
// wait for data. Errors are the library's (AVERROR_HTTP_*, ECONNREFUSED, ETIMEDOUT, AVERROR_EXIT on an
// interrupt, AVDemuxerTooManyRedirects, AVDemuxerAnswerMismatch).

// Opens the input and waits for its server's first answer; 0 with the context made, or the error.
int AVNetworkInputOpen(const std::string& url, const AVIOInterruptCB& interrupt, const AVDictionary* options,
                       AVIOContext** io);

// Whether the context is one AVNetworkInputOpen made.
bool AVNetworkInputOwns(const AVIOContext* io);

// Ends the transfer and frees the context.
void AVNetworkInputClose(AVIOContext** io);
