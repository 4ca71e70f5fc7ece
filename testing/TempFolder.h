// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <vector>

class TTempFolder {
public:
    // Made under `parent`, or under the system's temporary folder when it is empty.
    explicit TTempFolder(const std::string& parent = "");
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// A fresh folder that is the temporary folder ($TMPDIR) while it lives; the one before comes back after.
class TTempDir : public TTempFolder {
public:
    TTempDir();
    ~TTempDir();

    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    bool FHadOld = false;
    std::string FOld;
};
