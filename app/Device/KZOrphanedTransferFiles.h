#pragma once

// A download makes its file (and an upload its transcoded copy) before the record that names it is
// stored: a launch killed in between leaves a file that nothing names, and the transfer, restored from
// its older record, would make a second one beside it. At launch such files are removed.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// The file names a stored value mentions: its strings and URLs, inside arrays, dictionaries and
// archived data too.
std::set<std::string> KZFileNamesMentionedIn(const Value& value);

// Removes the regular files directly in the folders that were last written before the moment and whose
// names are not among those given; returns their paths.
std::vector<std::string> KZRemoveUnnamedFiles(const std::vector<std::string>& folders, const std::set<std::string>& named,
                                              std::filesystem::file_time_type writtenBefore);

// The launch's sweep: the files of the downloads folders and of the transfers' cache folders that no
// stored setting (the transfers' records among them) and no library item names, written before now.
// Main queue, before any transfer starts.
void KZRemoveOrphanedTransferFiles();
