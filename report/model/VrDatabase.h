// TVeroDatabase: a project's database reached through a data-link driver. It holds credentials for
// design time and for run time and hands out driver connections ("links") per thread: a thread asking
// again gets its own link back, and released links are kept in a pool for reuse up to LinkPoolSize.
// Report threads may ask and release concurrently.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "platform/rtl/SyncObjs.h"
#include "report/model/VrClass.h"

class TDataConnection;

class TVeroDBAuth : public TPersistent {
    KELBOR_CLASS(TVeroDBAuth, TPersistent)
public:
    // Published: Datasource, Options, Password, Username.
    static void DeclareProperties(TPropTableBuilder& table);
    AnsiString Datasource, Options, Password, Username;
    const AnsiString& GetDatasource() const { return Datasource; }
    void SetDatasource(const AnsiString& value) { Datasource = value; }
    const AnsiString& GetOptions() const { return Options; }
    void SetOptions(const AnsiString& value) { Options = value; }
    const AnsiString& GetPassword() const { return Password; }
    void SetPassword(const AnsiString& value) { Password = value; }
    const AnsiString& GetUsername() const { return Username; }
    void SetUsername(const AnsiString& value) { Username = value; }

protected:
    void AssignTo(TPersistent* dest) override;
};

struct TLinkInfo {
    TDataConnection* Link = nullptr;  // owned by the info while the thread holds it
    std::thread::id ThreadId;
    int RefCount = 0;
};

class TVeroDatabase : public TVeroDataObject {
    KELBOR_CLASS(TVeroDatabase, TVeroDataObject)
public:
    explicit TVeroDatabase(TComponent* AOwner);
    ~TVeroDatabase() override;
    // Published: AuthDesign, AuthRun, LinkPoolSize, LinkType.
    static void DeclareProperties(TPropTableBuilder& table);

    bool IsGlobal() const override { return true; }

    // The calling thread's link (made or taken from the pool on its first request).
    TDataConnection* GetLink();
    // Gives one request back; the last one pools the link or frees it.
    void ReleaseLink(TDataConnection* link);
    // A new open link of LinkType with the credentials in force.
    virtual TDataConnection* CreateLink();

    TVeroDBAuth* GetAuthDesign() const { return FAuthDesign.get(); }
    void SetAuthDesign(TVeroDBAuth* value);
    TVeroDBAuth* GetAuthRun() const { return FAuthRun.get(); }
    void SetAuthRun(TVeroDBAuth* value);
    int GetLinkPoolSize() const { return FLinkPoolSize; }
    void SetLinkPoolSize(int value) { FLinkPoolSize = value; }
    const AnsiString& GetLinkType() const { return FLinkType; }
    void SetLinkType(const AnsiString& value) { FLinkType = value; }
    int PooledLinks();

private:
    std::unique_ptr<TVeroDBAuth> FAuthDesign;
    std::unique_ptr<TVeroDBAuth> FAuthRun;
    TVeroDBAuth* FAuth = nullptr;  // the set in force
    int FLinkPoolSize = 0;
    AnsiString FLinkType;
    TCriticalSection FLock;  // guards both lists
    std::vector<TLinkInfo> FThreadLinks;
    std::vector<TDataConnection*> FFreeLinks;  // owned
};

// Registers the database class with the class registry (idempotent).
void RegisterVeroDatabaseClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroDatabase();
