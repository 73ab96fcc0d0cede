// The main of every test executable. The tests run servers and loopback peers in their own process, and a
// client that leaves mid-answer must end only that connection: the signal is ignored before any thread
// starts, as the program does.

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
