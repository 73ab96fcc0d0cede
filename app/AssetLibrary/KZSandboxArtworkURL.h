#pragma once

#include <string>

#include "platform/foundation/ns_url.h"

// The text standing for the host of a file URL without one in the "sbx" artwork URLs below.
inline constexpr const char* KZSandboxArtworkURLLocalHost = "localhost";

// The artwork URL of a document-folder file: with shadow files the "sbs" URL of the file, else
// "sbx://<host><path>" (KZSandboxArtworkURLLocalHost for a file URL without host), escaped, with
// every "?" as "%3F". Null when no URL can be made.
NSURL KZArtworkURLForMediaFileURL(const NSURL& fileURL, bool useShadowFiles);
