#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct KZFMConversionBands;

// Converts the bands of a picture on the calling thread and on helper threads of its own, and hands each
// band to the calling thread once it is converted, in the order they are done, for the calling thread to
// upload. The helpers wait on a futex word and are woken with one call that never blocks: on a busy machine
// a woken thread may wait milliseconds for a processor, and the caller neither waits for it to start nor
// blocks on its wake-up (a condition variable's signal may wait for earlier waiters to leave it).
class KZFMBandConverter {
public:
    explicit KZFMBandConverter(int helpers);
    ~KZFMBandConverter();
    KZFMBandConverter(const KZFMBandConverter&) = delete;
    KZFMBandConverter& operator=(const KZFMBandConverter&) = delete;

    // Converts bands 0 to count - 1 and calls upload on this thread for each band once it is converted;
    // answers whether all were converted. After a band convert refuses, no further band is uploaded. This
    // thread converts bands while none is ready to upload, and returns only once every band taken is done,
    // so convert and upload may refer to the caller's state. One call at a time.
    bool run(int count, const std::function<bool(int)>& convert, const std::function<void(int)>& upload);

private:
    void help();

    std::vector<std::thread> helpers_;
    // Bumped for each run and at the end; the helpers wait for it to change.
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> stopping_{false};
    std::mutex currentMutex_;
    // The bands of the run in progress, or of the last one: a helper that wakes late finds none left.
    std::shared_ptr<KZFMConversionBands> current_;
};
