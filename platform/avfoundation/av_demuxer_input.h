#pragma once

#include <string>

#include "platform/foundation/ns_url.h"

struct AVDictionary;
struct AVFormatContext;

// The library's errors for a network input whose server redirected it more times than followed, and
// for one whose server answered with another range than the one asked.
extern const int AVDemuxerTooManyRedirects;
extern const int AVDemuxerAnswerMismatch;

// What the demuxing library is given to open for a URL: "file:" and the path, with only the file
// protocol allowed, or an http(s) URL, with only the network protocols (nested opens included).
// False for every other scheme, which never reaches the library. Library item URLs are looked up
// by the caller first.
bool AVDemuxerInputForURL(const NSURL& url, std::string* path, std::string* whitelist);

// The opening options of an input with that whitelist: the protocols allowed and, for a network input,
// the server's certificate checked against the trust store (the file OpenSSL's SSL_CERT_FILE names,
// else the system's), so that an https server the system does not trust is refused.
void AVDemuxerInputOptions(const std::string& whitelist, AVDictionary** options);

// Opens the input as avformat_open_input does; a network input is read through the platform's URL
// loading (AVNetworkInputOpen), with the certificate checked as the options say.
int AVDemuxerOpenInput(AVFormatContext** context, const std::string& path, AVDictionary** options);

// Closes an input AVDemuxerOpenInput opened, as avformat_close_input does, with what reads it.
void AVDemuxerCloseInput(AVFormatContext** context);

// What a person is told of the URL's input that failed to open with the library's code: what the server
// answered (access refused, not found, an error of its own, redirects without end, another range than the
// one asked), that it could not be
// reached or did not answer in time, or that an https server's certificate is not trusted (asked of the
// server itself, within a few seconds); the platform's general text for every other failure.
const char* AVDemuxerInputFailureText(int result, const NSURL& url);
