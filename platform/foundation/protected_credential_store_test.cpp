/*
 * Runs the credential store against real files in a temporary home. The first test follows secrets
 * through setting, overwriting, reading and removal, and looks at the modes and the number of
 * files on disk. The second disturbs the files between calls, with wider modes, unreadable content
 * and a link, and checks what is repaired and what is refused. Each test makes its own home first,
 * because the store's path is derived from it.
 */
#include "platform/foundation/protected_credential_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/file_io.h"
#include "tests/support/temporary_home.h"

namespace {

// lstat reports a link's own mode, not that of its target, and the mask drops the file type bits
// so that the result compares with plain octal modes.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

NSData bytes(const std::string& text) { return NSData(text.begin(), text.end()); }

TEST(ProtectedCredentialStore, KeepsSecretsPerServiceAndAccountInAPrivateFile) {
    TemporaryHome home("credential_store_keeps");
    const std::string path = ProtectedCredentialStore::storeFilePath();
    // The location is spelled out because a changed path would leave secrets stored earlier out of
    // reach.
    EXPECT_EQ(path, home.path() + "/Library/Credentials/credentials.plist");
    EXPECT_FALSE(ProtectedCredentialStore::dataForServiceAndAccount("cloud", "user"));
    EXPECT_FALSE(std::filesystem::exists(path)) << "reading makes no file";

    ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(bytes("one"), "cloud", "user"));
    ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(bytes("two"), "cloud", "other"));
    ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(bytes("three"), "facebook", "user"));
    // The second value for cloud/user replaces "one", so four calls leave three secrets.
    ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(bytes("four"), "cloud", "user"));
    EXPECT_EQ(ProtectedCredentialStore::dataForServiceAndAccount("cloud", "user"), bytes("four"));
    EXPECT_EQ(ProtectedCredentialStore::dataForServiceAndAccount("cloud", "other"), bytes("two"));
    EXPECT_EQ(ProtectedCredentialStore::dataForServiceAndAccount("facebook", "user"), bytes("three"));

    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(home.path() + "/Library/Credentials"), 0700u);
    // Atomic replacement leaves no temporary file behind.
    std::size_t files = 0;
    // The iterator skips just "." and "..", so a leftover temporary file with a hidden name would
    // be counted too.
    for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/Library/Credentials")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);

    ASSERT_TRUE(ProtectedCredentialStore::removeDataForServiceAndAccount("cloud", "user"));
    EXPECT_TRUE(ProtectedCredentialStore::removeDataForServiceAndAccount("cloud", "user")) << "absent is no error";
    EXPECT_FALSE(ProtectedCredentialStore::dataForServiceAndAccount("cloud", "user"));
    // Removing one account must leave the others of the same service alone.
    EXPECT_EQ(ProtectedCredentialStore::dataForServiceAndAccount("cloud", "other"), bytes("two"));
}

TEST(ProtectedCredentialStore, NarrowsWideModesAndRefusesWhatItCannotTrust) {
    TemporaryHome home("credential_store_modes");
    const std::string folder = home.path() + "/Library/Credentials";
    const std::string path = ProtectedCredentialStore::storeFilePath();
    ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(bytes("s"), "cloud", "user"));

    // Modes widened by hand are narrowed again on the next use.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // A read narrows the file but does not touch the folder; that is why the folder's mode is
    // checked only after the write below.
    EXPECT_EQ(ProtectedCredentialStore::dataForServiceAndAccount("cloud", "user"), bytes("s"));
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_TRUE(ProtectedCredentialStore::setDataForServiceAndAccount(bytes("t"), "cloud", "user"));
    EXPECT_EQ(modeOf(folder), 0700u);

    // A store that cannot be read is never overwritten: the secrets in it would be lost.
    ASSERT_TRUE(writeFileContentsAtomicallyWithMode(path, bytes("not a property list"), 0600));
    NSErrorPtr error;
    EXPECT_FALSE(ProtectedCredentialStore::setDataForServiceAndAccount(bytes("u"), "cloud", "user", &error));
    EXPECT_TRUE(error);
    // Compares the bytes on disk, as the returned false alone would not show that the file was
    // left as it was.
    EXPECT_EQ(readFileContents(path), bytes("not a property list"));

    // A link in place of the file is not followed.
    std::filesystem::remove(path);
    const std::string elsewhere = home.path() + "/elsewhere.plist";
    // The target is empty on purpose: an empty file counts as an empty store, so following the
    // link would give no error at all. The error expected below therefore comes from the link
    // itself.
    std::ofstream(elsewhere) << "";
    std::filesystem::create_symlink(elsewhere, path);
    // Cleared because the error of the failed write above would satisfy the next check by itself.
    error.reset();
    EXPECT_FALSE(ProtectedCredentialStore::dataForServiceAndAccount("cloud", "user", &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(ProtectedCredentialStore::setDataForServiceAndAccount(bytes("v"), "cloud", "user"));
    // Still zero bytes, so the refused write did not reach the target through the link.
    EXPECT_EQ(std::filesystem::file_size(elsewhere), 0u);
}

}  // namespace
