/*
 * Checks the version parser against a table of texts, and the two queue functions by the exact
 * text they leave in the queue. Drain empties the queue as it reads, so a later check can start
 * from an empty one.
 */
#include "framework/runtime/server_text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Drain(CBigByteGrowingQueue& queue)
{
    std::string text(queue.GetQueuedBytes(), '\0');
    queue.DeQueue(text.data(), static_cast<uint32_t>(text.size()));
    return text;
}

TEST(ServerTextHelpersTest, VersionFromTheFirstFieldOfFourParts)
{
    struct Case {
        const char* text;
        uint32_t expected;
    };
    // The field Server/1.0 has only two parts, so the search goes on to 10.0.0.1. In "1. 2 .3.4"
    // the blanks leave no field with four parts.
    const Case cases[] = {
        {"Server 9.1.2.3 (Linux)", 0x90102003u},
        {"9.1.2.3", 0x90102003u},
        {"Server/1.0 10.0.0.1 8.0.0.0", 0xA0000001u},
        {"Server 1. 2 .3.4", 0},
        {"Server 1.2.3", 0},
        {"Server 1.2.3.4.5", 0},
        {"Server 1..3.4", 0x10000000u},  // parsing stops at the empty part
        {"Server  9.1.2.3", 0},          // an empty field ends the search
        {"", 0},
    };
    for (const Case& c : cases) {
        // Starting from 77 shows that the result is written even when no version is found.
        uint32_t ulVersion = 77;
        EXPECT_EQ(GetVersionFromString(c.text, ulVersion), QZR_OK) << c.text;
        EXPECT_EQ(ulVersion, c.expected) << c.text;
    }
    uint32_t ulVersion = 77;
    EXPECT_EQ(GetVersionFromString(nullptr, ulVersion), QZR_OK);
    EXPECT_EQ(ulVersion, 0u);
}

TEST(ServerTextHelpersTest, FileSizeDigitsAreGroupedByThree)
{
    struct Case {
        uint32_t size;
        const char* digits;
    };
    const Case cases[] = {{1234567, "1,234,567"}, {1000, "1,000"}, {999, "999"}, {1000001, "1,000,001"},
                          {4294967295u, "4,294,967,295"}};
    for (const Case& c : cases) {
        CBigByteGrowingQueue queue(16);
        QueueFileSize(&queue, c.size);
        EXPECT_EQ(Drain(queue), std::string("<strong>File Size:</strong> ") + c.digits + " Bytes<br>\n") << c.size;
    }
    CBigByteGrowingQueue queue(16);
    QueueFileSize(&queue, 0);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(ServerTextHelpersTest, ModificationTimeAsAnRfc1123Date)
{
    CBigByteGrowingQueue queue(16);
    QueueModificationTime(&queue, 784111777);
    // 784111777 is 9075 days of 86400 seconds plus 31777 seconds, and 31777 seconds are 08:49:37.
    EXPECT_EQ(Drain(queue), "<strong>Last Modified:</strong> Sun, 06 Nov 1994 08:49:37 GMT<br>\n");
    // The queue was just drained, so its staying empty shows that 0 appends nothing.
    QueueModificationTime(&queue, 0);
    EXPECT_TRUE(queue.IsEmpty());
}

}  // namespace
