#pragma once

#include <map>
#include <string>

// Copies of the shared media fixtures with container tags of the test's choosing, written with the
// ffmpeg command line (stream copy, the fixture's own tags dropped). The extension of the path picks
// the container ("m4v" and "mp4" MPEG-4, "m4a" MPEG-4 audio, "mov" QuickTime).
enum class TaggedMediaKind { Video, Sound };

// True when ffmpeg wrote the file; tag values may not hold single quotes.
bool writeTaggedMediaFile(const std::string& path, TaggedMediaKind kind,
                          const std::map<std::string, std::string>& tags = {});
