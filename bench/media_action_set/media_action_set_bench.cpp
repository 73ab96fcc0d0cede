// refreshEntities and canTransferToDevices on a set of 1,000 phone items, each the source of 50
// transfers, over three home devices. The reference calls the same rules entity by entity in a plain
// loop. The set's run should take at most 1.5 times the reference's.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "tests/support/action_test_world.h"

namespace {

constexpr int kBenchItems = 1000;
constexpr int kBenchTransfersPerItem = 50;

struct BenchSelection {
    BenchSelection() {
        const std::vector<KZDevicePtr> targets{world.desktop, world.server, world.drive};
        for (int i = 0; i < kBenchItems; ++i) {
            auto item = world.item(world.phone, "bench item " + std::to_string(i), {{KZMediaItemPropertyLocalFileLocation, 1}});
            entities.push_back(item);
            for (int t = 0; t < kBenchTransfersPerItem; ++t) {
                // Only odd items have transfers to the desktop.
                const auto& destination = i % 2 ? targets[t % 3] : targets[1 + t % 2];
                world.transfers.manager->enqueueTransfer(std::make_shared<KZDeviceMediaTransfer>(
                    KZDeviceMediaTransferTypeUpload, item, world.phone, destination));
            }
        }
        set = KZMediaEntityActionSet::actionSetWithEntities(entities);
        devices = {world.desktop, world.server, world.drive};
    }

    action_test::ActionTestWorld world{"media-action-set-bench"};
    KZMediaEntityActionSet::Entities entities;
    std::shared_ptr<KZMediaEntityActionSet> set;
    std::vector<KZDevicePtr> devices;
};

BenchSelection& selection() {
    static BenchSelection shared;
    return shared;
}

void BM_SetRefreshAndTransferAvailability(benchmark::State& state) {
    auto& s = selection();
    for (auto _ : state) {
        s.set->refreshEntities();
        benchmark::DoNotOptimize(s.set->canTransferToDevices(s.devices));
    }
    state.SetItemsProcessed(state.iterations() * kBenchItems);
}
BENCHMARK(BM_SetRefreshAndTransferAvailability)->Unit(benchmark::kMillisecond);

void BM_RulesInAPlainLoop(benchmark::State& state) {
    using Rules = KZMediaActionUtils;
    auto& s = selection();
    const int target = s.set->reuploadVideoQualityTarget();
    for (auto _ : state) {
        int answers = 0;
        for (const auto& entity : s.entities) {
            answers += Rules::canUnshareMediaEntity(entity);
            answers += Rules::canUploadMediaEntity(entity);
            answers += Rules::canReUploadMediaEntity(entity, target);
            answers += Rules::canDownloadMediaEntity(entity);
            answers += Rules::canMarkMediaEntityAsWatched(entity);
            answers += Rules::canAddMediaEntityToCollection(entity);
            answers += Rules::canBookmarkMediaEntity(entity);
            answers += Rules::canCopyMediaEntityToMyCloud(entity);
            answers += Rules::canShareMediaEntity(entity);
            answers += Rules::canBlockSenderForMediaEntity(entity);
        }
        for (const auto& device : s.devices)
            for (const auto& entity : s.entities) answers += Rules::canTransferMediaEntity(entity, device);
        benchmark::DoNotOptimize(answers);
    }
    state.SetItemsProcessed(state.iterations() * kBenchItems);
}
BENCHMARK(BM_RulesInAPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
