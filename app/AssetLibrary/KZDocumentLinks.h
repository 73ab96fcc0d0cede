#pragma once

// The symbolic links a person put in the Documents folder: the importer reads each one as the file it
// leads to, so that file belongs to the library through the link, wherever it lies.

#include <filesystem>
#include <vector>

// The links directly in the Documents folder that lead to the file (compared after resolving both).
std::vector<std::filesystem::path> KZDocumentLinksToFile(const std::filesystem::path& file);
// The folders, other than the Documents folder itself, that hold the files the links directly in the
// Documents folder lead to (after resolving), each once, in the order the links are met.
std::vector<std::filesystem::path> KZDocumentLinkTargetFolders();
