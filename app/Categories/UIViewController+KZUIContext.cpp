/*
 * Walks from a screen towards whatever holds or presented it, and returns the first context found.
 */
#include "app/Categories/UIViewController+KZUIContext.h"

#include <set>

ValueDictionary firstAvailableUIContextInfo(const UIViewControllerPtr& screen) {
    std::set<const UIViewController*> visited;
    UIViewControllerPtr current = screen;
    // The insert fails for a screen already met, which ends a container and its content handing
    // the walk back and forth.
    while (current && visited.insert(current.get()).second) {
        if (const auto* container = dynamic_cast<const KZUIContextContentContainer*>(current.get())) {
            if (auto content = container->currentContentViewController()) {
                current = content;
                continue;
            }
        }
        if (const auto* provider = dynamic_cast<const KZUIContextInfoProviding*>(current.get())) {
            if (auto context = provider->UIContextInfo()) return *context;
        }
        // A presenter is asked for only where there is no parent.
        auto parent = current->parentViewController();
        current = parent ? parent : current->presentingViewController();
    }
    return UIContextInfoWithPage(KZUIContextPageNone);
}
