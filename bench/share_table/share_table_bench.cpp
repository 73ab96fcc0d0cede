// A batch table of 500 batches of two pending entries each, and 1,000 remembered device/persistent-id
// pairs in the pending Facebook shares, under a temporary home: the share manager records one result
// (an entry of the middle batch turns finished or failed; the batch stays open) and persists the table,
// as each share answer does. The reference serialises the same table once as a binary property list. The
// manager's result should take at most twice the reference's.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/FacebookManager/KZItemDataPersistentStore.h"
#include "app/FacebookManager/KZShareManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

constexpr int kBatches = 500;
constexpr int kPairs = 1000;

std::string entryIdentifier(int batch, int entry) { return "item-" + std::to_string(batch) + "-" + std::to_string(entry) + "__2"; }

ValueDictionary table() {
    ValueDictionary made;
    for (int batch = 0; batch < kBatches; ++batch) {
        ValueDictionary entries;
        for (int entry = 0; entry < 2; ++entry) {
            entries[entryIdentifier(batch, entry)] =
                Value(ValueDictionary{{KZShareManagerSharingItemShareStateKey, KZShareManagerSharingItemShareStatePending},
                                      {KZShareManagerSharingItemIdentifierKey, std::to_string(batch * 2 + entry)},
                                      {KZShareManagerSharingItemDeviceIdKey, "KZLocalDeviceIdentifier"},
                                      {KZShareManagerSharingItemDestinationKey, Value(2)},
                                      {KZShareManagerSharingItemTitleKey, "Clip " + std::to_string(batch * 2 + entry)}});
        }
        made["batch-" + std::to_string(batch)] = Value(ValueDictionary{{KZShareManagerShareStatusDictKey, Value(entries)}});
    }
    return made;
}

void BM_ShareManagerRecordsOneResult(benchmark::State& state) {
    DispatchQueue::markMainThread();
    TemporaryHome home("share-table-bench");
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(NSPropertyListSerialization::dataWithPropertyList(Value(table()), NSPropertyListSerialization::Format::Binary)),
                        KZShareManagerSharesInProgressStorageKey);
    auto manager = std::make_shared<KZShareManager>();
    for (int i = 0; i < kPairs; ++i) {
        auto item = std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyPersistentID, Value(static_cast<long long>(i))},
                                                                  {KZMediaItemPropertyDeviceID, "KZLocalDeviceIdentifier"}});
        manager->pendingFacebookShares()->addData(Value(ValueDictionary{{"message", "look"}}), item);
    }
    const std::string middle = "batch-" + std::to_string(kBatches / 2);
    bool finished = false;
    for (auto _ : state) {
        // Every result changes the entry (finished, then failed, and so on), so every one is written.
        finished = !finished;
        manager->setResultState(finished ? KZShareManagerSharingItemShareStateFinished : KZShareManagerSharingItemShareStateFailed,
                                nullptr, 2, nullptr, std::nullopt, middle, entryIdentifier(kBatches / 2, 0));
        // Waits for the share queue to have recorded and persisted it.
        manager->serialShareDispatchQueue()->sync([] {});
    }
}

void BM_BinaryPropertyListOfTheTable(benchmark::State& state) {
    const Value shares(table());
    for (auto _ : state) {
        NSErrorPtr failure;
        auto data = NSPropertyListSerialization::dataWithPropertyList(shares, NSPropertyListSerialization::Format::Binary, &failure);
        benchmark::DoNotOptimize(data.data());
    }
}

BENCHMARK(BM_ShareManagerRecordsOneResult)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryPropertyListOfTheTable)->Unit(benchmark::kMicrosecond);

}  // namespace
