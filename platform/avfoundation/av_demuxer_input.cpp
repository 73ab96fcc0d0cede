#include "platform/avfoundation/av_demuxer_input.h"

#include <openssl/x509.h>

#include <cstdlib>

extern "C" {
#include <libavutil/dict.h>
}

#include "platform/avfoundation/lowercased.h"

namespace {

constexpr const char* kNetworkWhitelist = "http,https,tcp,tls,crypto";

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
