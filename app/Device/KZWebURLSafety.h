#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ns_url.h"

// Guards for URLs and names that come from remote answers and pages.

// True for an http or https URL with a host: the only URLs taken from answers to steer playback,
// casting or downloads.
bool isWebURL(const NSURL& url);
// The URL's last path component when it is a plain file name (not empty, no "/", no NUL, not "." or
// ".."), for a download kept in the Downloads folder; none otherwise.
std::optional<std::string> plainDownloadFileName(const NSURL& url);
