#include "app/UI/ViewController/KZBrowsingActionFlows.h"

#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"

namespace {

using Actions = KZMediaActionUtils;

// The grids hear only whether a flow ran to its end.
Actions::FlowCompletion finishedOnly(std::function<void(bool finished)> completion) {
    if (!completion) return nullptr;
    return [completion = std::move(completion)](const NSErrorPtr&, bool cancelled) { completion(!cancelled); };
}

KZBrowsingActionFlows defaultFlows() {
    KZBrowsingActionFlows flows;
    // The add-to-collection flow reports before each step and may cancel; the grids hear the first
    // report only: a step begun (the action goes on in the step's screen) or the cancel.
    flows.performCollectionAction = [](const KZMediaEntityActionSetPtr& set, const CGRect& rect, const UIViewPtr& view,
                                       const UIViewControllerPtr& screen, const std::optional<ValueDictionary>& options,
                                       const ValueDictionary& trackingInfo, KZBrowsingActionFlows::Completion completion) {
        auto reported = std::make_shared<bool>(false);
        Actions::performCollectionAction(
            set, rect, view, screen, options.value_or(ValueDictionary{}), trackingInfo,
            [completion, reported](const NSErrorPtr& error, bool done, const std::optional<ValueDictionary>&) {
                if (!*reported && completion) completion(error, done);
                *reported = true;
                return true;
            });
    };
    flows.performDeleteAction = &Actions::performDeleteAction;
    flows.performDeleteFromCollectionAction = &Actions::performDeleteFromCollectionAction;
    flows.performDeleteCollectionAction = [](const KZBrowsingActionFlows::Entities& collections,
                                             KZBrowsingActionFlows::Completion completion) {
        Actions::Groups groups;
        for (const auto& entity : collections)
            if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) groups.push_back(group);
        Actions::performDeleteCollectionAction(groups, std::move(completion));
    };
    flows.performTransferAction = [](const KZBrowsingActionFlows::Entities& entities, const CGRect& rect, const UIViewPtr& view,
                                     const UIViewControllerPtr& screen, const ValueDictionary& trackingInfo,
                                     std::function<void()> completion) {
        Actions::Items items;
        for (const auto& entity : Actions::itemSubsetOfEntitySet(entities))
            if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) items.push_back(item);
        Actions::performTransferAction(items, rect, view, screen, trackingInfo,
                                       [completion = std::move(completion)](const NSErrorPtr&, bool) {
                                           if (completion) completion();
                                       });
    };
    flows.performUploadAndReUploadAction = [](const KZMediaEntityActionSetPtr& set, const UIViewControllerPtr& screen,
                                              bool promptForVideoQualitySelect, std::function<void(bool)> completion) {
        Actions::performUploadAndReUploadAction(set, screen, promptForVideoQualitySelect, finishedOnly(std::move(completion)));
    };
    flows.performDownloadAction = [](const KZMediaEntityActionSetPtr& set) { Actions::performDownloadAction(set); };
    return flows;
}

}  // namespace

KZBrowsingActionFlows& KZBrowsingActionFlows::shared() {
    static KZBrowsingActionFlows flows = defaultFlows();
    return flows;
}

void KZBrowsingActionFlows::reset() { shared() = defaultFlows(); }
