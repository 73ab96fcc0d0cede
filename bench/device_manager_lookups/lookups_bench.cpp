// deviceForIdentifier and devicesWithType on a registry of 15 devices. The reference runs them on one
// thread with no reports; the contended run has four looking-up threads while a fifth reports devices
// (each report rebuilds the cache). Each contended thread's rate should be at least half the reference's.

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/Device/KZDeviceManager.h"

namespace {

class BenchDiscoveryService : public KZDeviceDiscoveryService {
public:
    void startDeviceDiscovery() override {}
    void stopDeviceDiscovery() override {}
    std::vector<KZDevicePtr> devices() const override { return devices_; }
    Value valueForProperty(const std::string&) const override { return Value(); }
    void setValue(const Value&, const std::string&) override {}
    void report() { reportDiscoveredDevice(devices_.front()); }

    std::vector<KZDevicePtr> devices_;
};

struct BenchRegistry {
    BenchRegistry() {
        const unsigned types[] = {KZDeviceType_Local, KZDeviceType_Cloud, KZDeviceType_Facebook, KZDeviceType_Web,
                                  KZDeviceType_Twitter};
        for (int i = 0; i < 15; ++i) {
            const unsigned type = i < 5 ? types[i] : (i % 2 ? KZDeviceType_Mobile : KZDeviceType_PC);
            service->devices_.push_back(std::make_shared<KZDevice>("bench-device-" + std::to_string(i), type));
        }
        manager = KZDeviceManager::managerWithServices({{128, service}});
        service->report();
    }
    std::shared_ptr<BenchDiscoveryService> service = std::make_shared<BenchDiscoveryService>();
    std::shared_ptr<KZDeviceManager> manager;
};

BenchRegistry& registry() {
    static BenchRegistry shared;
    return shared;
}

void lookUp(KZDeviceManager& manager, int i) {
    benchmark::DoNotOptimize(manager.deviceForIdentifier("bench-device-" + std::to_string(i % 15)));
    benchmark::DoNotOptimize(manager.devicesWithType(KZDeviceType_Mobile | KZDeviceType_PC));
}

void BM_LookupsOneThreadNoReports(benchmark::State& state) {
    auto& manager = *registry().manager;
    int i = 0;
    for (auto _ : state) lookUp(manager, i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupsOneThreadNoReports);

std::atomic<long> reports{0};

void BM_LookupsFourThreadsWhileReporting(benchmark::State& state) {
    auto& shared = registry();
    std::atomic<bool> stop{false};
    std::thread reporter;
    if (state.thread_index() == 0) {
        reporter = std::thread([&] {
            while (!stop) {
                shared.service->report();
                ++reports;
            }
        });
    }
    int i = 0;
    for (auto _ : state) lookUp(*shared.manager, i++);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        stop = true;
        reporter.join();
        state.counters["reports"] = static_cast<double>(reports.exchange(0));
    }
}
BENCHMARK(BM_LookupsFourThreadsWhileReporting)->Threads(4)->UseRealTime();

}  // namespace
