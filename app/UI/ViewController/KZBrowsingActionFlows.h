#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/AssetLibrary/KZMediaEntity.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZDevice.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_view_controller.h"

// The flows the content grids hand their items to: the player, and the bulk actions with their own
// confirmations. Each is replaceable (tests install recording ones). The action flows are the media
// action flows themselves; the player and the share flows belong to screens built above this library,
// which install them at launch (KZInstallPlayerScreens, KZInstallSharingScreens): until then they are
// empty, and a caller with none does nothing.
struct KZBrowsingActionFlows {
    using Entities = std::vector<KZMediaEntityPtr>;
    // The flow's error, and whether the user cancelled it.
    using Completion = std::function<void(const NSErrorPtr& error, bool cancelled)>;

    std::function<void(const KZMediaItemPtr& item, bool resume, const UIViewControllerPtr& presenter)>
        showPlayerViewControllerForMediaItem;
    std::function<void(const KZMediaEntityActionSetPtr& set, const CGRect& rect, const UIViewPtr& view,
                       const UIViewControllerPtr& screen, const std::optional<ValueDictionary>& options,
                       const ValueDictionary& trackingInfo, Completion completion)>
        performCollectionAction;
    std::function<void(const KZMediaEntityActionSetPtr& set, const std::vector<KZDevicePtr>& devices, int option,
                       bool removeFromRecent, bool showConfirmationAlert, const ValueDictionary& trackingInfo,
                       Completion completion)>
        performDeleteAction;
    std::function<void(const Entities& entities, const KZMediaItemGroupPtr& collection, Completion completion)>
        performDeleteFromCollectionAction;
    std::function<void(const Entities& collections, Completion completion)> performDeleteCollectionAction;
    std::function<void(const KZMediaEntityActionSetPtr& set, const UIViewPtr& view, const UIViewControllerPtr& screen,
                       const ValueDictionary& trackingInfo, std::function<void(bool finished)> completion)>
        performShareAction;
    std::function<void(const KZMediaEntityActionSetPtr& set, const ValueDictionary& trackingInfo)> performUnshareAction;
    std::function<void(const Entities& entities, const CGRect& rect, const UIViewPtr& view, const UIViewControllerPtr& screen,
                       const ValueDictionary& trackingInfo, std::function<void()> completion)>
        performTransferAction;
    std::function<void(const KZMediaEntityActionSetPtr& set, const UIViewControllerPtr& screen,
                       bool promptForVideoQualitySelect, std::function<void(bool finished)> completion)>
        performUploadAndReUploadAction;
    std::function<void(const KZMediaEntityActionSetPtr& set)> performDownloadAction;

    static KZBrowsingActionFlows& shared();
    // Puts every flow back to its default.
    static void reset();
};
