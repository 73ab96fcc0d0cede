/*
 * Holds two process-wide registries, of layouts and of storyboards, that map names to functions
 * building objects. A lookup copies the registered entry into a new object, so instantiating needs
 * no lock and is unaffected by later registering or unregistering. Layout views are awakened after
 * building, and storyboard screens are given their storyboard.
 */
#include "platform/uikit/ui_nib.h"

#include <map>
#include <mutex>

#include "platform/uikit/ui_storyboard.h"
#include "platform/uikit/ui_view.h"
#include "platform/uikit/ui_view_controller.h"

namespace {

// Guards both maps; every access to them has to hold it.
std::mutex registryMutex;

// A function-local static is built on first use, so layouts can be registered during static
// initialisation of other source files.
std::map<std::string, UINib::Builder>& nibs() {
    static std::map<std::string, UINib::Builder> registered;
    return registered;
}

struct StoryboardEntry {
    std::string initial;
    std::map<std::string, UIStoryboard::ScreenBuilder> screens;
};

std::map<std::string, StoryboardEntry>& storyboards() {
    static std::map<std::string, StoryboardEntry> registered;
    return registered;
}

// A parent is awakened before its children. The children are taken as a copy afterwards, so views
// added by its awakeFromNib are included and changes made by a child cannot upset the loop.
void awakeTree(UIView& view) {
    view.awakeFromNib();
    const auto children = view.subviews();
    for (const auto& child : children) awakeTree(*child);
}

}  // namespace

void UINib::registerNib(const std::string& name, Builder builder) {
    std::lock_guard lock(registryMutex);
    nibs()[name] = std::move(builder);
}

void UINib::unregisterNib(const std::string& name) {
    std::lock_guard lock(registryMutex);
    nibs().erase(name);
}

std::shared_ptr<UINib> UINib::nibWithName(const std::string& name) {
    std::lock_guard lock(registryMutex);
    auto it = nibs().find(name);
    // A name registered with an empty function counts as unknown.
    if (it == nibs().end() || !it->second) return nullptr;
    return std::make_shared<UINib>(name, it->second);
}

std::vector<NSObjectPtr> UINib::instantiateWithOwner(const NSObjectPtr& owner, const ValueDictionary& options) const {
    // The builder runs without the registry lock, so it may itself look up or register layouts;
    // std::mutex is not recursive and would deadlock.
    auto objects = builder_ ? builder_(owner, options) : std::vector<NSObjectPtr>{};
    // Top-level objects that are not views, and null ones, fail the cast and are returned
    // untouched.
    for (const auto& object : objects)
        if (auto view = std::dynamic_pointer_cast<UIView>(object)) awakeTree(*view);
    return objects;
}

void UIStoryboard::registerStoryboard(const std::string& name, const std::string& initialIdentifier,
                                      std::map<std::string, ScreenBuilder> screens) {
    std::lock_guard lock(registryMutex);
    storyboards()[name] = StoryboardEntry{initialIdentifier, std::move(screens)};
}

void UIStoryboard::unregisterStoryboard(const std::string& name) {
    std::lock_guard lock(registryMutex);
    storyboards().erase(name);
}

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName(const std::string& name) {
    std::lock_guard lock(registryMutex);
    auto it = storyboards().find(name);
    if (it == storyboards().end()) return nullptr;
    return std::make_shared<UIStoryboard>(name, it->second.initial, it->second.screens);
}

UIStoryboard::UIStoryboard(std::string name, std::string initialIdentifier, std::map<std::string, ScreenBuilder> screens)
    : name_(std::move(name)), initialIdentifier_(std::move(initialIdentifier)), screens_(std::move(screens)) {}

// Null when the initial identifier names no screen.
std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() {
    return instantiateViewControllerWithIdentifier(initialIdentifier_);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
    auto it = screens_.find(identifier);
    if (it == screens_.end() || !it->second) return nullptr;
    auto screen = it->second();
    // Needs a storyboard owned by a shared_ptr, as storyboardWithName returns.
    if (screen) screen->setStoryboard(std::static_pointer_cast<UIStoryboard>(shared_from_this()));
    return screen;
}
