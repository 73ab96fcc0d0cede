#pragma once

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// One page of a media-API library listing; every field optional.
class KZHubContentResult : public NSObject {
public:
    ValueArray mediaItems;       // full listing: the items (media item objects)
    ValueArray mediaItemGroups;  // full listing: folders and collections
    ValueArray activeItems;      // differential listing: active or uploading entries
    ValueArray activeGroups;
    ValueArray deletedItems;     // differential listing: deleted entries
    ValueArray deletedGroups;
    Value total;
    Value start;
    Value count;
    Value totalActiveMedia;
    Value totalActiveMediaSharedToMe;
    Value totalActiveMediaSharedByMe;
    Value isResultOfDiffRequest;
};
