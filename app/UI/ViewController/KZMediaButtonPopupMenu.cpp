#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"

#include <utility>

std::set<std::string> KZMediaButtonPopupMenu::allowedActionSetFromBitMask(unsigned mask) {
    static const std::pair<unsigned, const char*> names[] = {
        {0x1, "addToCollection"},   {0x4, "openCollection"},      {0x8, "delete"},         {0x10, "share"},
        {0x20, "unshare"},          {0x100, "zozOzivaz"},         {0x200, "download"},     {0x800, "resume"},
        {0x1000, "resumeTransfer"}, {0x4000, "cancelTransfer"},   {0x8000, "saveToMyCloud"}, {0x10000, "reportPlaybackProblem"},
        {0x20000, "blockUser"},     {0x40000, "bookmarkAdd"},     {0x40000, "bookmarkRemove"}, {0x80000, "rename"},
        {0x100000, "play"},         {0x400000, "removeFromRecent"},
    };
    std::set<std::string> actions;
    for (const auto& [bit, name] : names)
        if (mask & bit) actions.insert(name);
    return actions;
}

KZMediaButtonPopupMenu::ItemFactory& KZMediaButtonPopupMenu::itemMenuFactory() {
    static ItemFactory factory;
    return factory;
}

KZMediaButtonPopupMenu::GroupFactory& KZMediaButtonPopupMenu::groupMenuFactory() {
    static GroupFactory factory;
    return factory;
}

std::shared_ptr<KZMediaButtonPopupMenu> KZMediaButtonPopupMenu::initWithMediaItem(const KZMediaItemPtr& item, const UIViewPtr& view,
                                                                                   const UIViewControllerPtr& viewController,
                                                                                   const std::vector<KZDevicePtr>& activeDevices,
                                                                                   const std::set<std::string>& allowedActions) {
    auto& factory = itemMenuFactory();
    return factory ? factory(item, view, viewController, activeDevices, allowedActions) : nullptr;
}

std::shared_ptr<KZMediaButtonPopupMenu> KZMediaButtonPopupMenu::initWithMediaItemGroup(const KZMediaItemGroupPtr& group,
                                                                                        const UIViewPtr& view,
                                                                                        const UIViewControllerPtr& viewController) {
    auto& factory = groupMenuFactory();
    return factory ? factory(group, view, viewController) : nullptr;
}
