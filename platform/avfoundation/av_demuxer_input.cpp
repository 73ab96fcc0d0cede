#include "platform/avfoundation/av_demuxer_input.h"

#include <openssl/x509.h>

#include <cerrno>
#include <cstdlib>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "platform/avfoundation/lowercased.h"

namespace {

constexpr const char* kNetworkWhitelist = "http,https,tcp,tls,crypto";
constexpr const char* kGeneralFailureText = "The operation could not be completed";

}  // namespace

bool AVDemuxerInputForURL(const NSURL& url, std::string* path, std::string* whitelist) {
    if (url.isFileURL()) {
        *path = "file:" + url.path();
        *whitelist = "file";
        return true;
    }
    const std::string scheme = lowercased(url.scheme());
    if (scheme == "http" || scheme == "https") {
        *path = url.absoluteString();
        *whitelist = kNetworkWhitelist;
        return true;
    }
    return false;
}

void AVDemuxerInputOptions(const std::string& whitelist, AVDictionary** options) {
    av_dict_set(options, "protocol_whitelist", whitelist.c_str(), 0);
    if (whitelist != kNetworkWhitelist) return;
    const char* named = std::getenv(X509_get_default_cert_file_env());
    av_dict_set(options, "ca_file", named && *named ? named : X509_get_default_cert_file(), 0);
    av_dict_set(options, "tls_verify", "1", 0);
}

const char* AVDemuxerInputFailureText(int result) {
    switch (result) {
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
        return "The server refused access to this media.";
    case AVERROR_HTTP_NOT_FOUND:
        return "The media was not found on the server.";
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_OTHER_4XX:
    case AVERROR_HTTP_SERVER_ERROR:
        return "The server answered with an error.";
    case AVERROR(ECONNREFUSED):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(ENETUNREACH):
        return "Could not connect to the server.";
    case AVERROR(ETIMEDOUT):
        return "The server did not answer in time.";
    default:
        return kGeneralFailureText;
    }
}
