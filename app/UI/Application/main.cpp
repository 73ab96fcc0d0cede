#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZHeapArenas.h"
#include "app/ArtworkSupport/KZSandboxArtworkReader.h"
#include "app/MediaPlayer/KZVortaneFrameworkClientKit.h"
#include "app/UI/Application/KZAppDelegate.h"
#include "app/UI/Player/KZPlayerScreenCastServices.h"
#include "app/UI/Player/KZPlayerScreenWebServices.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "app/UI/ViewController/Sharing/KZSharingScreens.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_url.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_application_instance.h"
#include "platform/uikit/ui_display.h"

namespace {

// The sandbox folders every part of the app expects under its home. The home holds the user's library,
// secrets and media: it and its folders are the user's alone, a home made by an earlier version included.
bool createSandboxFolders(const std::string& home) {
    const auto& files = NSFileManager::defaultManager();
    for (const char* folder : {"Documents", "Library", "Library/Application Support", "Library/Caches", "Library/Preferences", "tmp"}) {
        NSErrorPtr error;
        const std::string path = home + "/" + folder;
        if (!files.createDirectoryAtPath(path, true, &error)) {
            std::fprintf(stderr, "mirovo: cannot create %s: %s\n", path.c_str(), error ? error->localizedDescription().c_str() : "");
            return false;
        }
        if (::chmod(path.c_str(), 0700) != 0) {
            std::fprintf(stderr, "mirovo: cannot make %s private: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
    }
    if (::chmod(home.c_str(), 0700) != 0) {
        std::fprintf(stderr, "mirovo: cannot make %s private: %s\n", home.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// What a later start on this home handed over: its URLs open as if this program had been started with them,
// and the window comes forward.
void openHandedOverArguments(const std::vector<std::string>& arguments) {
    auto application = UIApplication::sharedApplication();
    for (const auto& argument : arguments) {
        NSURL url = NSURL::URLWithString(argument);
        if (url && !url.scheme().empty()) application->openURL(url);
    }
    if (auto* display = UIDisplayForApplication()) display->raise();
}

constexpr const char* kUsage = "usage: mirovo [--home DIR] [--headless] [URL]\n";

// The home as an absolute path: the library stores its files' locations as file URLs, which a path relative
// to the folder the program was started from would turn into paths from the root.
bool makeHomeAbsolute() {
    std::error_code error;
    const std::filesystem::path home = std::filesystem::absolute(NSHomeDirectory(), error);
    if (error) {
        std::fprintf(stderr, "mirovo: cannot resolve the home %s: %s\n", NSHomeDirectory().c_str(),
                     error.message().c_str());
        return false;
    }
    NSSetHomeDirectory(home.lexically_normal().string());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A peer that leaves mid-write must end only its own connection: every library the program links may write
    // to a socket, so the signal is ignored for the whole process before any thread starts.
    std::signal(SIGPIPE, SIG_IGN);
    // Everything the program makes is its user's alone, whatever umask it was started with.
    ::umask(077);
    // Before any other thread allocates, so that the dispatch workers share the bounded arenas.
    KZBoundHeapArenas();
    std::vector<char*> arguments{argv[0]};
    std::vector<std::string> handedOver;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0) {
            if (i + 1 >= argc) {
                std::fputs("mirovo: --home needs a folder\n", stderr);
                std::fputs(kUsage, stderr);
                return 2;
            }
            if (argv[++i][0] == '\0') {
                std::fputs("mirovo: --home needs a folder, not an empty name\n", stderr);
                std::fputs(kUsage, stderr);
                return 2;
            }
            NSSetHomeDirectory(argv[i]);
        } else if (std::strcmp(argv[i], "--headless") == 0) {
            UIDisplaySetHeadless(true);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "mirovo: unknown option %s\n", argv[i]);
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            arguments.push_back(argv[i]);
            handedOver.emplace_back(argv[i]);
        }
    }
    if (!makeHomeAbsolute()) return 1;
    if (createSandboxFolders(NSHomeDirectory())) {
        std::string claimMessage;
        switch (UIApplicationInstance::claimHome(NSHomeDirectory(), handedOver, claimMessage)) {
        case UIApplicationInstance::Claim::HandedOver:
            std::fprintf(stderr, "mirovo: %s\n", claimMessage.c_str());
            return 0;
        case UIApplicationInstance::Claim::Failed:
            std::fprintf(stderr, "mirovo: %s\n", claimMessage.c_str());
            return 1;
        case UIApplicationInstance::Claim::Owner:
            if (!claimMessage.empty()) std::fprintf(stderr, "mirovo: %s\n", claimMessage.c_str());
            UIApplicationInstance::receiveHandOvers(openHandedOverArguments);
            break;
        }
    } else {
        // A home the program cannot write (a read-only mount) is told in the window, as a library that cannot
        // be opened is; with no window to tell it in, the line above is all there is.
        UIDisplayStartForApplication();
        if (!UIDisplayForApplication()) return 1;
        KZAppDelegate::setHomeUnwritable(true);
    }
    NSClassRegistry::registerClass<KZAppDelegate>("KZAppDelegate");
    KZInstallVortaneClientKit();
    KZSandboxArtworkReader::setFrameworkImageGeneratorFactory(KZMakeFrameworkImageGenerator);
    KZInstallPlayerScreens();
    KZInstallPlayerScreenCastServices();
    KZInstallPlayerScreenWebServices();
    KZInstallSharingScreens();
    return UIApplicationMain(static_cast<int>(arguments.size()), arguments.data(), nullptr, "KZAppDelegate");
}
