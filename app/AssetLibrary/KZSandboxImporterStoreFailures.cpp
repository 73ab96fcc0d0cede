/*
 * Takes the library's answer to a save and tells the person when the save failed. storeAnswer
 * packs the file name into a callback, libraryDidStoreChange picks the text, and
 * tellOfStoreFailure shows it as an alert on the main queue. A flag kept between saves holds back
 * further alerts until a save succeeds.
 */
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZSandboxImporter.h"
#include "app/Categories/NSString+KZ.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"

namespace {

// Whether the error, or one it stands for, is a disk without room.
bool isOutOfSpace(const NSErrorPtr& error) {
    if (!error) return false;
    if (error->domain() == NSPOSIXErrorDomain && error->code() == ENOSPC) return true;
    // The cause is followed to any depth, so a store error that wraps a POSIX ENOSPC also counts
    // as a full disk.
    auto cause = error->userInfo().find(NSUnderlyingErrorKey);
    return cause != error->userInfo().end() && isOutOfSpace(cause->second.asObjectOf<NSError>());
}

}  // namespace

// The callback holds the importer weakly: an answer that arrives after the importer is gone is
// dropped. An empty name stands for a removal.
std::function<void(const NSErrorPtr&)> KZSandboxImporter::storeAnswer(const std::string& fileName) {
    std::weak_ptr<KZSandboxImporter> weak = weak_from_this();
    return [weak, fileName](const NSErrorPtr& error) {
        if (auto self = weak.lock()) self->libraryDidStoreChange(error, fileName);
    };
}

void KZSandboxImporter::libraryDidStoreChange(const NSErrorPtr& saveError, const std::string& fileName) {
    if (!saveError) {
        toldOfStoreFailure_ = false;
        return;
    }
    if (toldOfStoreFailure_) return;
    toldOfStoreFailure_ = true;
    const bool full = isOutOfSpace(saveError);
    std::vector<Value> arguments;
    if (!fileName.empty()) arguments.emplace_back(fileName);
    // The arguments have to match the chosen format: the full-disk texts take no error
    // description, and the removal texts take no file name.
    if (!full) arguments.emplace_back(saveError->localizedDescription());
    const char* format = fileName.empty() ? (full ? "SBX_REMOVAL_NO_SPACE_MESSAGE" : "SBX_REMOVAL_NOT_STORED_MESSAGE")
                                          : (full ? "SBX_IMPORT_NO_SPACE_MESSAGE" : "SBX_IMPORT_NOT_STORED_MESSAGE");
    tellOfStoreFailure(NSLocalizedString(full ? "SBX_NO_SPACE_TITLE" : "SBX_NOT_STORED_TITLE"),
                       KZStringWithFormat(NSLocalizedString(format), arguments));
}

void KZSandboxImporter::tellOfStoreFailure(const std::string& title, const std::string& message) {
    DispatchQueue::main()->async([title, message] {
        auto alert = std::make_shared<UIAlertView>(title, message, std::weak_ptr<UIAlertViewDelegate>(),
                                                   NSLocalizedString("SH_OK"), std::vector<std::string>{});
        alert->show();
    });
}
