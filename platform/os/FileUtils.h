// File and folder helpers, temporary files and the system's well-known folders.
//
// Paths are built with '/'; a path written with '\' separators is accepted everywhere and
// normalised. Functions answering bool leave the reason of a failure in GetLastError
// (platform/os/OSError.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os/Files.h"
#include "platform/os/Handles.h"
#include "platform/os/SysTypes.h"

// The path with every '\' turned into '/'.
AnsiString NormalizePath(const AnsiString& path);

bool FileExists(const AnsiString& fileName);  // a file, not a folder
bool DirectoryExists(const AnsiString& folder);
bool DeleteFile(const AnsiString& fileName);
// Renames a file, replacing an existing target (on the same file system).
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
bool CreateDir(const AnsiString& folder);
// Creates a folder with every missing parent; true when it exists afterwards.
bool ForceDirectories(const AnsiString& folder);
bool RemoveDir(const AnsiString& folder);

// FILE_ATTRIBUTE_* of platform/os/Files.h: READONLY when the owner may not write, DIRECTORY,
// HIDDEN for names starting with '.', NORMAL when none of these; INVALID_FILE_ATTRIBUTES when
// the path does not exist.
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
uint32_t FileGetAttr(const AnsiString& fileName);
// Only FILE_ATTRIBUTE_READONLY has an effect: it clears or restores the write permissions.
bool FileSetAttr(const AnsiString& fileName, uint32_t attributes);
// Local modification time; false when the file does not exist.
bool FileGetModified(const AnsiString& fileName, TDateTime& modified);
bool FileGetSize(const AnsiString& fileName, int64_t& size);

struct TFileEntry {
    AnsiString Name;  // without the folder
    int64_t Size = 0;
    uint32_t Attributes = 0;
    TDateTime Modified = 0;
};

// True when a file name matches a mask of '*' (any run) and '?' (one character), ignoring
// case; "*.*" matches every name, with or without a dot.
bool MatchesMask(const AnsiString& name, const AnsiString& mask);
// The entries of a folder whose names match the mask, sorted by name; "." and ".." are never
// listed, folders only when includeFolders. Empty (and GetLastError set) for a missing folder.
std::vector<TFileEntry> ListFolder(const AnsiString& folder, const AnsiString& mask = "*", bool includeFolders = false);

// The temporary folder ($TMPDIR, else /tmp), ending in '/'.
AnsiString GetTempPath();
// Creates a new empty file named prefix + six unique characters + ".tmp" in the folder and
// answers its path; empty on failure. The file stays until removed, a crash leaves it: for a file
// opened again by name. A scratch file takes CreateTempFile (platform/os/Files.h), which leaves none.
AnsiString GetTempFileName(const AnsiString& folder, const AnsiString& prefix);

// The data folder, without a trailing '/': $KELBOR_DATA when set, else
// $XDG_DATA_HOME/Murvale/Kelbor2_5/Data (XDG_DATA_HOME defaulting to ~/.local/share).
AnsiString GetDataFolder();
// The folder of the settings files, without a trailing '/': $XDG_CONFIG_HOME/Murvale
// (XDG_CONFIG_HOME defaulting to ~/.config).
AnsiString GetSettingsFolder();
// Full path of the running program (/proc/self/exe), its file name, and its folder (no
// trailing '/').
AnsiString GetProgramPath();
AnsiString GetProgramName();
AnsiString GetProgramFolder();
