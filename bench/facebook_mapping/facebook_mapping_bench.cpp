// The like pages of 1,000 friends (4,000 rows) and 1,000 shared-link rows, in the peer's JSON form: the
// manager parses each answer, remaps its rows into records, keeps the video likes and links, and merges
// them into the live sets. The reference parses the same texts with nlohmann::json. The manager's run
// should take at most twice the reference's.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"

namespace {

constexpr int kFriends = 1000;
constexpr int kRowsPerPage = 4;
constexpr int kLinks = 1000;

std::string likeRow(int user, int row) {
    const std::string id = std::to_string(user * 10 + row);
    return R"({"id": ")" + id + R"(", "from": {"id": ")" + std::to_string(100000 + user) + R"(", "name": "Friend )" +
           std::to_string(user) + R"("}, "publish_time": "2013-03-0)" + std::to_string(1 + row) +
           R"(T10:00:00+0000", "application": {"id": "42", "name": "Videos"}, "likes": {"count": )" + std::to_string(row) +
           R"(}, "data": {"object": {"id": "7)" + id + R"(", "title": "Clip )" + id + R"(", "type": ")" +
           (row == 3 ? "music.song" : "video.movie") + R"(", "url": "https://video.example/watch/)" + id + R"("}}})";
}

struct Texts {
    Texts() {
        for (int user = 0; user < kFriends; ++user) {
            std::string page = R"({"data": [)";
            for (int row = 0; row < kRowsPerPage; ++row) page += (row ? "," : "") + likeRow(user, row);
            pages.push_back(page + R"(], "paging": {"next": "https://graph.example/next"}})");
        }
        links = "[";
        for (int i = 0; i < kLinks; ++i) {
            const std::string id = std::to_string(i);
            links += (i ? "," : "") + std::string(R"({"post_id": "1_)") + id + R"(", "source_id": ")" + std::to_string(100000 + i % kFriends) +
                     R"(", "created_time": 1362130000, "likes": {"count": 2}, "attachment": {"href": "https://www.facebook.com/video/)" + id +
                     R"(", "name": "Link )" + id + R"(", "description": "About )" + id +
                     R"(", "media": [{"type": "video", "src": "https://img.example/)" + id +
                     R"(.jpg", "video": {"source_url": "https://video.example/)" + id + R"(.mp4", "source_type": "html"}}]}})";
        }
        links += "]";
        std::string friendRows = "[";
        for (int user = 0; user < kFriends; ++user)
            friendRows += (user ? "," : "") + std::string(R"({"uid": ")") + std::to_string(100000 + user) + R"(", "name": "F"})";
        friends = NSJSONSerialization::JSONObjectWithString(friendRows + "]");
    }
    std::vector<std::string> pages;
    std::string links;
    Value friends;
};

const Texts& texts() {
    static const Texts shared;
    return shared;
}

void BM_ManagerRemapAndMerge(benchmark::State& state) {
    DispatchQueue::markMainThread();
    const Texts& t = texts();
    for (auto _ : state) {
        // The friends the merge looks up are loaded beforehand, untimed.
        state.PauseTiming();
        auto manager = std::make_shared<KZFacebookManager>();
        const auto generation = manager->generation();
        manager->handleFriendListResponse(t.friends, generation);
        manager->updateMiscLiveData();
        state.ResumeTiming();
        for (const auto& page : t.pages)
            manager->handleFriendsLikeActionsResponse(NSJSONSerialization::JSONObjectWithString(page), generation);
        manager->handleFriendsSharedLinksResponse(NSJSONSerialization::JSONObjectWithString(t.links), generation);
        manager->updateLikedVideosLiveData();
        manager->updateSharedVideoLinksLiveData();
        benchmark::DoNotOptimize(manager->friendsWithVideos().count());
        // Letting the manager and its live sets go is no part of the mapping: untimed, as its set-up.
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kFriends * kRowsPerPage + kLinks));
}
BENCHMARK(BM_ManagerRemapAndMerge)->Unit(benchmark::kMillisecond);

void BM_ReferenceJSONParse(benchmark::State& state) {
    const Texts& t = texts();
    for (auto _ : state) {
        std::size_t rows = 0;
        for (const auto& page : t.pages) rows += nlohmann::json::parse(page)["data"].size();
        rows += nlohmann::json::parse(t.links).size();
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * (kFriends * kRowsPerPage + kLinks));
}
BENCHMARK(BM_ReferenceJSONParse)->Unit(benchmark::kMillisecond);

}  // namespace
