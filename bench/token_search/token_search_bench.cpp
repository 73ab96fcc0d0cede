// 5,000 contacts (address, first and last name, display name), searched for what one keystroke leaves
// in the field: a one-letter text that many match and a three-letter text that few match. The
// reference scans the same four fields for the text as a case-insensitive substring. The field's search
// should take at most twice the reference's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "app/UI/View/WQTokenFieldView.h"

namespace {

constexpr int kContacts = 5000;

const std::vector<WQTokenFieldCandidate>& contacts() {
    static const std::vector<WQTokenFieldCandidate> made = [] {
        const char* firsts[] = {"Ann", "Bob", "Carla", "Dmitri", "Elena", "Farid", "Grace", "Hiro", "Ines", "Jonas"};
        const char* lasts[] = {"Lee", "Stone", "Okafor", "Novak", "Garcia", "Haddad", "Hopper", "Tanaka", "Silva", "Berg"};
        std::vector<WQTokenFieldCandidate> list;
        for (int i = 0; i < kContacts; ++i) {
            const std::string first = firsts[i % 10] + std::to_string(i / 100);
            const std::string last = lasts[(i / 10) % 10];
            std::string email = first + "." + last + std::to_string(i) + "@example.org";
            std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
            list.push_back({email, first, last, first + " " + last, static_cast<double>(i), std::make_shared<NSObject>()});
        }
        return list;
    }();
    return made;
}

std::string lowered(const std::string& text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

void BM_TokenFieldSearch(benchmark::State& state, const char* text) {
    const auto& candidates = contacts();
    for (auto _ : state) {
        auto found = WQTokenFieldView::searchCandidates(candidates, text, {}, false, [] { return false; });
        benchmark::DoNotOptimize(found.data());
    }
}

void BM_PlainSubstringScan(benchmark::State& state, const char* text) {
    const auto& candidates = contacts();
    const std::string query = lowered(text);
    for (auto _ : state) {
        std::vector<const WQTokenFieldCandidate*> found;
        for (const auto& candidate : candidates) {
            for (const auto* field : {&candidate.email, &candidate.firstName, &candidate.lastName, &candidate.displayName}) {
                if (*field && lowered(**field).find(query) != std::string::npos) {
                    found.push_back(&candidate);
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found.data());
    }
}

BENCHMARK_CAPTURE(BM_TokenFieldSearch, one_letter, "g");
BENCHMARK_CAPTURE(BM_PlainSubstringScan, one_letter, "g");
BENCHMARK_CAPTURE(BM_TokenFieldSearch, three_letters, "hop");
BENCHMARK_CAPTURE(BM_PlainSubstringScan, three_letters, "hop");

}  // namespace
