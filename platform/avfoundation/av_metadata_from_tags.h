#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/avfoundation/av_metadata_item.h"

// How a container's tags are stored, which decides the metadata formats they appear in: ID3 frames
// (MP3, ADTS AAC and the other audio files), MPEG-4 item-list atoms (MP4, M4A, M4V, 3GP) or movie
// user data and metadata keys (QuickTime movies). The location of either movie kind is user data.
enum class AVTagStorage { ID3, MPEG4, QuickTimeMovie };

// The metadata items, by format, of a container's tags given under the demuxer's generic names
// ("title", "track", "album_artist", ...). Text tags stay text; the MPEG-4 track, disc and
// compilation atoms are numbers (the leading number of "3/10"). Formats come in the order ID3,
// item list, movie metadata, movie user data; formats without items are left out.
AVMetadataByFormat AVMetadataFromTags(AVTagStorage storage, const std::vector<std::pair<std::string, std::string>>& tags);
