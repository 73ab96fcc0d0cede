#include "app/MediaPlayer/KZFMBandConverter.h"

#include <pthread.h>

#include <cstddef>

// The bands of one run, converted by whichever thread takes them first. A helper that starts late finds
// none left and touches nothing but this state.
struct KZFMConversionBands {
    KZFMConversionBands(int count, const std::function<bool(int)>* convert)
        : convert(convert), count(count), states(static_cast<std::size_t>(count)) {}
    // Converts the next band nobody took; false when none is left.
    bool takeOne() {
        const int band = next.fetch_add(1);
        if (band >= count) return false;
        states[static_cast<std::size_t>(band)].store((*convert)(band) ? kConverted : kRefused,
                                                      std::memory_order_release);
        finished.fetch_add(1, std::memory_order_release);
        finished.notify_one();
        return true;
    }
    static constexpr int kPending = 0;
    static constexpr int kConverted = 1;
    static constexpr int kRefused = 2;
    const std::function<bool(int)>* convert;
    const int count;
    std::atomic<int> next{0};
    // How many bands are done, to wait on.
    std::atomic<int> finished{0};
    std::vector<std::atomic<int>> states;
};

KZFMBandConverter::KZFMBandConverter(int helpers) {
    helpers_.reserve(static_cast<std::size_t>(helpers));
    for (int i = 0; i < helpers; ++i) helpers_.emplace_back([this] { help(); });
}

KZFMBandConverter::~KZFMBandConverter() {
    stopping_.store(true);
    generation_.fetch_add(1);
    generation_.notify_all();
    for (auto& helper : helpers_) helper.join();
}

void KZFMBandConverter::help() {
    pthread_setname_np(pthread_self(), "band-converter");
    unsigned seen = 0;
    for (;;) {
        generation_.wait(seen);
        seen = generation_.load();
        if (stopping_.load()) return;
        std::shared_ptr<KZFMConversionBands> bands;
        {
            std::lock_guard lock(currentMutex_);
            bands = current_;
        }
        if (!bands) continue;
        while (bands->takeOne()) {
        }
    }
}

bool KZFMBandConverter::run(int count, const std::function<bool(int)>& convert,
                            const std::function<void(int)>& upload) {
    auto bands = std::make_shared<KZFMConversionBands>(count, &convert);
    if (count > 1 && !helpers_.empty()) {
        {
            std::lock_guard lock(currentMutex_);
            current_ = bands;
        }
        generation_.fetch_add(1);
        generation_.notify_all();
    }
    std::vector<bool> handled(static_cast<std::size_t>(count));
    int firstUnhandled = 0;
    bool converted = true;
    for (int left = count; left > 0;) {
        const int finished = bands->finished.load(std::memory_order_acquire);
        for (int band = firstUnhandled; band < count; ++band) {
            const auto index = static_cast<std::size_t>(band);
            if (handled[index]) continue;
            const int state = bands->states[index].load(std::memory_order_acquire);
            if (state == KZFMConversionBands::kPending) continue;
            handled[index] = true;
            --left;
            converted = converted && state == KZFMConversionBands::kConverted;
            if (converted) upload(band);
        }
        while (firstUnhandled < count && handled[static_cast<std::size_t>(firstUnhandled)]) ++firstUnhandled;
        if (left > 0 && !bands->takeOne()) bands->finished.wait(finished, std::memory_order_acquire);
    }
    return converted;
}
