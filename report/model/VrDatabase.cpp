// The database component and its per-thread link pool.
#include "report/model/VrDatabase.h"

#include <mutex>

#include "platform/rtl/PropInfo.h"
#include "report/model/VrDataLink.h"

void TVeroDBAuth::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDBAuth> d(table);
    d.String("Datasource", &TVeroDBAuth::GetDatasource, &TVeroDBAuth::SetDatasource);
    d.String("Options", &TVeroDBAuth::GetOptions, &TVeroDBAuth::SetOptions);
    d.String("Password", &TVeroDBAuth::GetPassword, &TVeroDBAuth::SetPassword);
    d.String("Username", &TVeroDBAuth::GetUsername, &TVeroDBAuth::SetUsername);
}

// Copies the four strings when the target is also a TVeroDBAuth and leaves any other target to the
// base class.
void TVeroDBAuth::AssignTo(TPersistent* dest) {
    if (dest != nullptr && dest->InheritsFrom(TVeroDBAuth::StaticClass())) {
        auto* auth = static_cast<TVeroDBAuth*>(dest);
        auth->Datasource = Datasource;
        auth->Options = Options;
        auth->Password = Password;
        auth->Username = Username;
        return;
    }
    TPersistent::AssignTo(dest);
}

TVeroDatabase::TVeroDatabase(TComponent* AOwner)
    : TVeroDataObject(AOwner), FAuthDesign(std::make_unique<TVeroDBAuth>()), FAuthRun(std::make_unique<TVeroDBAuth>()) {
    // Chosen once, at construction. The setters copy into the existing objects instead of
    // replacing them, so this pointer stays valid.
    FAuth = IsDesigning() ? FAuthDesign.get() : FAuthRun.get();
}

// Frees the links threads still hold as well as the pooled ones, so no thread may use a link once
// the database is being destroyed.
TVeroDatabase::~TVeroDatabase() {
    std::lock_guard<TCriticalSection> guard(FLock);
    for (TLinkInfo& info : FThreadLinks) delete info.Link;
    FThreadLinks.clear();
    for (TDataConnection* link : FFreeLinks) delete link;
    FFreeLinks.clear();
}

void TVeroDatabase::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDatabase> d(table);
    d.Object("AuthDesign", &TVeroDatabase::GetAuthDesign, &TVeroDatabase::SetAuthDesign);
    d.Object("AuthRun", &TVeroDatabase::GetAuthRun, &TVeroDatabase::SetAuthRun);
    d.Integer("LinkPoolSize", &TVeroDatabase::GetLinkPoolSize, &TVeroDatabase::SetLinkPoolSize).Default(0);
    d.String("LinkType", &TVeroDatabase::GetLinkType, &TVeroDatabase::SetLinkType);
}

void TVeroDatabase::SetAuthDesign(TVeroDBAuth* value) {
    if (value != nullptr) FAuthDesign->Assign(value);
}

void TVeroDatabase::SetAuthRun(TVeroDBAuth* value) {
    if (value != nullptr) FAuthRun->Assign(value);
}

int TVeroDatabase::PooledLinks() {
    std::lock_guard<TCriticalSection> guard(FLock);
    return static_cast<int>(FFreeLinks.size());
}

// Looks first for the calling thread's own entry, then in the pool, and only then opens a link. A
// thread that asks twice gets the same link with a count of 2 and must release it twice.
TDataConnection* TVeroDatabase::GetLink() {
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<TCriticalSection> guard(FLock);
        for (TLinkInfo& info : FThreadLinks) {
            if (info.ThreadId != self) continue;
            ++info.RefCount;
            return info.Link;
        }
        if (!FFreeLinks.empty()) {
            TDataConnection* link = FFreeLinks.front();
            FFreeLinks.erase(FFreeLinks.begin());
            FThreadLinks.push_back({link, self, 1});
            return link;
        }
    }
    // Opening a link may take long: the lists stay free meanwhile.
    TDataConnection* link = CreateLink();
    // Entries are added only under the caller's own thread id, so no other thread can have added
    // one for this thread while the lock was free.
    std::lock_guard<TCriticalSection> guard(FLock);
    FThreadLinks.push_back({link, self, 1});
    return link;
}

// The entry is found by the link, not by the calling thread. A link that is not in the list is
// ignored, as freed then stays null.
void TVeroDatabase::ReleaseLink(TDataConnection* link) {
    TDataConnection* freed = nullptr;
    {
        std::lock_guard<TCriticalSection> guard(FLock);
        for (auto it = FThreadLinks.begin(); it != FThreadLinks.end(); ++it) {
            if (it->Link != link) continue;
            if (--it->RefCount > 0) return;
            // The pool takes the link only while it has room: with a pool size of 2, a third free
            // link is deleted. A size of 0 keeps none.
            if (static_cast<int>(FFreeLinks.size()) < FLinkPoolSize) {
                FFreeLinks.push_back(link);
            } else {
                freed = link;
            }
            FThreadLinks.erase(it);
            break;
        }
    }
    // Deleted after the lock is gone, so other threads need not wait while the link is torn down.
    delete freed;
}

TDataConnection* TVeroDatabase::CreateLink() {
    if (VeroDataLinks().empty())
        RaiseVeroError("No DataLink drivers have been loaded.  Use the DataLink" + FLinkType +
                       ".VRD driver file for the Vero server/IDE or include the unit VrDL" + FLinkType +
                       " for applications.");
    // The smart pointer owns the link until it is open, so an exception from Open frees it. The
    // credentials must be set before Open is called.
    std::unique_ptr<TDataConnection> link = TDataConnection::Create(FLinkType);
    link->DataSource = FAuth->Datasource;
    link->Options = FAuth->Options;
    link->Password = FAuth->Password;
    link->UserName = FAuth->Username;
    link->Open();
    return link.release();
}

void RegisterVeroDatabaseClasses() {
    static const bool done = [] {
        RegisterVeroClasses("VrDatabase", {TVeroDatabase::StaticClass(), TVeroDBAuth::StaticClass()});
        return true;
    }();
    (void)done;
}

void InitVeroDatabase() {
    // The static initialiser runs once even if several threads call this. Only the procedure is
    // stored here; the classes are registered when RunUnitProcs runs "VRCL".
    static const bool done = [] {
        RegisterUnitProc("VRCL", &RegisterVeroDatabaseClasses);
        return true;
    }();
    (void)done;
}
