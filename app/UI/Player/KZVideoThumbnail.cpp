/*
 * Formats thumbnails and cache entries as debug text; an entry's text embeds that of its
 * thumbnail.
 */
#include "app/UI/Player/KZVideoThumbnail.h"

#include <cstdio>

std::string KZVideoThumbnail::description() const {
    char text[160];
    std::snprintf(text, sizeof text, "KZVideoThumbnail (%p){req-t: %g, act-t: %g, image: %p}", static_cast<const void*>(this),
                  requestedTime_, actualTime_, static_cast<const void*>(image_.get()));
    return text;
}

std::string KZThumbnailCacheEntry::description() const {
    char head[96];
    std::snprintf(head, sizeof head, "<KZThumbnailCacheEntry %p: sortTime=%.3f, thumbnail=", static_cast<const void*>(this),
                  sortTime_);
    char tail[64];
    std::snprintf(tail, sizeof tail, ", anchor=%d, anchorRefTime=%.3f>", anchor_ ? 1 : 0, anchorReferenceTime_);
    // Joined as strings, not in one fixed buffer, so the nested text keeps its full length.
    return head + (thumbnail_ ? thumbnail_->description() : std::string("(null)")) + tail;
}
