/*
 * Holds the process's single set of framework makers and sends each make call through it. A call
 * copies the set under the mutex and runs the maker after the lock is released, so a maker may
 * call back into these functions without deadlock. Before installation the makers are empty, and
 * the make functions return null.
 */
#include "app/MediaPlayer/KZVortaneClientKit.h"

#include <mutex>

namespace vortane {

namespace {

struct InstalledClientKit {
    std::mutex mutex;
    ClientKit kit;
};

InstalledClientKit& installedClientKit() {
    static InstalledClientKit instance;
    return instance;
}

ClientKit currentClientKit() {
    auto& installed = installedClientKit();
    std::lock_guard lock(installed.mutex);
    return installed.kit;
}

}  // namespace

Value sizeValue(const CGSize& size) {
    return Value(ValueDictionary{{"Width", Value(size.width)}, {"Height", Value(size.height)}});
}

std::optional<CGSize> sizeFromValue(const Value& value) {
    if (!value.isDictionary() || !value["Width"].isNumber() || !value["Height"].isNumber()) return std::nullopt;
    return CGSize{value["Width"].doubleValue(), value["Height"].doubleValue()};
}

ClientKit installClientKit(ClientKit kit) {
    auto& installed = installedClientKit();
    std::lock_guard lock(installed.mutex);
    // After the swap the parameter holds the previous makers, which go back to the caller.
    std::swap(installed.kit, kit);
    return kit;
}

// The player maker alone decides: a kit with only a metadata reader counts as not installed.
bool isClientKitInstalled() {
    return static_cast<bool>(currentClientKit().makePlayer);
}

std::shared_ptr<MetadataReader> makeMetadataReader(const NSURL& url) {
    auto kit = currentClientKit();
    return kit.makeMetadataReader ? kit.makeMetadataReader(url) : nullptr;
}

std::shared_ptr<Player> makePlayer() {
    auto kit = currentClientKit();
    return kit.makePlayer ? kit.makePlayer() : nullptr;
}

std::shared_ptr<ImageGenerator> makeImageGenerator(const NSURL& url) {
    auto kit = currentClientKit();
    return kit.makeImageGenerator ? kit.makeImageGenerator(url) : nullptr;
}

void loadVortaneLib() {
    auto kit = currentClientKit();
    if (kit.loadLibrary) kit.loadLibrary();
}

}  // namespace vortane
