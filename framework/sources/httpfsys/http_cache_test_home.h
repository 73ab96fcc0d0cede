// A temporary home folder for the disk cache tests, and the descriptor files they look for.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/ns_path_utilities.h"

namespace http_cache_test {

namespace fs = std::filesystem;

// A temporary home folder for the life of the object, with an empty Library/Caches.
class TemporaryCacheHome {
public:
    TemporaryCacheHome() : m_previous(NSHomeDirectory())
    {
        char pattern[] = "/tmp/http_cache_home_XXXXXX";
        home = mkdtemp(pattern);
        NSSetHomeDirectory(home.string());
        fs::create_directories(caches());
    }
    ~TemporaryCacheHome()
    {
        NSSetHomeDirectory(m_previous);
        std::error_code error;
        fs::remove_all(home, error);
    }
    TemporaryCacheHome(const TemporaryCacheHome&) = delete;
    TemporaryCacheHome& operator=(const TemporaryCacheHome&) = delete;

    fs::path caches() const { return home / "Library" / "Caches"; }
    // Makes the three store subfolders of a cache folder.
    static void MakeStoreFolders(const fs::path& folder)
    {
        for (const char* pszStore : {"c_header", "c_data", "c_usage"})
            fs::create_directories(folder / pszStore);
    }

    fs::path home;

private:
    std::string m_previous;
};

inline std::vector<std::string> FileLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A descriptor file: the mark, an asctime-form time of 24 characters, "Partitioning=0".
inline bool IsDescriptor(const fs::path& path)
{
    const std::vector<std::string> lines = FileLines(path);
    return lines.size() == 3 && lines[0] == "TESSOLANFSDB" && lines[1].size() == 24 && lines[1][3] == ' ' &&
           lines[2] == "Partitioning=0";
}

}  // namespace http_cache_test
