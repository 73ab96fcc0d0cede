#include "tests/journeys/journey_app.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/graphics/cg_image_encoding.h"
#include "platform/graphics/cg_rgba_pixels.h"
#include "tests/support/process_temporary_paths.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

// The running test's name as "<suite>.<test>", safe in a file name.
std::string journeyTestName() {
    // Outside a running test there is no test info, and the name falls back to "journey".
    // Parameterized tests carry a '/' in their names, which would otherwise be read as a folder in
    // the paths built from this name.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "journey";
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return name;
}

// The folder of the captures and logs: "journeys" beside the test executable.
std::filesystem::path journeyOutputFolder() {
    // The link /proc/self/exe gives the test executable's real path, so the folder does not depend
    // on the directory the tests are started from.
    const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "journeys";
    std::filesystem::create_directories(folder);
    return folder;
}

// The mirovo executable the build puts in the application's folder.
std::string journeyExecutable() {
    // Three steps up: the first takes off the executable's name, the other two its folders. A test
    // at /b/tests/journeys/t gives /b, and so /b/app/UI/Application/mirovo. The test executable
    // must therefore stay two folders below the build's root.
    const auto build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
    return (build / "app" / "UI" / "Application" / "mirovo").string();
}

// The user defaults file the program reads: named for the bundle, which the test process shares.
std::string journeyDefaultsFile(const std::string& home) {
    // Where the bundle has no identifier, the file is named mirovo.plist. A name other than the
    // one the program uses would make it miss the loopback hosts that JourneyHome writes, without
    // an error here.
    const std::string identifier = NSBundle::mainBundle().bundleIdentifier();
    return home + "/Library/Preferences/" + (identifier.empty() ? "mirovo" : identifier) + ".plist";
}

// Takes the raw status from waitpid, not an exit code: exit(1) arrives as 256 and reads "exited
// with status 1", while a plain 9 reads as killed by signal 9.
std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

// A tap's press is held at most this long while the picture shows no highlight.
constexpr auto kJourneyPressHold = std::chrono::milliseconds(250);
// The pause between two looks at the window. waitFor spends it inside childEnded, so the program's
// end cuts it short.
constexpr auto kJourneyPoll = std::chrono::milliseconds(40);
// How long the program may take to show its window: a sanitizer build (built with GCC) starts several
// times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto kJourneyLaunchLimit = std::chrono::seconds(120);
#else
constexpr auto kJourneyLaunchLimit = std::chrono::seconds(30);
#endif

// The bundle of certificates the system's TLS clients trust.
constexpr const char* kJourneySystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// The first words of the program's report of a worker pool held for seconds.
constexpr const char* kJourneyWorkerWatchReport = "dispatch: worker watch:";

// In a child: a mount namespace of its own, where the bundle given stands over the system's.
bool journeyMountBundle(const std::string& bundle) {
    // The steps depend on their order: the namespace is made first, then its mounts are made
    // private, since on a system with shared mounts the bind would otherwise spread back to the
    // parent namespace. Only then does the bundle cover the system's file. The first step that
    // fails ends the chain with false. It must run in a child, because the calling process itself
    // is moved into the new namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(bundle.c_str(), kJourneySystemBundle, nullptr, MS_BIND, nullptr) == 0;
}

// In a child: a mount namespace of its own, where the folder is a read-only mount of itself.
bool journeyMountReadOnly(const std::string& folder) {
    // Linux does not apply MS_RDONLY while it makes a bind mount, so the folder is first bound
    // onto itself and that mount is then remounted read-only. Only this mount refuses writes; the
    // test process, in its own namespace, can still write to the home.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// The program's environment: the test's own, on the journey's X server, without a session bus; the
// folder of programs given (none: "") comes first on its search path.
std::vector<std::string> journeyEnvironment(const std::string& home, const std::string& display, const std::string& programs) {
    // Variables that are set anew below are left out of the copy, since with two entries of one
    // name the program could read the old one. WAYLAND_DISPLAY and SDL_VIDEODRIVER go too, so that
    // they cannot turn the window away from the test's X server. For PATH, substr(5) cuts off
    // "PATH=": with programs "/h/bin", "PATH=/usr/bin" becomes "PATH=/h/bin:/usr/bin".
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        if (name == "PATH" && !programs.empty())
            environment.push_back("PATH=" + programs + ":" + std::string(variable.substr(5)));
        else if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" && name != "ASAN_OPTIONS" &&
                 name != "DBUS_SESSION_BUS_ADDRESS" && name != "MIROVO_WORKER_WATCH")
            environment.emplace_back(variable);
    }
    environment.push_back("DISPLAY=" + display);
    // The test's X server has no session bus beside it: an address that leads nowhere keeps the message
    // bus library from forking a bus launcher of its own while the program starts.
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/tmp/no-session-bus");
    // Under the sanitizers the program's errors still end it, but its leak check at exit is left to the
    // components' own tests: the leak checker's thread walk crashes now and then on the graphics
    // driver's and the web engine's threads, failing a clean exit for no fault of the program.
    const char* given = std::getenv("ASAN_OPTIONS");
    // The sanitizer takes the last value of an option given twice, so detect_leaks=0 stands at the
    // end and wins over one in the caller's own options, which are otherwise kept.
    environment.push_back("ASAN_OPTIONS=" + std::string(given ? given : "") + ":detect_leaks=0");
    // A pool whose workers are all held for seconds ends the program with its report (judged at the end).
    environment.push_back("MIROVO_WORKER_WATCH=fail");
    // The strings are returned by value. Callers build the envp pointers from their own copy,
    // which has to live until the fork.
    return environment;
}

// The file that fills the home's disk: outside its Documents folder, which the program watches.
std::string journeyDiskFiller(const std::string& home) { return home + "/tmp/filler"; }

}  // namespace

// Whatever an earlier run left at this path is removed, so a journey begins with an empty home.
// The folders have to exist before writeDefaults, which puts its file into Library/Preferences.
JourneyHome::JourneyHome() : path_(processTemporaryPath("home-" + journeyTestName()).string()) {
    std::filesystem::remove_all(path_);
    for (const char* folder : {"Documents", "Library/Preferences", "Library/Caches", "Library/Application Support", "tmp"})
        std::filesystem::create_directories(path_ + "/" + folder);
    // Every peer the program would call stays on loopback: hosts on a port nobody serves (and that the web
    // engine does not refuse as a restricted port, so its pages fail as an unreachable server does).
    writeDefaults({{"kz.cloud.environment", Value("cloud.localhost:39")},
                   {"webservice.hostname", Value("webvideo.localhost:39")},
                   {"kz.youtube.videoinfo.hostname", Value("videoinfo.localhost:39")},
                   {"kz.twitter.apibaseurl", Value("http://twitter.localhost:39")},
                   {"windowScale", Value(2)}});
}

// MNT_DETACH takes the mount out of the tree at once even if some file on it is still open, where
// a plain unmount would fail as busy.
JourneyHome::~JourneyHome() {
    // The disk goes with the test; the emptied folder under it is removed at the process's exit.
    if (onADiskOfItsOwn_) ::umount2(path_.c_str(), MNT_DETACH);
}

// Puts a tmpfs of the given size over the home and carries the home's content across. The
// namespace is unshared in the test process itself, not in a child, so that the test and the
// programs it forks afterwards see the same disk. It therefore has to be called before launch().
// Returns false if a namespace or mount step is refused.
bool JourneyHome::moveOntoADiskOfItsOwn(std::uintmax_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    // A mount hides what lies in the folder under it, so the content is copied aside first and
    // copied back once the disk is in place.
    const std::filesystem::path kept = path_ + "-before-its-disk";
    std::filesystem::remove_all(kept);
    std::filesystem::copy(path_, kept, std::filesystem::copy_options::recursive);
    removeAtProcessExit(kept);
    for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry.path());
    // The size is a limit in bytes, for example "size=33554432,mode=0700" for 32 MiB. The home's
    // content copied back below counts towards it.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    onADiskOfItsOwn_ = true;
    std::filesystem::copy(kept, path_, std::filesystem::copy_options::recursive);
    return true;
}

// Writes the filler until not even one byte is taken. It is meant for a home that has moved onto
// its own disk: elsewhere the writing would go on until the file system of the temporary folder is
// full.
void JourneyHome::fillDisk() const {
    const int fd = ::open(journeyDiskFiller(path_).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(64 * 1024, 'x');
    // The block is halved at each refused write: after 64 KiB fails, 32 KiB is tried, and so on
    // down to 1 byte, whose refusal makes the size 0 and ends the loop. Stopping at the first
    // refusal could leave a gap of nearly 64 KiB in which small files still fit.
    for (std::size_t size = block.size(); size > 0;) {
        if (::write(fd, block.data(), size) < 0) size /= 2;
    }
    ::close(fd);
}

// Removing a filler that does not exist is no error, so this may be called without fillDisk before
// it.
void JourneyHome::freeDisk() const { std::filesystem::remove(journeyDiskFiller(path_)); }

// Gives an empty dictionary when the file's content is no dictionary, which is what writeDefaults
// builds on when it runs for the first time in a new home.
ValueDictionary JourneyHome::readDefaults() const {
    const Value stored = readPropertyListFile(journeyDefaultsFile(path_));
    if (const auto* dictionary = stored.asDictionary()) return *dictionary;
    return {};
}

// Merges instead of replacing: the stored keys are read, the given ones laid over them and the
// whole written back. A test that sets one key thus keeps the loopback hosts from the constructor.
void JourneyHome::writeDefaults(const ValueDictionary& defaults) const {
    ValueDictionary all = readDefaults();
    for (const auto& [key, value] : defaults) all[key] = value;
    ASSERT_TRUE(writePropertyListFile(Value(all), journeyDefaultsFile(path_)));
}

// A request about the program's window fails once the program has ended, its window gone with it. The
// journey tells of the end itself; Xlib's default handler would end the test process at once instead,
// leaving its X server behind, which keeps the test's output open and a caller waiting on it.
namespace {
// This takes protocol errors only, such as a request on a window that is gone. The loss of the
// whole connection goes to Xlib's separate I/O error handler, which is why
// endXServerAndExpectTheProgramToEnd closes the display before it kills the server.
int journeyXErrorAfterTheProgramsEnd(Display*, XErrorEvent*) { return 0; }
}  // namespace

// The screen is wide enough for the window turned to landscape.
JourneyApp::JourneyApp(const JourneyHome& home) : home_(home), server_("1280x1280x24") {
    logPath_ = (journeyOutputFolder() / (journeyTestName() + ".log")).string();
    // The program's output is appended to the log, which may still hold an earlier run's text.
    // This length marks where the present journey starts, so that the destructor does not blame it
    // for an old report.
    logStart_ = log().size();
    XSetErrorHandler(journeyXErrorAfterTheProgramsEnd);
    // Without a server display_ is not opened. The constructor cannot report that as a failed
    // launch, so launch() does when it finds no display.
    if (server_.name().empty()) return;
    display_ = XOpenDisplay(server_.name().c_str());
}

// The last net for a journey that returned early from a failed ASSERT: a program still running is
// reported, killed and reaped, so that it does not outlive the test. The log is read only after
// that, when it can hold everything the program wrote.
JourneyApp::~JourneyApp() {
    if (pid_ > 0 && !ended_) {
        ADD_FAILURE() << "mirovo was still running at the journey's end";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Its workers all held for seconds is a fault even where the journey went on to its end.
    const std::string text = log();
    if (text.find(kJourneyWorkerWatchReport, logStart_) != std::string::npos)
        ADD_FAILURE() << "mirovo's workers were all held\n--- its log ---\n" << text;
    if (pidfd_ >= 0) ::close(pidfd_);
    if (display_) XCloseDisplay(display_);
}

// Writes one bundle out of the system's certificates and the given file, so hosts trusted before
// stay trusted. launch() mounts it over the system's bundle, in the child alone. The line break
// after each file keeps the next certificate's BEGIN line on a line of its own where a file ends
// without one.
void JourneyApp::trustCertificate(const std::string& pemFile) {
    bundlePath_ = home_.path() + "-certificates.pem";
    std::ofstream out(bundlePath_, std::ios::binary);
    for (const std::string& file : {std::string(kJourneySystemBundle), pemFile}) {
        std::ifstream in(file, std::ios::binary);
        out << in.rdbuf() << "\n";
    }
    removeAtProcessExit(bundlePath_);
}

// Tries in a child what launch() may need, a bind mount and a network namespace, so the test
// process keeps its own. The system's bundle is mounted over itself, which changes nothing but
// shows whether mounting is allowed. The child leaves through _exit, without running the test
// process's exit handlers.
bool JourneyApp::canUseNamespaces() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(journeyMountBundle(kJourneySystemBundle) && ::unshare(CLONE_NEWNET) == 0 ? 0 : 1);
    // A status of 1 reads as ended by a signal, not as an exit, so the answer stays false if the
    // wait brings no status.
    int status = 1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Puts an xdg-open of the test's own into a folder that journeyEnvironment places first on PATH.
// The script asks for the page with curl without following its redirect, then starts the program
// with the redirect's target as argument, as a browser does on meeting a link of the program's
// own. With no redirect it exits with 1.
void JourneyApp::useStandInBrowser() {
    browserFolder_ = home_.path() + "/tmp/desktop-programs";
    std::filesystem::create_directories(browserFolder_);
    const std::string opener = browserFolder_ + "/xdg-open";
    // The stream is a temporary, closed at the end of this statement. The script is therefore
    // complete, and no longer open for writing, before it is made executable.
    std::ofstream(opener) << "#!/bin/sh\n"
                             "location=$(curl -s -o /dev/null -w '%{redirect_url}' \"$1\") || exit 1\n"
                             "[ -n \"$location\" ] || exit 1\n"
                             "exec '" << journeyExecutable() << "' --home '" << home_.path() << "' \"$location\"\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
}

// Starts the program and returns once its window shows something. The parent prepares the strings,
// the child sets up its namespaces and becomes the program, and the parent then waits for one
// window and a first picture. It can be called again after the program has ended, and goes on in
// the same log.
bool JourneyApp::launch() {
    if (!display_) {
        ADD_FAILURE() << "the journey's X server did not start";
        return false;
    }
    const std::string exe = journeyExecutable();
    const std::filesystem::path homePath = home_.path();
    // With relativeHome_ the program gets only the folder's name and starts in its parent: for
    // /tmp/home-x it is given "--home home-x" with /tmp as its working directory. The environment
    // keeps the absolute path in either case.
    const std::string home = relativeHome_ ? homePath.filename().string() : homePath.string();
    const std::string startFolder = relativeHome_ ? homePath.parent_path().string() : std::string();
    const std::string display = server_.name();
    const std::string log = logPath_;
    const std::string bundle = bundlePath_;
    const bool offline = offline_;
    const std::string xSocketFolder = server_.socketFolder();
    const std::string readOnlyFolder = readOnlyHome_ ? homePath.string() : std::string();
    // Everything the child needs is made here: between fork and exec a child of a threaded process may not
    // allocate (a sanitizer's allocator lock held by another thread at the fork stays held in the child).
    std::vector<std::string> environment = journeyEnvironment(homePath.string(), display, browserFolder_);
    // These pointers lead into the strings of environment, so that vector must not change or go
    // away before the fork. execve needs the null pointer at the end of both lists.
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>("--home"), const_cast<char*>(home.c_str()),
                            nullptr};
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        // The program starts as from a shell, not with the test process's ignored SIGPIPE: it must ignore
        // the signal itself.
        ::signal(SIGPIPE, SIG_DFL);
        // Each setup step that fails ends the child with 126, and a failed execve with 127, so the
        // log of the wait tells a refused mount from a missing executable. Without the exits the
        // program would run without the condition the journey is about.
        if (!bundle.empty() && !journeyMountBundle(bundle)) ::_exit(126);
        // journeyMountReadOnly unshares once more; the new namespace starts as a copy of the
        // current one, so a bundle mounted just before stays in place.
        if (!readOnlyFolder.empty() && !journeyMountReadOnly(readOnlyFolder)) ::_exit(126);
        // The X server stays reachable through its socket file, the one of its own folder.
        if (offline && !xSocketFolder.empty() && !XTestMountSocketFolder(xSocketFolder)) ::_exit(126);
        // A new network namespace has no connection to the outside, and its own loopback is down
        // too. The filesystem mounts do not depend on it.
        if (offline && ::unshare(CLONE_NEWNET) != 0) ::_exit(126);
        if (!startFolder.empty() && ::chdir(startFolder.c_str()) != 0) ::_exit(126);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ended_ = false;
    window_ = 0;
    if (pidfd_ >= 0) ::close(pidfd_);
    // The descriptor becomes readable when the process ends, so childEnded can wait for the end
    // with a time limit, which waitpid does not offer. It stays bound to this process even if its
    // number is used again.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
        ADD_FAILURE() << "no process descriptor for mirovo";
        return false;
    }
    // Exactly one shown window is taken as the program's. With none or several, the loop looks
    // again until the limit.
    const bool shown = waitFor("the window to show", [&] {
        const auto windows = XTestShownWindows(display_);
        if (windows.size() != 1) return false;
        window_ = windows.front();
        XWindowAttributes attributes;
        XGetWindowAttributes(display_, window_, &attributes);
        // Pixels per point, taken from the real window instead of the preference: a window 640
        // pixels wide on a 320-point screen gives 2. Every point that a test passes is multiplied
        // by it.
        scale_ = attributes.width / kJourneyScreenWidth;
        return true;
    }, kJourneyLaunchLimit);
    if (!shown) return false;
    // A window can be shown before anything is drawn in it. A mean brightness above 4 of 255 tells
    // a drawn picture from a black one.
    return waitForPicture("the window's first picture", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, {}).brightness() > 4;
    }, std::chrono::seconds(30));
}

// Starts the program a second time on the same home, beside the first, and waits for that process
// to end. It has its own pid and its own log, so pid_ and the journey's log are untouched. The
// bundle, offline and read-only settings of launch() are not applied here. A start that outlasts
// the limit is killed, and its status is left as AnotherStart sets it.
JourneyApp::AnotherStart JourneyApp::startAgain(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    AnotherStart result;
    const std::string exe = journeyExecutable();
    const std::string home = home_.path();
    const std::string log = logPath_ + ".again";
    std::filesystem::remove(log);
    std::vector<std::string> environment = journeyEnvironment(home, server_.name(), browserFolder_);
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{exe, "--home", home};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd p{pidfd, POLLIN, 0};
    int status = 0;
    if (pidfd >= 0 && ::poll(&p, 1, static_cast<int>(limit.count())) == 1) {
        ::waitpid(pid, &status, 0);
        // An end by signal is given as shells give it, 128 plus the number: a crash with SIGSEGV
        // (11) becomes 139.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (pidfd >= 0) ::close(pidfd);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    result.log = text.str();
    return result;
}

// Reads the clipboard as another X client would: it asks the owner to put the text into a property
// of a window made for this, waits for the SelectionNotify event, then reads the property. The
// result is empty if nobody answers within the limit or the owner has no UTF-8 text, so a test
// cannot tell those from an empty clipboard.
std::string JourneyApp::clipboardText(std::chrono::milliseconds limit) {
    if (!display_) return {};
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom property = XInternAtom(display_, "JOURNEY_PASTE", False);
    const Window requestor = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(display_, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(display_);
    std::string text;
    XEvent event;
    bool answered = false;
    const auto deadline = Clock::now() + limit;
    while (!answered && Clock::now() < deadline) {
        // Only the answer for this window is taken from the queue; other events stay there.
        // Between looks the loop sleeps on the connection for up to 50 ms, so an answer wakes it
        // early.
        if (XCheckTypedWindowEvent(display_, requestor, SelectionNotify, &event)) {
            answered = true;
            break;
        }
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&connection, 1, 50);
    }
    // An owner that cannot give the text still answers, with property None (0). Reading without
    // this check would ask for a property that does not exist.
    if (answered && event.xselection.property != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // The length is counted in units of 4 bytes, so 1 << 20 allows up to 4 MiB of text. True
        // deletes the property once it has been read to its end.
        if (XGetWindowProperty(display_, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &remaining,
                               &data) == Success && data) {
            text.assign(reinterpret_cast<const char*>(data), count * static_cast<unsigned long>(format / 8));
            XFree(data);
        }
    }
    XDestroyWindow(display_, requestor);
    XFlush(display_);
    return text;
}

std::size_t JourneyApp::shownWindows() const { return display_ ? XTestShownWindows(display_).size() : 0; }

// Waits up to the given time for the program's end and reaps it once. After that ended_ answers: a
// second waitpid would find no child and status_ must keep the first result. A wait of 0 only
// looks. Before the first launch there is no descriptor, and the answer is false.
bool JourneyApp::childEnded(std::chrono::milliseconds wait) {
    if (ended_) return true;
    if (pidfd_ < 0) return false;
    pollfd p{pidfd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
    ::waitpid(pid_, &status_, 0);
    ended_ = true;
    return true;
}

bool JourneyApp::running() { return pid_ > 0 && !childEnded(std::chrono::milliseconds(0)); }

void JourneyApp::failOnEnd(const std::string& what) {
    ADD_FAILURE() << "mirovo " << describeStatus(status_) << " while waiting for " << what << "\n--- its log ---\n"
                  << log();
}

// Gives an empty picture when there is no display or window, which the waits tell by its empty
// rgba. The scale goes with the picture so that regions in points can be found in it later.
UIRenderedPicture JourneyApp::picture() {
    UIRenderedPicture picture;
    if (!display_ || !window_) return picture;
    picture = XTestWindowPicture(display_, window_);
    picture.scale = scale_;
    return picture;
}

// Saves the window's picture and returns that same picture, so a check made on the result is about
// exactly what the file shows. The running number keeps the files in the order of the journey,
// such as "Suite.Test.01-welcome.png". A picture that cannot be encoded is still returned, without
// a file.
UIRenderedPicture JourneyApp::capture(const std::string& name) {
    UIRenderedPicture shot = picture();
    char number[8];
    std::snprintf(number, sizeof number, "%02d", ++captures_);
    const auto path = journeyOutputFolder() / (journeyTestName() + "." + number + "-" + name + ".png");
    auto image = CGImageCreateWithRGBAPixels(shot.rgba, shot.width, shot.height);
    auto png = image ? CGImageCreatePNGData(*image) : std::nullopt;
    if (png) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    return shot;
}

void JourneyApp::resizeWindow(double width, double height) {
    if (!display_ || !window_) return;
    XMoveResizeWindow(display_, window_, 0, 0, static_cast<unsigned>(std::lround(width * scale_)),
                  static_cast<unsigned>(std::lround(height * scale_)));
    XFlush(display_);
}

// XTest moves the pointer on the whole screen, so the point is scaled to pixels and then
// translated from the window to the root. At scale 2, (160, 84) is pixel (320, 168) of the window,
// plus the window's own place on the screen.
void JourneyApp::pointerAt(CGPoint point) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), static_cast<int>(std::lround(point.x * scale_)),
                          static_cast<int>(std::lround(point.y * scale_)), &x, &y, &child);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XFlush(display_);
}

void JourneyApp::press(CGPoint point) {
    pointerAt(point);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XFlush(display_);
}

void JourneyApp::moveTo(CGPoint point) { pointerAt(point); }

void JourneyApp::release() {
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

void JourneyApp::tap(CGPoint point) {
    // A busy program may read the press and the release in one frame, which some controls do not take
    // for a tap: the press is held until the picture around it shows the press (a highlight), or a
    // short time at most for controls that show none.
    const UIRenderedPicture before = picture();
    press(point);
    const auto until = Clock::now() + kJourneyPressHold;
    // Only 40 points to either side and 25 above and below are compared, so an animation elsewhere
    // does not end the press too early. One percent of changed pixels there counts as the
    // highlight.
    const JourneyRegion around{point.x - 40, point.y - 25, 80, 50};
    while (Clock::now() < until && journey_picture::differingFraction(before, picture(), around) < 0.01)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    release();
}

// Taps and waits for two things in turn: that the picture changes at all, then that it rests for
// 400 ms. Waiting for rest alone could succeed before the program has reacted. The picture should
// be still before the call, since any change counts as the answer. The capture is taken on failure
// too.
bool JourneyApp::tapAndSettle(CGPoint point, const std::string& name, JourneyRegion region) {
    const UIRenderedPicture before = picture();
    tap(point);
    const bool changed = waitForChange("the picture to change after the tap for " + name, before, region) &&
                         waitForStill(std::chrono::milliseconds(400), std::chrono::seconds(20), region);
    capture(name);
    return changed;
}

// Twelve moves 16 ms apart and a rest of 80 ms make at least 272 ms. From y 400 to y 100 the
// pointer passes 375, 350 and so on to 100; multiplying by i before dividing lets the last step
// land on the target itself.
void JourneyApp::drag(CGPoint from, CGPoint to) {
    press(from);
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        moveTo(CGPoint{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    release();
}

// The button stays down until the picture meets the condition, not for a fixed time, so a slow
// program gets as long as it needs within the limit. It is released on failure too, or later taps
// would begin with the button held.
bool JourneyApp::longPress(CGPoint point, const std::string& what,
                           const std::function<bool(const UIRenderedPicture&)>& done, std::chrono::milliseconds limit) {
    press(point);
    const bool held = waitForPicture(what, done, limit);
    release();
    return held;
}

namespace {
// The code points of UTF-8 text; a byte that starts no well-formed character stands for itself.
std::vector<unsigned long> journeyCodePoints(const std::string& text) {
    std::vector<unsigned long> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte give the length, 0 meaning that no character starts here.
        // For "é", C3 A9, C3 >> 5 is 6, so the length is 2; C3 & 0x1F is 3, and 3 << 6 | 0x29
        // gives 0xE9. A sequence cut off by the text's end fails the check against text.size().
        const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        bool wellFormed = length > 0 && i + length <= text.size();
        unsigned long point = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            wellFormed = (next >> 6) == 2;
            point = point << 6 | (next & 0x3F);
        }
        points.push_back(wellFormed ? point : byte);
        // After a malformed start only one byte is skipped, so a good character right behind it is
        // still read.
        i += wellFormed ? length : 1;
    }
    return points;
}
}  // namespace

// Finds a key code for a symbol: first one the keyboard has, then one bound here earlier, and last
// a spare key that is given the symbol now. Returns 0 when the keyboard has no spare key, which
// callers report.
unsigned JourneyApp::keyTyping(unsigned long keysym) {
    if (const KeyCode code = XKeysymToKeycode(display_, keysym)) return code;
    if (const auto bound = boundKeys_.find(keysym); bound != boundKeys_.end()) return bound->second;
    if (spareKeys_.empty()) {
        int first = 0, last = 0;
        XDisplayKeycodes(display_, &first, &last);
        int perKey = 0;
        KeySym* symbols = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &perKey);
        for (int code = first; symbols && code <= last; ++code) {
            bool spare = true;
            // A key is spare only if none of its perKey symbols is set. The table is flat, so the
            // symbols of a code start at (code - first) * perKey.
            for (int k = 0; k < perKey; ++k) spare = spare && symbols[(code - first) * perKey + k] == NoSymbol;
            if (spare) spareKeys_.push_back(static_cast<unsigned>(code));
        }
        if (symbols) XFree(symbols);
        if (spareKeys_.empty()) return 0;
    }
    // The spare keys are used in turn. With 3 of them, the fourth new symbol takes the first key
    // again, and that key's old entry must go from boundKeys_, or typing the old symbol later
    // would give the new one.
    const unsigned code = spareKeys_[bindings_++ % spareKeys_.size()];
    for (auto it = boundKeys_.begin(); it != boundKeys_.end(); ++it)
        if (it->second == code) {
            boundKeys_.erase(it);
            break;
        }
    KeySym symbol = keysym;
    XChangeKeyboardMapping(display_, static_cast<int>(code), 1, &symbol, 1);
    // The program learns of the new binding before the key's events.
    XSync(display_, False);
    boundKeys_[keysym] = code;
    return code;
}

// Each key event a millisecond after the one before, as a person's keys come: events of one time stamp are
// taken for a key's auto-repeat by the window system's library, which then drops a release (of Shift or
// Control too), so that the program would see the modifier held on.
constexpr unsigned long kJourneyKeyEventDelay = 1;

// Types the text as key presses to whatever has the focus, so a field has to be tapped first. A
// character that no key can give adds a failure and is passed over, and the rest is still typed.
void JourneyApp::type(const std::string& text, std::chrono::milliseconds between) {
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    bool first = true;
    for (const unsigned long point : journeyCodePoints(text)) {
        if (!first && between.count() > 0) std::this_thread::sleep_for(between);
        first = false;
        // Latin-1 characters are their own keysyms; the others have Unicode's.
        const KeySym symbol = point == '\n' ? XK_Return : point < 0x100 ? point : 0x01000000 | point;
        const KeyCode code = static_cast<KeyCode>(keyTyping(symbol));
        if (!code) {
            ADD_FAILURE() << "no key types U+" << std::hex << point;
            continue;
        }
        // If the key's plain level is not the wanted symbol, Shift is held around it: on a usual
        // layout 'a' needs none, while 'A' shares the key and does. Shift is released after each
        // character, so it cannot reach the next one.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
        if (shifted) XTestFakeKeyEvent(display_, shift, True, kJourneyKeyEventDelay);
        XTestFakeKeyEvent(display_, code, True, kJourneyKeyEventDelay);
        XTestFakeKeyEvent(display_, code, False, kJourneyKeyEventDelay);
        if (shifted) XTestFakeKeyEvent(display_, shift, False, kJourneyKeyEventDelay);
        XFlush(display_);
    }
}

// Positive clicks turn down or right, negative ones up or left: 3 gives button 5 three times, and
// -2 sideways gives button 6 twice. Each notch is a press and a release, and 0 only moves the
// pointer.
void JourneyApp::scroll(CGPoint point, int clicks, bool sideways) {
    pointerAt(point);
    // Buttons 4 and 5 turn the wheel up and down, 6 and 7 left and right.
    const unsigned button = (sideways ? 6 : 4) + (clicks > 0 ? 1 : 0);
    for (int i = 0; i < std::abs(clicks); ++i) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
    XFlush(display_);
}

void JourneyApp::key(const std::string& keysymName) {
    const KeyCode code = static_cast<KeyCode>(keyTyping(XStringToKeysym(keysymName.c_str())));
    ASSERT_NE(code, 0) << "no key " << keysymName;
    XTestFakeKeyEvent(display_, code, True, kJourneyKeyEventDelay);
    XTestFakeKeyEvent(display_, code, False, kJourneyKeyEventDelay);
    XFlush(display_);
}

// The modifier is down before the key and up after it. A failed assertion inside the inner key()
// leaves only that call, so the modifier is released in that case as well.
void JourneyApp::key(const std::string& keysymName, const std::string& modifierName) {
    const KeyCode modifier = static_cast<KeyCode>(keyTyping(XStringToKeysym(modifierName.c_str())));
    ASSERT_NE(modifier, 0) << "no key " << modifierName;
    XTestFakeKeyEvent(display_, modifier, True, kJourneyKeyEventDelay);
    key(keysymName);
    XTestFakeKeyEvent(display_, modifier, False, kJourneyKeyEventDelay);
    XFlush(display_);
}

// The condition is tried before any deadline, so it gets one try even with a limit of 0.
// childEnded serves as the pause between tries: an ended program fails the wait at once, with its
// log, instead of running out the limit. A timeout saves a picture if there is a window.
bool JourneyApp::waitFor(const std::string& what, const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (childEnded(kJourneyPoll)) {
            failOnEnd(what);
            return false;
        }
        if (Clock::now() >= deadline) break;
    }
    if (window_) capture("timed-out");
    ADD_FAILURE() << "timed out after " << limit.count() << " ms waiting for " << what;
    return false;
}

bool JourneyApp::waitForPicture(const std::string& what, const std::function<bool(const UIRenderedPicture&)>& condition,
                                std::chrono::milliseconds limit) {
    return waitFor(what, [&] {
        const UIRenderedPicture now = picture();
        return !now.rgba.empty() && condition(now);
    }, limit);
}

// Like waitForPicture, but a condition that does not come true is no failure, only false. Tests
// can thus expect that something does not show. The program's end is still reported as a failure.
bool JourneyApp::pictureHoldsWithin(const std::function<bool(const UIRenderedPicture&)>& condition,
                                    std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const UIRenderedPicture now = picture();
        if (!now.rgba.empty() && condition(now)) return true;
        if (childEnded(kJourneyPoll)) {
            failOnEnd("the picture");
            return false;
        }
        if (Clock::now() >= deadline) return false;
    }
}

// Compares with the picture the caller took earlier, so that one has to be taken before the
// action. A window that changed size counts as wholly different.
bool JourneyApp::waitForChange(const std::string& what, const UIRenderedPicture& before, JourneyRegion region,
                               double fraction, std::chrono::milliseconds limit) {
    return waitForPicture(what, [&](const UIRenderedPicture& now) {
        return journey_picture::differingFraction(before, now, region) > fraction;
    }, limit);
}

std::chrono::nanoseconds JourneyApp::processorWait() const {
    // The second figure of a thread's schedstat: nanoseconds spent runnable on a run queue.
    auto waited = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
        long long running = 0, waiting = 0;
        return (pid > 0 && in >> running >> waiting) ? std::chrono::nanoseconds(waiting) : std::chrono::nanoseconds(0);
    };
    return waited(pid_) + waited(server_.pid());
}

// The picture must stay the same, pixel for pixel within the tolerance of differingFraction, for
// the given time, and each change starts the time anew. Time that the program or the X server
// spent waiting for a processor is taken off: 500 ms without a change, of which they waited 150,
// count as 350, not enough for 400. A busy machine thus does not make a stalled picture look
// settled.
bool JourneyApp::waitForStill(std::chrono::milliseconds still, std::chrono::milliseconds limit, JourneyRegion region) {
    UIRenderedPicture last = picture();
    auto since = Clock::now();
    auto waitedSince = processorWait();
    return waitFor("the picture to settle", [&] {
        UIRenderedPicture now = picture();
        const auto waited = processorWait();
        const bool changed = now.width != last.width || now.height != last.height ||
                             journey_picture::differingFraction(last, now, region) > 0;
        if (changed) {
            last = std::move(now);
            since = Clock::now();
            waitedSince = waited;
            return false;
        }
        return (Clock::now() - since) - (waited - waitedSince) >= still;
    }, limit);
}

// Asks the window to close and expects exit status 0 within 30 s. Where an ASSERT leaves early the
// program may still run, and the destructor then kills it. Afterwards window_ is 0, and launch()
// may start the program again.
void JourneyApp::closeAndExpectCleanExit() {
    ASSERT_TRUE(running()) << "mirovo " << describeStatus(status_) << " before its window was closed\n" << log();
    XTestCloseWindow(display_, window_);
    ASSERT_TRUE(waitForEnd(std::chrono::seconds(30))) << "mirovo did not end within 30 s of its window's close";
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0)
        << "mirovo " << describeStatus(status_) << " when its window closed\n" << log();
    window_ = 0;
}

// Returns how long the end took, so a test can judge the speed as well. A program that ignores the
// signal is killed and reaped here, which keeps the destructor from reporting it once more.
std::chrono::milliseconds JourneyApp::terminateAndExpectCleanExit(std::chrono::milliseconds limit) {
    const auto sent = Clock::now();
    const auto took = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent); };
    if (!running()) {
        ADD_FAILURE() << "mirovo " << describeStatus(status_) << " before SIGTERM\n" << log();
        return took();
    }
    ::kill(pid_, SIGTERM);
    window_ = 0;
    if (!waitForEnd(limit)) {
        ADD_FAILURE() << "mirovo did not end within " << limit.count() << " ms of SIGTERM\n" << log();
        ::kill(pid_, SIGKILL);
        childEnded(std::chrono::seconds(10));
        return took();
    }
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) << "mirovo " << describeStatus(status_) << " on SIGTERM\n" << log();
    return took();
}

// The test's own connection is closed first and display_ cleared, since Xlib ends a process whose
// connection breaks, and that would be the test. The program is expected to exit with 1, not to be
// ended by a signal. No further launch is possible on this object.
void JourneyApp::endXServerAndExpectTheProgramToEnd(std::chrono::milliseconds limit) {
    ASSERT_TRUE(running()) << "mirovo " << describeStatus(status_) << " before its X server ended\n" << log();
    XCloseDisplay(display_);
    display_ = nullptr;
    window_ = 0;
    server_.kill();
    ASSERT_TRUE(waitForEnd(limit)) << "mirovo did not end within " << limit.count() << " ms of its X server's end\n" << log();
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 1)
        << "mirovo " << describeStatus(status_) << " when its X server ended\n" << log();
}

// Takes the window away in one of two ways: destroying it leaves the program's connection open,
// while killing its client closes that connection too. Both have to end the program with status 1.
void JourneyApp::loseWindowAndExpectTheProgramToEnd(WindowLoss loss, std::chrono::milliseconds limit) {
    const char* how = loss == WindowLoss::Destroyed ? "destroyed" : "its client killed";
    ASSERT_TRUE(running()) << "mirovo " << describeStatus(status_) << " before its window was " << how << "\n" << log();
    if (loss == WindowLoss::Destroyed) {
        XDestroyWindow(display_, window_);
    } else {
        XKillClient(display_, window_);
    }
    XSync(display_, False);
    window_ = 0;
    if (!waitForEnd(limit)) {
        ADD_FAILURE() << "mirovo did not end within " << limit.count() << " ms of its window " << how << "\n" << log();
        ::kill(pid_, SIGKILL);
        childEnded(std::chrono::seconds(10));
        return;
    }
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 1)
        << "mirovo " << describeStatus(status_) << " when its window was " << how << "\n" << log();
}

// The loop needs no body, as childEnded itself waits up to 100 ms each time round. The limit can
// be passed by about that much.
bool JourneyApp::waitForEnd(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!childEnded(std::chrono::milliseconds(100)) && Clock::now() < deadline) {
    }
    return ended_;
}

void JourneyApp::killNow() {
    ASSERT_TRUE(running()) << "mirovo " << describeStatus(status_) << " before it was killed\n" << log();
    ::kill(pid_, SIGKILL);
    ASSERT_TRUE(childEnded(std::chrono::seconds(10))) << "mirovo did not end on SIGKILL";
    window_ = 0;
}

std::string JourneyApp::log() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string JourneyApp::endStatus() const { return ended_ ? describeStatus(status_) : std::string(); }

// Tells whether the program paints its window again after something covered it. A magenta window
// is laid over the status bar's strip and taken away at once; the strip stays magenta until the
// program draws.
bool JourneyApp::redrawsUncovered(std::chrono::milliseconds limit) {
    if (!display_ || !window_) return false;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window_, &attributes)) return false;
    // Magenta, which no screen of the program draws across its status bar. The program's window has no
    // background for the server to paint, so the cover's colour stays in it until the program draws it anew.
    constexpr unsigned long kCover = 0xFF00FF;
    // The status bar is 20 points high, 40 pixels at scale 2.
    const auto stripHeight = static_cast<unsigned>(std::lround(20 * scale_));
    const auto covered = [&](const UIRenderedPicture& picture) {
        // Every fourth pixel of a row is looked at. In a strip 640 by 40 pixels that makes 6400,
        // and the strip counts as covered while more than 3200 are near magenta.
        std::size_t magenta = 0, all = 0;
        for (std::size_t py = 0; py < picture.height && py < stripHeight; ++py)
            for (std::size_t px = 0; px < picture.width; px += 4, ++all) {
                const std::uint8_t* pixel = &picture.rgba[(py * picture.width + px) * 4];
                if (pixel[0] > 200 && pixel[1] < 60 && pixel[2] > 200) ++magenta;
            }
        return all > 0 && magenta * 2 > all;
    };
    XSetWindowAttributes cover{};
    // With override_redirect a window manager leaves the cover alone, so it lies exactly where it
    // was put.
    cover.override_redirect = True;
    cover.background_pixel = kCover;
    const Window coverWindow = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(attributes.width),
                                             stripHeight, 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                             &cover);
    XMapRaised(display_, coverWindow);
    XSync(display_, False);
    XDestroyWindow(display_, coverWindow);
    XSync(display_, False);
    return pictureHoldsWithin([&](const UIRenderedPicture& picture) { return !covered(picture); }, limit);
}

// The kernel gives the figure in kB: "VmRSS: 51200 kB" becomes 52428800 bytes. 0 means that the
// program is not running or has no such line.
std::size_t JourneyApp::residentBytes() const {
    if (pid_ <= 0 || ended_) return 0;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// Looks through the program's open descriptors for an inotify watch on the folder's inode, which
// the kernel lists in hexadecimal. The blanks around the number matter: without the last one,
// inode 1a would also match 1ab. The inode alone is compared, not the device.
bool JourneyApp::watchesFolder(const std::string& folder) const {
    struct stat status {};
    if (pid_ <= 0 || ended_ || ::stat(folder.c_str(), &status) != 0) return false;
    std::stringstream inode;
    inode << " ino:" << std::hex << status.st_ino << " ";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fdinfo", error)) {
        std::ifstream info(entry.path());
        std::string line;
        while (std::getline(info, line))
            if (line.rfind("inotify ", 0) == 0 && line.find(inode.str()) != std::string::npos) return true;
    }
    return false;
}

// Searches the program's readable and writable memory for the text and returns each find widened
// to the printable characters around it: searching "key=" in "x key=abc y" gives "key=abc". Two
// finds within one such run return that run twice. The memory is read while the program goes on,
// so it is no snapshot of a single moment.
std::vector<std::string> JourneyApp::textsInMemory(const std::string& text) const {
    std::vector<std::string> found;
    if (pid_ <= 0 || ended_ || text.empty()) return found;
    std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
    std::ifstream memory("/proc/" + std::to_string(pid_) + "/mem", std::ios::binary);
    std::string line;
    std::vector<char> bytes;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        const auto dash = range.find('-');
        if (dash == std::string::npos || permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') continue;
        const std::uint64_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        // A sanitizer build's shadow memory spans terabytes: a region that large is passed over.
        if (end - begin > (std::uint64_t{1} << 30)) continue;
        bytes.resize(end - begin);
        // A region that could not be read leaves the stream failed, and seekg would then do
        // nothing. Clearing it lets the next region be read.
        memory.clear();
        memory.seekg(static_cast<std::streamoff>(begin));
        if (!memory.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) continue;
        const std::string_view region(bytes.data(), bytes.size());
        auto printable = [](char c) { return c > ' ' && c < 127; };
        for (std::size_t at = region.find(text); at != std::string_view::npos; at = region.find(text, at + text.size())) {
            std::size_t first = at, last = at + text.size();
            while (first > 0 && printable(region[first - 1])) --first;
            while (last < region.size() && printable(region[last])) ++last;
            found.emplace_back(region.substr(first, last - first));
        }
    }
    return found;
}

namespace journey_picture {

namespace {
// Pixel bounds with x1 and y1 outside the box, so x1 - x0 is its width.
struct PixelBox {
    std::size_t x0, y0, x1, y1;
};
// Scales a region in points to pixels and cuts it to the picture. At scale 2, {8, 72, 304, 130}
// covers x 16 to 624 and y 144 to 404. A region wholly outside gives an empty box, which the
// functions below answer without dividing by zero.
PixelBox pixelBox(const UIRenderedPicture& picture, JourneyRegion region) {
    const double s = picture.scale;
    auto clampTo = [](double v, std::size_t limit) {
        return static_cast<std::size_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    return {clampTo(region.x * s, picture.width), clampTo(region.y * s, picture.height),
            clampTo((region.x + region.width) * s, picture.width), clampTo((region.y + region.height) * s, picture.height)};
}
}  // namespace

// The share of pixels that differ, from 0 to 1. Pictures of unequal size give 1, so a resized
// window counts as changed and no index runs past the smaller one; an empty region gives 0.
double differingFraction(const UIRenderedPicture& a, const UIRenderedPicture& b, JourneyRegion region) {
    if (a.width != b.width || a.height != b.height) return 1;
    const PixelBox box = pixelBox(a, region);
    std::size_t differing = 0, all = 0;
    for (std::size_t y = box.y0; y < box.y1; ++y)
        for (std::size_t x = box.x0; x < box.x1; ++x) {
            const std::size_t i = (y * a.width + x) * 4;
            const int d = std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                          std::abs(a.rgba[i + 2] - b.rgba[i + 2]);
            // The differences of red, green and blue are added up and small ones ignored: 8 in
            // each channel makes 24 and does not count, while 9, 8 and 8 make 25 and do.
            if (d > 24) ++differing;
            ++all;
        }
    return all ? static_cast<double>(differing) / static_cast<double>(all) : 0;
}

Colour mean(const UIRenderedPicture& picture, JourneyRegion region) {
    const PixelBox box = pixelBox(picture, region);
    double r = 0, g = 0, b = 0;
    std::size_t all = 0;
    for (std::size_t y = box.y0; y < box.y1; ++y)
        for (std::size_t x = box.x0; x < box.x1; ++x) {
            const std::size_t i = (y * picture.width + x) * 4;
            r += picture.rgba[i];
            g += picture.rgba[i + 1];
            b += picture.rgba[i + 2];
            ++all;
        }
    if (!all) return {};
    return {r / static_cast<double>(all), g / static_cast<double>(all), b / static_cast<double>(all)};
}

// One minus the share of the most frequent colour: a plain area gives 0, and 100 pixels with 94
// white and 6 dark ones give 0.06. Tests use it to tell text or a picture from an empty
// background, whatever its colour is.
double detail(const UIRenderedPicture& picture, JourneyRegion region) {
    const PixelBox box = pixelBox(picture, region);
    std::map<std::uint32_t, std::size_t> counts;
    std::size_t all = 0;
    for (std::size_t y = box.y0; y < box.y1; ++y)
        for (std::size_t x = box.x0; x < box.x1; ++x) {
            const std::size_t i = (y * picture.width + x) * 4;
            // Colours to 4 bits a channel, so that anti-aliasing and noise count with their colour.
            const std::uint32_t key = (picture.rgba[i] >> 4) << 8 | (picture.rgba[i + 1] >> 4) << 4 | picture.rgba[i + 2] >> 4;
            // The key packs the three 4-bit values into 12 bits: (200, 100, 50) becomes 0xC63. Two
            // close shades on either side of a step of 16, such as 127 and 128, still count as two
            // colours.
            ++counts[key];
            ++all;
        }
    std::size_t most = 0;
    for (const auto& [colour, count] : counts) most = std::max(most, count);
    return all ? 1.0 - static_cast<double>(most) / static_cast<double>(all) : 0;
}

}  // namespace journey_picture
