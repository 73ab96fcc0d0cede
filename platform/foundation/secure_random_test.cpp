#include "platform/foundation/secure_random.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <set>
#include <string>

#include "platform/foundation/ns_uuid.h"

namespace {

// From here on this process's getrandom calls fail with ENOSYS, as on a kernel without them.
void refuseGetrandom() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) _exit(3);
}

}  // namespace

// UUIDs carry secrets (the hub's access GUID, upload ids, session ids): they come from the kernel's
// generator, and where it gives nothing the program stops rather than make guessable ones.
TEST(SecureRandomDeathTest, UUIDsNeedTheSystemsGenerator) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            refuseGetrandom();
            NSUUID uuid;
            std::printf("%s\n", uuid.UUIDString().c_str());
        },
        "random generator failed");
    EXPECT_DEATH(
        {
            refuseGetrandom();
            secureRandomHex(16);
        },
        "random generator failed");
}

TEST(SecureRandom, HexTextsAreFreshAndWhole) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string text = secureRandomHex(16);
        EXPECT_EQ(text.size(), 32u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(SecureRandom, ConstantTimeEqualsComparesWholeTexts) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {{"", "", true}, {"token", "token", true}, {"token", "tokem", false}, {"token", "toke", false},
                 {"toke", "token", false}, {"Token", "token", false}, {"", "x", false}};
    for (const auto& c : cases) EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_FALSE(constantTimeEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}
