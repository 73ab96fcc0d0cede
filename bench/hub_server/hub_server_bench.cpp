// The hub server through libcurl on 127.0.0.1, against nginx serving the same files in the same run (a
// plain Beast file server where nginx is not installed; scripts/setup --bench installs it): /download
// of a 200 MiB file whole, in 20 ranges of 10 MB and in 200 ranges of 64 KiB, each on one kept-alive
// connection; 50 small answers on one kept-alive connection (the hub's /status and a /download of a
// 1 KiB file, against nginx's 1 KiB file), and the same under 16 connections; 1,000 requests of an item's
// artwork at 100x100 (the hub's kept JPEG answer against nginx serving those bytes as a file); and the
// media_info listing of 10,000 items under 16 connections. Argument 0 loads the hub, 1 the reference;
// compare the counters of a pair.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZAuthHelper.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "bench/hub_server/curl_load.h"
#include "bench/hub_server/nginx_file_server.h"
#include "bench/hub_server/plain_file_server.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/temporary_home.h"

namespace {

// 209,715,200 bytes. The ranges must be smaller than this, since hubBenchRanges takes a remainder
// by the difference.
constexpr std::uint64_t kHubBenchFileSize = 200ull << 20;
constexpr std::uint64_t kHubBenchSmallRange = 64 << 10;
constexpr std::uint64_t kHubBenchLargeRange = 10000000;
constexpr int kHubBenchConnections = 16;
constexpr int kHubBenchItems = 10000;

// Everything the benchmarks share: the files, the library, the hub and the reference server. The
// order in the constructor matters: files and items come first, then the hub, then the reference,
// and last the hub's own answers are fetched to size the reference's files.
struct HubBenchWorld {
    HubBenchWorld() {
        // The constructing thread is marked as the main one; load() later runs the main run loop
        // on it.
        DispatchQueue::markMainThread();
        // Stored before the server starts, so that the interface setting is there when it does.
        NSUserDefaults::standardUserDefaults()->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
        folder = home.path() + "/Documents/Downloads/Hub";
        std::filesystem::create_directories(folder);
        {
            // The inner block closes the stream, so the file is complete before anything serves
            // it. It is written as 200 blocks of 1 MiB.
            std::ofstream big(folder + "/big.bin", std::ios::binary);
            std::vector<char> block(1 << 20);
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
            for (std::uint64_t written = 0; written < kHubBenchFileSize; written += block.size()) big.write(block.data(), block.size());
        }
        std::ofstream(folder + "/small.bin", std::ios::binary) << std::string(1024, 's');
        writeTestImage(folder + "/art.png", 640, 360);
        library = KZMediaLibrary::init();
        {
            // The item behind kArtworkPath: its artwork is the 640x360 PNG, which the hub is asked
            // for at 100x100.
            auto object = library->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
            KZMediaItemCD::setPropertiesInManagedObject({{KZMediaItemPropertyPersistentID, "art"},
                                                         {KZMediaItemPropertyDeviceID, "KZLocalDeviceIdentifier"},
                                                         {KZMediaItemPropertyMediaType, 0x100},
                                                         {KZMediaItemPropertyLocalFileLocation, 2},
                                                         {KZMediaItemPropertyAssetFileName, "small.bin"},
                                                         {KZMediaItemPropertyAssetURL, "file://" + folder + "/small.bin"},
                                                         {KZMediaItemPropertyArtworkURL, "file://" + folder + "/art.png"}},
                                                        object);
        }
        {
            auto object = library->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
            KZMediaItemCD::setPropertiesInManagedObject({{KZMediaItemPropertyPersistentID, "small"},
                                                         {KZMediaItemPropertyDeviceID, "KZLocalDeviceIdentifier"},
                                                         {KZMediaItemPropertyMediaType, 0x100},
                                                         {KZMediaItemPropertyLocalFileLocation, 2},
                                                         {KZMediaItemPropertyAssetFileName, "small.bin"},
                                                         {KZMediaItemPropertyAssetURL, "file://" + folder + "/small.bin"}},
                                                        object);
        }
        // Item 0 becomes "big", with the real 200 MiB file behind it. The others name .mp4 files
        // that are not written here; they serve to fill the listing, which holds 10,002 items
        // together with "art" and "small".
        for (int i = 0; i < kHubBenchItems; ++i) {
            auto object = library->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
            const std::string id = i == 0 ? "big" : "item" + std::to_string(i);
            KZMediaItemCD::setPropertiesInManagedObject(
                {{KZMediaItemPropertyPersistentID, id},
                 {KZMediaItemPropertyDeviceID, "KZLocalDeviceIdentifier"},
                 {KZMediaItemPropertyMediaType, 0x100},
                 {KZMediaItemPropertyTitle, "Title of item " + std::to_string(i)},
                 {KZMediaItemPropertyLocalFileLocation, 2},
                 {KZMediaItemPropertyAssetFileName, i == 0 ? "big.bin" : id + ".mp4"},
                 {KZMediaItemPropertyAssetURL, "file://" + folder + "/" + (i == 0 ? "big.bin" : id + ".mp4")},
                 {KZMediaItemPropertyAssetFileSize, 1000000 + i},
                 {KZMediaItemPropertyPlaybackDuration, 60.0 + i % 600}},
                object);
        }
        // The items are saved and the library is handed to the responses before the server starts
        // taking requests.
        library->mainQueueContext()->save();
        KZMediaAPIHubResponse::setMediaLibrary(library);
        cloud = std::make_unique<RegisteredTestCloud>("cloud.localhost:1", 0, "hub-bench-user-guid", "token");
        server = std::make_shared<KZHubServer>();
        KZHubServer::Conditions conditions;
        // Fixed answers keep the run from depending on the host's real foreground and Wi-Fi state.
        // They are set before start().
        conditions.isAppInForeground = [] { return true; };
        conditions.hasWifiConnectivity = [] { return true; };
        server->setConditions(conditions);
        KZHubServer::setSharedServer(server);
        NSErrorPtr error;
        server->start(&error);
        // The port is known only once the server has started.
        hub = "http://127.0.0.1:" + std::to_string(server->listeningPort());
        nginx = std::make_unique<NginxFileServer>(folder, home.path() + "/nginx");
        // Port 0 means nginx is not serving, and only then is the Beast server made. `plain` is
        // null otherwise, so the port has to be chosen by the same test.
        if (nginx->port() == 0) plain = std::make_unique<PlainFileServer>(folder);
        plainBase = "http://127.0.0.1:" + std::to_string(nginx->port() != 0 ? nginx->port() : plain->port());
        // The plain server's listing: the hub's own answer, from a file.
        const auto once = load(1, 1, [&](std::uint64_t) {
            return CurlLoadRequest{hub + "/webapi/media_info", "", signedHeaders("/webapi/media_info")};
        });
        listingBytes = once.bytes;
        // Only the length is the hub's; the content is filler. Both sides then send bodies of the
        // same size, and the reference has no listing to build.
        std::ofstream(folder + "/media_info.json") << std::string(listingBytes, 'x');
        // The reference's artwork: the hub's own answer, from a file.
        authenticate();
        // This request carries no signature, so it relies on the authenticate() call just before
        // it.
        const auto artwork = load(1, 1, [&](std::uint64_t) { return CurlLoadRequest{hub + kArtworkPath, "", {}}; });
        std::ofstream(folder + "/art.jpg") << std::string(artwork.bytes, 'j');
    }
    static constexpr const char* kArtworkPath = "/image?id=art&width=100&height=100";

    std::vector<std::string> signedHeaders(const std::string& uri) const {
        // One date string goes into both the token and the Date header, and one device id into
        // both the token and ServerID. Formatting the date twice could give two different seconds,
        // and the token would no longer belong to its header.
        const std::string date = *RFC1123StringFromDate(NSDate::date());
        const std::string id = server->uiDeviceId();
        return {"Authorization: " + KZAuthHelper::generateAuthTokenForURL(NSURL::URLWithString(hub + uri), date, id),
                "Date: " + date, "ServerID: " + id};
    }

    // Runs the load off the main thread while the main run loop serves the hub's library lookups.
    CurlLoadResult load(int connections, std::uint64_t count, const std::function<CurlLoadRequest(std::uint64_t)>& next) {
        CurlLoadResult result;
        std::atomic<bool> done = false;
        // The runner takes its arguments by reference, which holds because it is joined before
        // this method returns. `next` is therefore called on the runner's thread, not on the main
        // one.
        std::thread runner([&] {
            result = runCurlLoad(connections, count, next);
            // Set after `result` is written, so that the main loop stops only when the load is
            // over.
            done = true;
        });
        runMainRunLoopUntil([&] { return done.load(); }, std::chrono::minutes(10));
        runner.join();
        return result;
    }

    // Marks this host as active, as a signed request does.
    void authenticate() {
        // The answer is dropped; what counts is that the hub has seen a signed request from this
        // host. The benchmarks call this outside the measured load, so it adds nothing to their
        // times.
        load(1, 1, [&](std::uint64_t) { return CurlLoadRequest{hub + "/webapi/status", "", signedHeaders("/webapi/status")}; });
    }

    TemporaryHome home{"hub-server-bench"};
    std::string folder;
    std::shared_ptr<KZMediaLibrary> library;
    std::unique_ptr<RegisteredTestCloud> cloud;
    std::shared_ptr<KZHubServer> server;
    std::unique_ptr<NginxFileServer> nginx;
    std::unique_ptr<PlainFileServer> plain;
    std::string hub, plainBase;
    std::uint64_t listingBytes = 0;
};

// Built on the first call and shared by all the benchmarks, so the costly setup runs once per
// process, and not at all if no benchmark is run.
HubBenchWorld& hubBenchWorld() {
    // Left alive to the end (the servers' threads outlive static destruction); its home goes at exit.
    static HubBenchWorld* world = [] {
        auto* made = new HubBenchWorld;
        std::atexit([] {
            // nginx is stopped before the folder goes, since both its working folder and the files
            // it serves lie inside that home.
            hubBenchWorld().nginx.reset();
            std::filesystem::remove_all(hubBenchWorld().home.path());
        });
        return made;
    }();
    return *world;
}

void hubBenchReport(benchmark::State& state, const CurlLoadResult& result) {
    // The time comes from runCurlLoad's own clock, which is why the benchmarks are registered with
    // UseManualTime. Signing, starting the thread and waking the main loop are left out.
    state.SetIterationTime(result.seconds);
    state.counters["requests_per_s"] = result.requests / result.seconds;
    state.counters["MB_per_s"] = result.bytes / result.seconds / 1e6;
    state.counters["failures"] = static_cast<double>(result.failures);
    // The floor of 1 avoids a division by zero when no request finished. For example, 50 requests
    // in 0.1 s give 2 ms per request and 500 requests per second.
    state.counters["ms_per_request"] = result.seconds * 1000 / static_cast<double>(std::max<std::uint64_t>(1, result.requests));
    // Any argument but 1 counts as the hub, which also covers argument 2 of BM_SmallKeptAlive.
    state.SetLabel(state.range(0) != 1 ? "hub" : hubBenchWorld().nginx->port() != 0 ? "nginx" : "plain Beast server");
}

// `count` ranges of `size` bytes at random offsets, one after another on one connection.
void hubBenchRanges(benchmark::State& state, std::uint64_t count, std::uint64_t size) {
    HubBenchWorld& world = hubBenchWorld();
    const bool plain = state.range(0) == 1;
    // The fixed seed starts anew in each call, so the hub and the reference are asked for the same
    // offsets in the same order.
    std::mt19937_64 random(7);
    for (auto _ : state) {
        if (!plain) world.authenticate();
        const std::string url = plain ? world.plainBase + "/big.bin" : world.hub + "/download?id=big";
        hubBenchReport(state, world.load(1, count, [&](std::uint64_t) {
            // The remainder keeps the range inside the file. With 65,536 bytes the greatest start
            // is 209,649,663 and the last byte 209,715,198, while the file ends at byte
            // 209,715,199. Both ends of an HTTP range are inclusive, hence the minus 1.
            const std::uint64_t first = random() % (kHubBenchFileSize - size);
            return CurlLoadRequest{url, std::to_string(first) + "-" + std::to_string(first + size - 1), {}};
        }));
    }
}

void BM_DownloadWhole(benchmark::State& state) {
    HubBenchWorld& world = hubBenchWorld();
    const bool plain = state.range(0) == 1;
    for (auto _ : state) {
        if (!plain) world.authenticate();
        const std::string url = plain ? world.plainBase + "/big.bin" : world.hub + "/download?id=big";
        // Three whole downloads one after another, about 629 MB, so MB_per_s is an average over
        // all three.
        hubBenchReport(state, world.load(1, 3, [&](std::uint64_t) { return CurlLoadRequest{url, "", {}}; }));
    }
}

// 20 ranges of 10,000,000 bytes make 200 MB, while the 200 small ones below make only 13,107,200
// bytes, so there the cost of each request weighs far more.
void BM_DownloadLargeRanges(benchmark::State& state) { hubBenchRanges(state, 20, kHubBenchLargeRange); }
void BM_DownloadSmallRanges(benchmark::State& state) { hubBenchRanges(state, 200, kHubBenchSmallRange); }

// 50 small answers on one kept-alive connection: 0 the hub's /status, 1 the reference's 1 KiB file,
// 2 the hub's /download of a 1 KiB file.
void BM_SmallKeptAlive(benchmark::State& state) {
    HubBenchWorld& world = hubBenchWorld();
    for (auto _ : state) {
        // Only the download case needs the host marked as active first; /status is asked for
        // without it.
        if (state.range(0) == 2) world.authenticate();
        const std::string url = state.range(0) == 0   ? world.hub + "/status"
                                : state.range(0) == 1 ? world.plainBase + "/small.bin"
                                                      : world.hub + "/download?id=small";
        hubBenchReport(state, world.load(1, 50, [&](std::uint64_t) { return CurlLoadRequest{url, "", {}}; }));
    }
}

// The same small answers under 16 kept-alive connections, 800 in all.
void BM_SmallSixteenClients(benchmark::State& state) {
    HubBenchWorld& world = hubBenchWorld();
    for (auto _ : state) {
        const std::string url = state.range(0) == 0 ? world.hub + "/status" : world.plainBase + "/small.bin";
        // 800 requests over 16 connections make 50 per connection on average, the same number as
        // in the single-connection case.
        hubBenchReport(state, world.load(kHubBenchConnections, 800, [&](std::uint64_t) { return CurlLoadRequest{url, "", {}}; }));
    }
}

// 1,000 requests of one artwork at 100x100 on one kept-alive connection.
void BM_Artwork(benchmark::State& state) {
    HubBenchWorld& world = hubBenchWorld();
    const bool plain = state.range(0) == 1;
    for (auto _ : state) {
        if (!plain) world.authenticate();
        // The reference file has the length of the hub's JPEG answer, so both sides send the same
        // number of body bytes.
        const std::string url = plain ? world.plainBase + "/art.jpg" : world.hub + HubBenchWorld::kArtworkPath;
        hubBenchReport(state, world.load(1, 1000, [&](std::uint64_t) { return CurlLoadRequest{url, "", {}}; }));
    }
}

void BM_MediaInfo(benchmark::State& state) {
    HubBenchWorld& world = hubBenchWorld();
    const bool plain = state.range(0) == 1;
    for (auto _ : state) {
        // Signed once per iteration and shared by the first request and the 128 that follow, as
        // they all ask for the same address.
        const auto headers = world.signedHeaders("/webapi/media_info");
        if (!plain) {
            // The first answer after a change builds the listing anew.
            world.library->setLastModifiedDate(NSDate::date());
            // The rebuild is timed by itself, so that the 128 requests below measure the hub once
            // the listing has been built.
            const auto first = world.load(1, 1, [&](std::uint64_t) {
                return CurlLoadRequest{world.hub + "/webapi/media_info", "", headers};
            });
            state.counters["first_after_change_ms"] = first.seconds * 1000;
        }
        // 128 requests over 16 connections, 8 for each on average.
        hubBenchReport(state, world.load(kHubBenchConnections, 128, [&](std::uint64_t) {
            return plain ? CurlLoadRequest{world.plainBase + "/media_info.json", "", {}}
                         : CurlLoadRequest{world.hub + "/webapi/media_info", "", headers};
        }));
    }
    // The size was taken when the world was built, and it is reported for both arguments, as the
    // reference's file has the same length.
    state.counters["listing_bytes"] = static_cast<double>(world.listingBytes);
}

}  // namespace

// One iteration is enough because each one already runs a fixed batch of requests; the counters
// describe that batch.
BENCHMARK(BM_DownloadWhole)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadLargeRanges)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadSmallRanges)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallKeptAlive)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallSixteenClients)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Artwork)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MediaInfo)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
