#include "app/ApplicationSupport/KZHeapArenas.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The heap's arenas, as its own report lists them.
int heapArenas() {
    char* report = nullptr;
    std::size_t length = 0;
    FILE* stream = open_memstream(&report, &length);
    malloc_info(0, stream);
    std::fclose(stream);
    int arenas = 0;
    for (std::string_view rest(report, length); rest.find("<heap nr=") != std::string_view::npos; ++arenas)
        rest.remove_prefix(rest.find("<heap nr=") + 1);
    std::free(report);
    return arenas;
}

// In a fresh process: the bound set first, then sixteen threads that each hold a block at the same time; exits
// with the arenas the heap has then.
[[noreturn]] void exitWithArenasOfSixteenThreadsAllocatingAtOnce() {
    KZBoundHeapArenas();
    constexpr int kThreads = 16;
    std::latch allocated(kThreads);
    std::latch counted(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            void* block = std::malloc(4096);
            allocated.count_down();
            counted.wait();
            std::free(block);
        });
    }
    allocated.wait();
    const int arenas = heapArenas();
    counted.count_down();
    for (auto& thread : threads) thread.join();
    std::fprintf(stderr, "%d arenas\n", arenas);
    std::exit(arenas);
}

TEST(KZHeapArenas, ThreadsAllocatingAtOnceShareTheBoundedArenas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator has no arenas";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithArenasOfSixteenThreadsAllocatingAtOnce(),
                [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) >= 1 && WEXITSTATUS(status) <= kKZHeapArenas; },
                "arenas");
#endif
}

}  // namespace
