#include "platform/avfoundation/av_demuxer_input.h"

#include "platform/avfoundation/lowercased.h"

bool AVDemuxerInputForURL(const NSURL& url, std::string* path, std::string* whitelist) {
    if (url.isFileURL()) {
        *path = "file:" + url.path();
        *whitelist = "file";
        return true;
    }
    const std::string scheme = lowercased(url.scheme());
    if (scheme == "http" || scheme == "https") {
        *path = url.absoluteString();
        *whitelist = "http,https,tcp,tls,crypto";
        return true;
    }
    return false;
}
