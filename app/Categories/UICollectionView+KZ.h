#pragma once

#include "platform/uikit/ns_index_path.h"
#include "platform/uikit/ui_collection_view.h"

// Helpers shared by the collection views (the platform's, which also stands for the older systems' one).
class SharedCollectionViewUtils {
public:
    // The lowest (section, item) index path among the visible items whose cell meets the visible area:
    // the bounds less the content insets, and less the flow layout's section insets when one is given.
    static NSIndexPathOptional lowestIndexPathForVisibleItems(UICollectionView& view,
                                                              const UICollectionViewFlowLayout* flowLayout);
    // Turns selection off and on again, then deselects every item still selected, without animation.
    static void clearSelection(UICollectionView& view);
};

// The two helpers for the view; its layout is passed only when it is a flow layout.
NSIndexPathOptional lowestIndexPathForVisibleItems(UICollectionView& view);
void clearSelection(UICollectionView& view);
