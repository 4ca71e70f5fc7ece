/*
 * Answers questions about files and folders through POSIX calls, in the style of the Windows file
 * functions: a bool or a plain value comes back and errno is turned into the last error. File and
 * folder names given by callers go through NormalizePath before the system sees them, and results
 * of stat become attributes, sizes and local times in small helpers shared by the single-file
 * queries and ListFolder. The folder getters read the environment on each call and create nothing.
 * No state is kept here between calls.
 */
#include "platform/os/FileUtils.h"

#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/os/Collation.h"
#include "platform/os/Files.h"
#include "platform/os/OSError.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochDays = 25569.0;  // 1 Jan 1970 as a TDateTime

// Adds the zone's offset from UTC at that moment, then counts days. At two hours east of UTC, Unix
// time 0 gives 7200 / 86400 + 25569 = 25569.0833, which is 02:00 local time on 1 Jan 1970.
TDateTime LocalDateTime(const struct timespec& when) {
    struct tm local;
    const time_t seconds = when.tv_sec;
    localtime_r(&seconds, &local);
    const double shifted = static_cast<double>(seconds + local.tm_gmtoff) + when.tv_nsec / 1e9;
    return shifted / kSecondsPerDay + kUnixEpochDays;
}

// The name serves only the hidden test, on its last part: a folder "/home/x/.cache" gives
// DIRECTORY and HIDDEN together. READONLY follows the owner's write bit, not whether this process
// may write.
uint32_t AttributesOf(const AnsiString& name, const struct stat& info) {
    uint32_t attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    const auto slash = name.find_last_of('/');
    const AnsiString base = slash == AnsiString::npos ? name : name.substr(slash + 1);
    if (!base.empty() && base[0] == '.' && base != "." && base != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// stat follows symbolic links, so the answer describes the target, and a link to nothing fails.
bool StatPath(const AnsiString& path, struct stat& info) {
    if (stat(NormalizePath(path).c_str(), &info) == 0) return true;
    SetLastErrorFromErrno();
    return false;
}

// Reads errno, so it must wrap the system call directly, with no other call in between.
bool Check(int result) {
    if (result == 0) return true;
    SetLastErrorFromErrno();
    return false;
}

// A variable that is set but empty counts as unset.
AnsiString EnvOr(const char* name, const AnsiString& fallback) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != 0 ? AnsiString(value) : fallback;
}

// Tries HOME, then the user's entry in the password database, then /tmp. A lookup that fails, also
// because the entry does not fit the buffer, ends at /tmp.
AnsiString HomeFolder() {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != 0) return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_dir;
    return "/tmp";
}

// A lone "/" keeps its slash, since the root would otherwise become an empty path.
AnsiString WithoutTrailingSlash(AnsiString path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool MatchFrom(const AnsiString& name, size_t n, const AnsiString& mask, size_t m) {
    // Iterative wildcard match with one backtracking point for the last '*'.
    size_t starMask = AnsiString::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || AnsiUpperChar(mask[m]) == AnsiUpperChar(name[n]))) {
            ++n, ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != AnsiString::npos) {
            // The text after the last star did not fit, so that star takes one more character and
            // the rest is tried again. With "aab" and "*ab", the first try stops at the second 'a'
            // against 'b'; the star then takes one 'a' and "ab" fits.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // Stars at the end may match nothing, so "ab" fits "ab**"; another mask character left over
    // means the name was too short.
    return m == mask.size();
}

}  // namespace

AnsiString NormalizePath(const AnsiString& path) {
    AnsiString result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool FileExists(const AnsiString& fileName) {
    struct stat info;
    return !fileName.empty() && stat(NormalizePath(fileName).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const AnsiString& folder) {
    struct stat info;
    return !folder.empty() && stat(NormalizePath(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The hook is asked before the unlink, so a refused removal leaves the file in place.
bool DeleteFile(const AnsiString& fileName) {
    const AnsiString path = NormalizePath(fileName);
    return FileFaultAllows(TFileOperation::Remove, path, -1, 1) && Check(unlink(path.c_str()));
}

// rename replaces the target in one step: whoever opens newName finds the old file or the new one,
// never a gap.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
    return Check(rename(NormalizePath(oldName).c_str(), NormalizePath(newName).c_str()));
}

bool CreateDir(const AnsiString& folder) { return Check(mkdir(NormalizePath(folder).c_str(), 0777)); }

// Makes the parents first by calling itself: for "/a/b/c" with only "/a" present, the inner call
// makes "/a/b" and this one then adds "c".
bool ForceDirectories(const AnsiString& folder) {
    const AnsiString path = WithoutTrailingSlash(NormalizePath(folder));
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (DirectoryExists(path)) return true;
    const auto slash = path.find_last_of('/');
    // A relative name without a slash, or a folder right under the root, has no parent to make;
    // this ends the recursion.
    if (slash != AnsiString::npos && slash > 0 && !ForceDirectories(path.substr(0, slash))) return false;
    // EEXIST with a folder there means someone else made it after the check above, which is as
    // good. Check(-1) only records errno and answers false.
    return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(path)) || Check(-1);
}

bool RemoveDir(const AnsiString& folder) { return Check(rmdir(NormalizePath(folder).c_str())); }

uint32_t FileGetAttr(const AnsiString& fileName) {
    struct stat info;
    if (!StatPath(fileName, info)) return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(NormalizePath(fileName), info);
}

bool FileSetAttr(const AnsiString& fileName, uint32_t attributes) {
    struct stat info;
    if (!StatPath(fileName, info)) return false;
    // Keeps the permission bits and drops the file type, which chmod does not take.
    mode_t mode = info.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~static_cast<mode_t>(0222);
    } else if (!(mode & S_IWUSR)) {
        // umask can be read only by setting it, hence the second call that puts the old value
        // back. With a umask of 022, a file at 0444 gets 0222 & ~022 = 0200 and ends at 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode |= 0222 & ~mask;
        // The owner's bit is set even if the umask withholds it, because AttributesOf reads
        // READONLY from that bit.
        mode |= S_IWUSR;
    }
    return Check(chmod(NormalizePath(fileName).c_str(), mode));
}

bool FileGetModified(const AnsiString& fileName, TDateTime& modified) {
    struct stat info;
    if (!StatPath(fileName, info)) return false;
    modified = LocalDateTime(info.st_mtim);
    return true;
}

bool FileGetSize(const AnsiString& fileName, int64_t& size) {
    struct stat info;
    if (!StatPath(fileName, info)) return false;
    size = info.st_size;
    return true;
}

// "*.*" needs its own case, since the matcher would insist on a dot.
bool MatchesMask(const AnsiString& name, const AnsiString& mask) {
    if (mask == "*.*" || mask.empty()) return true;
    return MatchFrom(name, 0, mask, 0);
}

std::vector<TFileEntry> ListFolder(const AnsiString& folder, const AnsiString& mask, bool includeFolders) {
    std::vector<TFileEntry> entries;
    const AnsiString path = WithoutTrailingSlash(NormalizePath(folder));
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        SetLastErrorFromErrno();
        return entries;
    }
    while (const dirent* item = readdir(dir)) {
        const AnsiString name = item->d_name;
        if (name == "." || name == ".." || !MatchesMask(name, mask)) continue;
        struct stat info;
        const AnsiString full = path + "/" + name;
        // An entry removed since readdir, or a link to nothing, is left out without failing the
        // listing.
        if (stat(full.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode) && !includeFolders) continue;
        entries.push_back(
            {name, static_cast<int64_t>(info.st_size), AttributesOf(full, info), LocalDateTime(info.st_mtim)});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const TFileEntry& a, const TFileEntry& b) { return a.Name < b.Name; });
    // Lets a caller tell a folder with no matches from one that could not be opened, as both give
    // an empty list.
    SetLastError(ERROR_SUCCESS);
    return entries;
}

AnsiString GetTempPath() { return WithoutTrailingSlash(EnvOr("TMPDIR", "/tmp")) + "/"; }

AnsiString GetTempFileName(const AnsiString& folder, const AnsiString& prefix) {
    AnsiString pattern = WithoutTrailingSlash(NormalizePath(folder)) + "/" + prefix + "XXXXXX.tmp";
    // mkstemps creates the file and writes the six chosen characters into pattern itself; 4 is the
    // length of ".tmp".
    const int fd = mkstemps(pattern.data(), 4);
    if (fd == -1) {
        SetLastErrorFromErrno();
        return AnsiString();
    }
    close(fd);
    return pattern;
}

AnsiString GetDataFolder() {
    const char* data = getenv("KELBOR_DATA");
    // This folder is used as it is, with no subfolders added, unlike the default below.
    if (data != nullptr && data[0] != 0) return WithoutTrailingSlash(NormalizePath(data));
    const AnsiString base = WithoutTrailingSlash(EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"));
    return base + "/Murvale/Kelbor2_5/Data";
}

AnsiString GetSettingsFolder() {
    return WithoutTrailingSlash(EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config")) + "/Murvale";
}

AnsiString GetProgramPath() {
    AnsiString path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) {
        SetLastErrorFromErrno();
        return AnsiString();
    }
    // readlink adds no terminator, so its length cuts off the unused zeros.
    path.resize(static_cast<size_t>(n));
    return path;
}

AnsiString GetProgramName() {
    const AnsiString path = GetProgramPath();
    // Without a slash npos + 1 wraps to 0 and the whole string is the answer, also for an empty
    // path.
    return path.substr(path.find_last_of('/') + 1);
}

AnsiString GetProgramFolder() {
    const AnsiString path = GetProgramPath();
    const auto slash = path.find_last_of('/');
    return slash == AnsiString::npos || slash == 0 ? AnsiString("/") : path.substr(0, slash);
}
