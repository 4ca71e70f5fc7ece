#include "testing/TempFolder.h"

#include <stdlib.h>
#include <sys/stat.h>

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
