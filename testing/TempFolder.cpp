/*
 * Makes a uniquely named folder for a test and can point TMPDIR at it for a while. The path is
 * stored only once mkdtemp has succeeded, so an empty path means no folder was made and the
 * destructor removes nothing.
 */
#include "testing/TempFolder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

TTempFolder::TTempFolder(const std::string& parent) {
    std::error_code ignored;
    std::string base = parent.empty() ? std::filesystem::temp_directory_path(ignored).string() : parent;
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/kelbor-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    FPath = pattern;
    // Readable by helper programs a test starts (a print scheduler, a second process).
    chmod(FPath.c_str(), 0755);
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
}

TTempDir::TTempDir() {
    if (const char* old = getenv("TMPDIR")) {
        FHadOld = true;
        FOld = old;
    }
    setenv("TMPDIR", Path().c_str(), 1);
}

// This body runs before the base destructor, so TMPDIR is already back to its earlier state when
// the folder is removed.
TTempDir::~TTempDir() {
    if (FHadOld)
        setenv("TMPDIR", FOld.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::vector<std::string> TTempDir::Names() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Path(), ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
