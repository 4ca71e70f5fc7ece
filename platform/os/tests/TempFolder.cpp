/*
 * Makes a uniquely named folder with mkdtemp and deletes it recursively on destruction; the path
 * stays empty if creation fails.
 */
#include "platform/os/tests/TempFolder.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/os/FileUtils.h"

TTempFolder::TTempFolder() {
    std::string pattern = GetTempPath() + "kelbor-os-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) FPath = pattern;
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
}
