#pragma once

#include <string>

#include "platform/foundation/ns_url.h"

// What the demuxing library is given to open for a URL: "file:" and the path, with only the file
// protocol allowed, or an http(s) URL, with only the network protocols (nested opens included).
// False for every other scheme, which never reaches the library. Library item URLs are looked up
// by the caller first.
bool AVDemuxerInputForURL(const NSURL& url, std::string* path, std::string* whitelist);
