#pragma once

#include <map>
#include <string>
#include <vector>

// Copies of the shared media fixtures with container tags of the test's choosing, written with the
// ffmpeg command line (stream copy, the fixture's own tags dropped). The extension of the path picks
// the container ("m4v" and "mp4" MPEG-4, "m4a" MPEG-4 audio, "mov" QuickTime). Tag values may not
// hold single quotes.
enum class TaggedMediaKind { Video, Sound };

struct TaggedMediaFile {
    std::string path;
    TaggedMediaKind kind;
    std::map<std::string, std::string> tags;
};

// True when ffmpeg wrote the file.
bool writeTaggedMediaFile(const std::string& path, TaggedMediaKind kind,
                          const std::map<std::string, std::string>& tags = {});
// Writes many files with one ffmpeg run per kind; true when every file was written.
bool writeTaggedMediaFiles(const std::vector<TaggedMediaFile>& files);
