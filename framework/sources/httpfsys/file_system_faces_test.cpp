// The framework's two file systems, reached as a file-system manager reaches them: through the
// file-system face of the object their entry function makes.
#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_group.h"
#include "framework/sources/httpfsys/http_file_system.h"
#include "framework/sources/simple_file_system.h"

namespace {

TEST(FileSystemFacesTest, EachFileSystemNamesItsProtocolsAndMakesNoDirectories)
{
    // Each row pairs an entry function with the answers its object must give. The protocol list is
    // compared as one string, so the order of the names counts too.
    const struct {
        QZRESULT (*create)(IUnknown**);
        const char* shortName;
        const char* protocols;
    } cases[] = {
        {SMPLFSYS_QZCREATEINSTANCE, "qj-local", "file|fileproxy|fd"},
        {HTTPFSYS_QZCREATEINSTANCE, "qj-http", "http|chttp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortName);
        IUnknown* pUnknown = nullptr;
        ASSERT_EQ(c.create(&pUnknown), QZR_OK);
        IQZFileSystemObject* pSystem = QZQueryAs<IQZFileSystemObject>(pUnknown, IID_IQZFileSystemObject);
        // The queried face is released separately below, so the first reference can go now. Doing
        // it before the assertion means a failed query does not leave the object behind.
        pUnknown->Release();
        ASSERT_NE(pSystem, nullptr);
        const char* pszShortName = nullptr;
        const char* pszProtocols = nullptr;
        EXPECT_EQ(pSystem->GetFileSystemInfo(pszShortName, pszProtocols), QZR_OK);
        EXPECT_STREQ(pszShortName, c.shortName);
        EXPECT_STREQ(pszProtocols, c.protocols);
        // Starts out non-null so that the null check below shows CreateDir itself cleared it. No
        // reference is added for this copy.
        IUnknown* pDir = pSystem;
        EXPECT_EQ(pSystem->CreateDir(pDir), QZR_NOTIMPL);
        EXPECT_EQ(pDir, nullptr);
        pSystem->Release();
    }
}

} // namespace
