#include "app/UI/ViewController/KZBrowsingActionFlows.h"

#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityUIUtils.h"

namespace {

KZBrowsingActionFlows defaultFlows() {
    KZBrowsingActionFlows flows;
    flows.showPlayerViewControllerForMediaItem = [](const KZMediaItemPtr&, bool, const UIViewControllerPtr&) {};
    flows.performCollectionAction = [](const auto&, const CGRect&, const auto&, const auto&, const auto&, const auto&,
                                       KZBrowsingActionFlows::Completion completion) {
        if (completion) completion(nullptr, true);
    };
    // Deleting asks the user first; without the confirmation nothing is deleted.
    flows.performDeleteAction = [](const auto&, const auto&, int, bool, bool, const auto&, KZBrowsingActionFlows::Completion completion) {
        if (completion) completion(nullptr, true);
    };
    flows.performDeleteFromCollectionAction = [](const auto&, const auto&, KZBrowsingActionFlows::Completion completion) {
        if (completion) completion(nullptr, true);
    };
    flows.performDeleteCollectionAction = [](const auto&, KZBrowsingActionFlows::Completion completion) {
        if (completion) completion(nullptr, true);
    };
    flows.performShareAction = [](const KZMediaEntityActionSetPtr& set, const UIViewPtr&, const UIViewControllerPtr& screen,
                                  const ValueDictionary& trackingInfo, std::function<void(bool)> completion) {
        KZBrowsingServices::performShareAction()(set, screen, trackingInfo, std::move(completion));
    };
    flows.performUnshareAction = [](const KZMediaEntityActionSetPtr& set, const ValueDictionary&) {
        KZMediaActionUtils::unshareMediaEntities(set, nullptr);
    };
    flows.performTransferAction = [](const auto&, const CGRect&, const auto&, const auto&, const auto&, std::function<void()> completion) {
        if (completion) completion();
    };
    flows.performUploadAndReUploadAction = [](const KZMediaEntityActionSetPtr& set, const UIViewControllerPtr&, bool,
                                              std::function<void(bool)> completion) {
        KZMediaActionUtils::uploadMediaEntities(set, nullptr);
        KZMediaActionUtils::reUploadMediaEntities(set, set->reuploadVideoQualityTarget(), nullptr);
        if (completion) completion(true);
    };
    flows.performDownloadAction = [](const KZMediaEntityActionSetPtr& set) {
        for (const auto& entity : set->entitiesToDownload())
            if (auto item = KZMediaEntityUIUtils::mediaItem(entity)) KZMediaActionUtils::downloadMediaItem(item);
    };
    return flows;
}

}  // namespace

KZBrowsingActionFlows& KZBrowsingActionFlows::shared() {
    static KZBrowsingActionFlows flows = defaultFlows();
    return flows;
}

void KZBrowsingActionFlows::reset() { shared() = defaultFlows(); }
