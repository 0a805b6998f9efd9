// What the privileged updaters and the host do with folders that other users
// can write to, in process: the updaters' log refuses every planted link and
// hard link and keeps to its size, the removal of a staged folder follows no
// link, and the access lists they set are read back. (Wine keeps no access
// list of a file: it answers one made from the Unix mode, so the lists are
// read from the descriptors that are applied, and the checks of existing
// folders are tried on descriptors of each kind.)
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

#include "installation_folders.h"
#include "link_safe_removal.h"
#include "log_append_lock.h"
#include "logging/file_appender.h"
#include "logging/logger.h"
#include "planted_link.h"
#include "protected_log.h"
#include "row_name.h"
#include "service_security.h"
#include "stop_request.h"
#include "test_files.h"
#include "update_swap.h"
#include "updater_lock.h"

namespace {

// What a security descriptor's access list grants one well-known account
// (with `ownOnly`, on the object itself: not what passes to entries inside only).
ACCESS_MASK grantedTo(const std::vector<BYTE>& descriptor, WELL_KNOWN_SID_TYPE account, bool ownOnly = false) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (descriptor.empty() ||
        !GetSecurityDescriptorDacl(const_cast<BYTE*>(descriptor.data()), &present, &dacl, &defaulted) || !present ||
        !dacl)
        return ~ACCESS_MASK(0);  // no list at all lets everyone in
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    CreateWellKnownSid(account, nullptr, sid, &size);
    ACCESS_MASK granted = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (GetAce(dacl, i, &entry) && static_cast<ACE_HEADER*>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
            !(ownOnly && (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERIT_ONLY_ACE))) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            if (EqualSid(&allowed->SidStart, sid))
                granted |= allowed->Mask;
        }
    }
    return granted;
}

// Wine keeps no service's access list (it answers a fixed one), so the list
// the registration applies is read here rather than from the installed service.
TEST(UpdaterServiceSecurity, InteractiveUsersMayStartItReadItsStatusAndDoNothingElse) {
    const std::vector<BYTE> descriptor = updaterServiceSecurity();
    EXPECT_EQ(static_cast<ACCESS_MASK>(SERVICE_START | SERVICE_QUERY_STATUS), grantedTo(descriptor, WinInteractiveSid));
    EXPECT_EQ(static_cast<ACCESS_MASK>(SERVICE_ALL_ACCESS), grantedTo(descriptor, WinBuiltinAdministratorsSid));
    EXPECT_EQ(0u, grantedTo(descriptor, WinWorldSid));
    EXPECT_EQ(0u, grantedTo(descriptor, WinAuthenticatedUserSid));
    EXPECT_EQ(0u, grantedTo(descriptor, WinBuiltinUsersSid));
    EXPECT_EQ(0u, grantedTo(descriptor, WinServiceSid));
}

TEST(ProtectedLogFolderSecurity, SystemAndAdministratorsChangeUsersRead) {
    const std::vector<BYTE> descriptor = securityDescriptorOf(kProtectedLogFolderSecurity);
    ASSERT_FALSE(descriptor.empty());
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), grantedTo(descriptor, WinLocalSystemSid));
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), grantedTo(descriptor, WinBuiltinAdministratorsSid));
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE),
              grantedTo(descriptor, WinBuiltinUsersSid));
    EXPECT_EQ(0u, grantedTo(descriptor, WinWorldSid));
    EXPECT_EQ(0u, grantedTo(descriptor, WinAuthenticatedUserSid));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(const_cast<BYTE*>(descriptor.data()), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);  // nothing inherited from ProgramData
    EXPECT_TRUE(onlyTrustedMayChange(descriptor.data(), nullptr));
}

// What the installer gives the installation folder (wherever it is) and the
// staging folder: owned by the administrators, nothing inherited, users
// read and run the programs, and write staged updates only.
TEST(InstallationFolderSecurity, OnlyTheStagingFolderTakesUsersWrites) {
    const std::vector<BYTE> installation = securityDescriptorOf(kInstallationFolderSecurity);
    const std::vector<BYTE> staging = securityDescriptorOf(kStagingFolderSecurity);
    ASSERT_FALSE(installation.empty());
    ASSERT_FALSE(staging.empty());
    for (const std::vector<BYTE>* descriptor : {&installation, &staging}) {
        EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), grantedTo(*descriptor, WinLocalSystemSid));
        EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), grantedTo(*descriptor, WinBuiltinAdministratorsSid));
        EXPECT_EQ(0u, grantedTo(*descriptor, WinWorldSid));
        EXPECT_EQ(0u, grantedTo(*descriptor, WinAuthenticatedUserSid));
        EXPECT_EQ(0u, grantedTo(*descriptor, WinBuiltinUsersSid) & (WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD));
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(const_cast<BYTE*>(descriptor->data()), &control, &revision));
        EXPECT_TRUE(control & SE_DACL_PROTECTED);
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        ASSERT_TRUE(GetSecurityDescriptorOwner(const_cast<BYTE*>(descriptor->data()), &owner, &defaulted));
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof administrators;
        ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
        EXPECT_TRUE(EqualSid(owner, administrators));
    }
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE),
              grantedTo(installation, WinBuiltinUsersSid));
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE | FILE_GENERIC_WRITE | DELETE),
              grantedTo(staging, WinBuiltinUsersSid));
    EXPECT_TRUE(onlyTrustedMayChange(installation.data(), nullptr));
    EXPECT_FALSE(onlyTrustedMayChange(staging.data(), nullptr));
    // Users add entries to the staging folder itself; they neither delete,
    // rename nor re-secure it, nor delete what others put in it but through
    // each entry's own rights.
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_READ_EA |
                                       FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE),
              grantedTo(staging, WinBuiltinUsersSid, true));
    EXPECT_TRUE(onlyTrustedMayReplace(staging.data(), nullptr));
}

struct FolderSecurityCase {
    const char* sddl;
    bool trusted;
};

class ExistingFolderSecurity : public testing::TestWithParam<FolderSecurityCase> {};

TEST_P(ExistingFolderSecurity, IsTrustedOnlyWhenNoOtherUserCanChangeIt) {
    const std::vector<BYTE> descriptor = securityDescriptorOf(GetParam().sddl);
    ASSERT_FALSE(descriptor.empty());
    EXPECT_EQ(GetParam().trusted, onlyTrustedMayChange(descriptor.data(), nullptr)) << GetParam().sddl;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ExistingFolderSecurity,
    testing::Values(FolderSecurityCase{"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)", true},
                    FolderSecurityCase{"O:BAD:(A;;FA;;;BA)(D;;FA;;;BU)", true},
                    // Made by a user beforehand: its owner may change its list at will.
                    FolderSecurityCase{"O:BUD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
                    FolderSecurityCase{"O:BAD:(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;BU)", false},
                    FolderSecurityCase{"O:BAD:(A;;FA;;;SY)(A;;0x4;;;AU)", false},  // may append
                    FolderSecurityCase{"O:BAD:(A;;FA;;;SY)(A;;0x40;;;WD)", false},  // may delete entries
                    FolderSecurityCase{"O:BAD:(A;;FA;;;SY)(A;;WD;;;BU)", false},   // may change the list
                    FolderSecurityCase{"O:BAD:(A;;FA;;;SY)(A;;GA;;;IU)", false},
                    FolderSecurityCase{"O:BA", false}));                             // no list at all

// A folder on the way to the installation: others may add entries (as at a
// drive's root), never delete, rename or re-secure it or what lies in it.
class FolderOnTheWay : public testing::TestWithParam<FolderSecurityCase> {};

TEST_P(FolderOnTheWay, IsTakenOnlyWhenNoOtherUserCanReplaceWhatLiesBelow) {
    const std::vector<BYTE> descriptor = securityDescriptorOf(GetParam().sddl);
    ASSERT_FALSE(descriptor.empty());
    EXPECT_EQ(GetParam().trusted, onlyTrustedMayReplace(descriptor.data(), nullptr)) << GetParam().sddl;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, FolderOnTheWay,
    testing::Values(
        // A drive's root: users make folders in it, and own what they make.
        FolderSecurityCase{"O:SYD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;;0x4;;;AU)"
                           "(A;OICIIO;SDGXGWGR;;;AU)", true},
        // The programs folder, owned by the system's installer service.
        FolderSecurityCase{"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
                           "D:(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
                           "(A;;0x1301bf;;;SY)(A;;0x1301bf;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GA;;;CO)", true},
        // A folder made below a root as above: users inherit the right to change it.
        FolderSecurityCase{"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;AU)", false},
        FolderSecurityCase{"O:BUD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},      // a user's own
        FolderSecurityCase{"O:BAD:(A;;FA;;;SY)(A;;0x40;;;WD)", false},            // may delete entries
        FolderSecurityCase{"O:BAD:(A;;FA;;;SY)(A;;WO;;;BU)", false},              // may take it
        FolderSecurityCase{"O:BA", false}));                                      // no list at all

// The installer's first step, on folders that do not exist yet below a
// folder of the test's own: they are made, and a link on the way is refused.
TEST(InstallationPath, MakesMissingFoldersAndRefusesALinkOnTheWay) {
    TemporaryFolder root("installation-path");
    TemporaryFolder victim("installation-path-victim");
    EXPECT_TRUE(secureInstallationPath(root.path() + "\\Apps\\Quorvel Meet"));
    EXPECT_TRUE(root.exists("Apps\\Quorvel Meet"));
    {
        PlantedLink planted(root.path() + "\\Linked", victim.path(), true);
        ASSERT_TRUE(planted.planted());
        EXPECT_FALSE(secureInstallationPath(root.path() + "\\Linked\\Quorvel Meet"));
    }
    EXPECT_FALSE(victim.exists("Quorvel Meet"));
    root.writeFile("file", "not a folder");
    EXPECT_FALSE(secureInstallationPath(root.path() + "\\file\\Quorvel Meet"));
    EXPECT_FALSE(secureInstallationPath("\\\\server\\share\\Quorvel Meet"));
}

// A log folder of a product below a folder of the test's own, standing for
// the common application data folder.
class ProtectedLog : public testing::Test {
protected:
    void TearDown() override { logging::Logger::getLogger()->clearAppenders(); }

    std::string productFolder() const { return root.path() + "\\Quorvel\\" + product; }
    std::string log() const { return productFolder() + "\\qmUpdater.log"; }
    std::string previousLog(std::size_t age = 0) const {
        return productFolder() + "\\" + kPreviousUpdaterLogFileNames[age];
    }
    bool setup(unsigned maxBytes = kProtectedLogMaxBytes) const {
        return setupProtectedUpdaterLogBelow(root.path(), product, maxBytes);
    }

    TemporaryFolder root{"protected-log"};
    TemporaryFolder victim{"protected-log-victim"};
    const std::string product = "qmtest-protected";
};

TEST_F(ProtectedLog, CreatesItsFoldersWritesEachLineAndKeepsThreePreviousFilesAtItsCap) {
    ASSERT_TRUE(setup(200));
    logging::Logger* logger = logging::Logger::getLogger();
    EXPECT_EQ(1u, logger->getAppenderCount());
    logger->warn("first");
    logger->errorf("second %d", 1, 2);
    const std::string text = readWholeFile(log());
    EXPECT_NE(std::string::npos, text.find("|WARN|first\n")) << text;
    EXPECT_NE(std::string::npos, text.find("|ERROR|second 2\n")) << text;
    // At each cap the lines move on by one file, whole: after three more
    // caps the first lines are in the oldest file kept, after a fourth gone.
    std::vector<std::string> beforeEachCap;
    for (int i = 0; i < 100 && beforeEachCap.size() < 4; ++i) {
        const std::string before = readWholeFile(log());
        logger->warnf("line %d of some length that soon fills two hundred bytes", 1, i);
        if (readWholeFile(log()).size() < before.size())
            beforeEachCap.push_back(before);
    }
    ASSERT_EQ(4u, beforeEachCap.size());
    EXPECT_NE(std::string::npos, beforeEachCap[0].find("|WARN|first\n")) << beforeEachCap[0];
    for (std::size_t age = 0; age < 3; ++age)
        EXPECT_EQ(beforeEachCap[3 - age], readWholeFile(previousLog(age))) << age;
    for (std::size_t age = 0; age < 3; ++age) {
        EXPECT_LE(readWholeFile(previousLog(age)).size(), 200u);
        EXPECT_EQ(std::string::npos, readWholeFile(previousLog(age)).find("|WARN|first\n"));
    }
    EXPECT_LE(readWholeFile(log()).size(), 200u);
}

// The host appends its hand-off lines to the same log (through its file
// appender) while an updater writes there: neither may write over the
// other's lines.
TEST_F(ProtectedLog, TheHostsLinesAndTheUpdatersAreNeverWrittenOver) {
    ASSERT_TRUE(setup());
    constexpr int kLines = 1500;
    std::thread host([&] {
        logging::FileAppender hostLog(log().c_str(), logging::FileAppender::Append, kProtectedLogMaxBytes, nullptr);
        for (int i = 0; i < kLines; ++i)
            hostLog.append(logging::Level::Warning, ("host line " + std::to_string(i)).c_str());
    });
    for (int i = 0; i < kLines; ++i)
        logging::Logger::getLogger()->warnf("updater line %d", 1, i);
    host.join();

    std::map<std::string, int> seen;
    for (const std::string& line : readFileLines(log()))
        ++seen[line.substr(line.find_last_of('|') + 1)];
    int lost = 0;
    for (int i = 0; i < kLines; ++i)
        lost += (seen["host line " + std::to_string(i)] != 1) + (seen["updater line " + std::to_string(i)] != 1);
    EXPECT_EQ(0, lost) << seen.size() << " distinct lines";
}

TEST_F(ProtectedLog, AProductThatIsNoPlainNameGetsNoLog) {
    for (const char* product : {"", "..", "a\\b", "..\\..\\x", "c:x"}) {
        EXPECT_FALSE(setupProtectedUpdaterLogBelow(root.path(), product, kProtectedLogMaxBytes)) << product;
    }
    EXPECT_EQ(0u, logging::Logger::getLogger()->getAppenderCount());
}

// Another user's plant in the place of one of the log's folders or files.
enum class PlantKind { SymbolicLink, HardLink };

struct LogPlant {
    const char* name;
    const char* at;      // below the root: a folder or file of the log
    const char* target;  // below the victim's folder; "" the folder itself
    PlantKind kind;
    bool targetGone;     // the target is deleted once the link stands: a link to nothing
};

// A failing row is named, not dumped.
void PrintTo(const LogPlant& row, std::ostream* out) { *out << row.name; }

class ProtectedLogPlant : public ProtectedLog, public testing::WithParamInterface<LogPlant> {};

// Each plant makes the log go nowhere: nothing is created in, written to or
// emptied of what it leads to. The same place without the plant takes the
// log (the row's own control), so the plant is what is refused.
TEST_P(ProtectedLogPlant, MakesTheLogGoNowhereAndChangesNothingItLeadsTo) {
    const LogPlant& c = GetParam();
    logging::Logger* logger = logging::Logger::getLogger();
    ASSERT_TRUE(setup(1));
    logger->clearAppenders();
    const std::string at = root.path() + "\\" + c.at;
    removeTree(at);
    DeleteFileA(at.c_str());
    ASSERT_FALSE(fileExists(at));

    victim.writeFile("system.ini", "precious");
    const std::string target = victim.path() + (*c.target ? "\\" : "") + c.target;
    std::unique_ptr<PlantedLink> link;
    if (c.kind == PlantKind::SymbolicLink) {
        link.reset(new PlantedLink(at, target, *c.target == '\0'));
        ASSERT_TRUE(link->planted());
    } else {
        ASSERT_TRUE(CreateHardLinkA(at.c_str(), target.c_str(), nullptr)) << GetLastError();
    }
    if (c.targetGone) {
        ASSERT_TRUE(DeleteFileA(target.c_str()));
    }
    const std::map<std::string, std::string> before = filesBelow(victim.path());

    EXPECT_FALSE(setup(1));
    EXPECT_EQ(0u, logger->getAppenderCount());
    logger->warn("written by the updater");
    EXPECT_EQ(before, filesBelow(victim.path()));
    // Wine shows a link that leads nowhere to no search: the target comes
    // back so that the link's removal shows.
    if (c.targetGone)
        victim.writeFile(c.target, "back");
}

INSTANTIATE_TEST_SUITE_P(
    Plants, ProtectedLogPlant,
    testing::Values(
        LogPlant{"VendorFolderIsALink", "Quorvel", "", PlantKind::SymbolicLink, false},
        LogPlant{"ProductFolderIsALink", "Quorvel\\qmtest-protected", "", PlantKind::SymbolicLink, false},
        LogPlant{"LogIsALink", "Quorvel\\qmtest-protected\\qmUpdater.log", "system.ini", PlantKind::SymbolicLink,
                 false},
        LogPlant{"LogIsALinkToNothing", "Quorvel\\qmtest-protected\\qmUpdater.log", "system.ini",
                 PlantKind::SymbolicLink, true},
        LogPlant{"LogIsAHardLink", "Quorvel\\qmtest-protected\\qmUpdater.log", "system.ini", PlantKind::HardLink,
                 false},
        LogPlant{"PreviousLogIsALink", "Quorvel\\qmtest-protected\\qmUpdater.previous.log", "system.ini",
                 PlantKind::SymbolicLink, false},
        LogPlant{"PreviousLogIsAHardLink", "Quorvel\\qmtest-protected\\qmUpdater.previous.log", "system.ini",
                 PlantKind::HardLink, false},
        LogPlant{"OldestPreviousLogIsAHardLink", "Quorvel\\qmtest-protected\\qmUpdater.previous.3.log",
                 "system.ini", PlantKind::HardLink, false}),
    RowName());

// The removal of a staged folder (base\client\lib), each way a user may
// have prepared it.
struct StagedLink {
    const char* at;      // below the staging folder
    const char* target;  // below the victim's folder; "" the folder itself
    bool folder;
};

struct RemovalCase {
    const char* name;
    std::vector<const char*> staged;  // real files
    std::vector<StagedLink> links;
    // A link the system cannot delete as itself is left, and said; where
    // it can (Windows) the removal goes through.
    RemovalOutcome outcomeWithLinksLeft;
    RemovalOutcome outcomeWithLinksGone;
    std::vector<const char*> gone;
    std::vector<const char*> kept;
};

void PrintTo(const RemovalCase& row, std::ostream* out) { *out << row.name; }

class LinkSafeRemoval : public testing::TestWithParam<RemovalCase> {};

TEST_P(LinkSafeRemoval, RemovesRealEntriesAndNothingALinkLeadsTo) {
    const RemovalCase& c = GetParam();
    TemporaryFolder staging("link-safe-removal");
    TemporaryFolder victim("link-safe-removal-victim");
    victim.writeFile("lib\\precious.dll", "precious");
    for (const char* file : c.staged)
        staging.writeFile(file, file);
    std::vector<std::unique_ptr<PlantedLink>> links;
    for (const StagedLink& link : c.links) {
        const std::string at = staging.path() + "\\" + link.at;
        CreateDirectoryA(at.substr(0, at.find_last_of('\\')).c_str(), nullptr);
        links.emplace_back(new PlantedLink(at, victim.path() + (*link.target ? "\\" : "") + link.target, link.folder));
        ASSERT_TRUE(links.back()->planted()) << link.at;
    }
    const std::map<std::string, std::string> before = filesBelow(victim.path());

    const RemovalOutcome outcome = removeBelowWithoutFollowingLinks(staging.path(), {"client", "lib"});
    bool linksLeft = false;
    for (const auto& link : links)
        linksLeft = linksLeft || link->planted();
    EXPECT_EQ(linksLeft ? c.outcomeWithLinksLeft : c.outcomeWithLinksGone, outcome);
    for (const char* file : c.gone)
        EXPECT_FALSE(staging.exists(file)) << file;
    for (const char* file : c.kept)
        EXPECT_TRUE(staging.exists(file)) << file;
    EXPECT_EQ(before, filesBelow(victim.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Preparations, LinkSafeRemoval,
    testing::Values(
        RemovalCase{"NothingStaged", {}, {}, RemovalOutcome::Absent, RemovalOutcome::Absent, {}, {}},
        RemovalCase{"RealFolders",
                    {"client\\lib\\a.dll", "client\\lib\\deep\\er\\b.dll", "client\\keep.txt"},
                    {},
                    RemovalOutcome::Removed,
                    RemovalOutcome::Removed,
                    {"client\\lib"},
                    {"client\\keep.txt"}},
        RemovalCase{"ClientFolderIsALink",
                    {},
                    {{"client", "", true}},
                    RemovalOutcome::BehindALink,
                    RemovalOutcome::BehindALink,
                    {},
                    {}},
        RemovalCase{"LibFolderIsALink",
                    {"client\\keep.txt"},
                    {{"client\\lib", "lib", true}},
                    RemovalOutcome::Incomplete,
                    RemovalOutcome::Removed,
                    {},
                    {"client\\keep.txt"}},
        RemovalCase{"LinksInsideLib",
                    {"client\\lib\\c.dll"},
                    {{"client\\lib\\plugins", "lib", true}, {"client\\lib\\d.dll", "lib\\precious.dll", false}},
                    RemovalOutcome::Incomplete,
                    RemovalOutcome::Removed,
                    {"client\\lib\\c.dll"},
                    {}}),
    RowName());

// The owner and list a descriptor gives, as SDDL.
std::string sddlOf(const std::vector<BYTE>& descriptor) {
    char* text = nullptr;
    if (descriptor.empty() ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorA(const_cast<BYTE*>(descriptor.data()), SDDL_REVISION_1,
                                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        return std::string();
    const UniqueLocalMemory owned(text);
    return text;
}

// The work folder of an update, with its journal and the files it swaps:
// no user may list it or open anything in it, so none can hold a file there.
TEST(UpdateWorkFolderSecurity, OnlySystemAndAdministratorsListOrOpenIt) {
    const std::vector<BYTE> descriptor = securityDescriptorOf(kUpdateWorkFolderSecurity);
    ASSERT_FALSE(descriptor.empty());
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), grantedTo(descriptor, WinLocalSystemSid));
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), grantedTo(descriptor, WinBuiltinAdministratorsSid));
    for (const WELL_KNOWN_SID_TYPE other : {WinBuiltinUsersSid, WinWorldSid, WinAuthenticatedUserSid,
                                            WinInteractiveSid, WinCreatorOwnerSid})
        EXPECT_EQ(0u, grantedTo(descriptor, other)) << other;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(const_cast<BYTE*>(descriptor.data()), &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);  // nothing inherited from the installation folder
    EXPECT_TRUE(onlyTrustedMayOpen(descriptor.data()));
}

// The locks the updaters take are machine-wide named mutexes: what the
// system keeps of each, read back from the object, lets only the system and
// administrators open it (no user can hold it, or a log line, still).
TEST(UpdaterLocks, OnlySystemAndAdministratorsMayOpenThem) {
    LockOutcome outcome = LockOutcome::Busy;
    const std::string product = "qmtest-lock-" + std::to_string(GetCurrentProcessId());
    HeldUpdaterLock held = takeUpdaterLock(product, 0, [] {}, outcome);
    ASSERT_EQ(LockOutcome::Taken, outcome);
    const UniqueKernelHandle updaterLock(OpenMutexA(READ_CONTROL, FALSE, updaterLockName(product).c_str()));
    ASSERT_TRUE(updaterLock) << GetLastError();
    {
        const LogAppendLock line;
    }
    const UniqueKernelHandle logLock(OpenMutexA(READ_CONTROL, FALSE, kLogAppendLockName));
    ASSERT_TRUE(logLock) << GetLastError();
    EXPECT_STREQ(kUpdaterLockSecurity, kLogAppendLockSecurity);
    for (HANDLE lock : {updaterLock.get(), logLock.get()}) {
        const std::vector<BYTE> descriptor = securityOf(lock, SE_KERNEL_OBJECT);
        EXPECT_EQ(kUpdaterLockSecurity, sddlOf(descriptor));
        EXPECT_TRUE(onlyTrustedMayOpen(descriptor.data())) << sddlOf(descriptor);
        EXPECT_EQ(0u, grantedTo(descriptor, WinBuiltinUsersSid));
        EXPECT_EQ(0u, grantedTo(descriptor, WinWorldSid));
        EXPECT_EQ(0u, grantedTo(descriptor, WinInteractiveSid));
    }
    EXPECT_TRUE(isUpdaterLockObject(updaterLock.get()));
}

// A lock another updater holds is waited for, and said; the wait ends when
// it runs out or when a stop is asked for. A name another account took
// first (any user may make a named object) is no updater's lock.
TEST(UpdaterLocks, AreWaitedForBoundedAndAStopOrAnotherAccountsObjectEndsTheWait) {
    const std::string product = "qmtest-lock-wait-" + std::to_string(GetCurrentProcessId());
    LockOutcome outcome = LockOutcome::Busy;
    HeldUpdaterLock first = takeUpdaterLock(product, 0, [] {}, outcome);
    ASSERT_EQ(LockOutcome::Taken, outcome);
    std::thread other([&] {
        int told = 0;
        LockOutcome second = LockOutcome::Taken;
        const HeldUpdaterLock lock = takeUpdaterLock(product, 200, [&] { ++told; }, second);
        EXPECT_EQ(LockOutcome::Busy, second);
        EXPECT_FALSE(lock);
        EXPECT_EQ(1, told);
        requestUpdaterStop();
        const HeldUpdaterLock stopped = takeUpdaterLock(product, INFINITE, [] {}, second);
        EXPECT_EQ(LockOutcome::Stopped, second);
        ResetEvent(updaterStopEvent());
    });
    other.join();
    // Given up while another updater still has the mutex open (so it
    // lives on): released, not only closed.
    const UniqueKernelHandle waiter(OpenMutexA(SYNCHRONIZE, FALSE, updaterLockName(product).c_str()));
    ASSERT_TRUE(waiter);
    first = HeldUpdaterLock();
    std::thread again([&] {
        LockOutcome third = LockOutcome::Busy;
        const HeldUpdaterLock lock = takeUpdaterLock(product, 0, [] {}, third);
        EXPECT_EQ(LockOutcome::Taken, third);
    });
    again.join();

    const std::string squatted = "qmtest-lock-squatted-" + std::to_string(GetCurrentProcessId());
    SECURITY_ATTRIBUTES everyone = {sizeof everyone, nullptr, FALSE};
    std::vector<BYTE> open = securityDescriptorOf("D:(A;;GA;;;WD)");
    everyone.lpSecurityDescriptor = open.data();
    const UniqueKernelHandle planted(CreateMutexA(&everyone, FALSE, updaterLockName(squatted).c_str()));
    ASSERT_TRUE(planted);
    const HeldUpdaterLock refused = takeUpdaterLock(squatted, 0, [] {}, outcome);
    EXPECT_EQ(LockOutcome::NotOurs, outcome);
    EXPECT_FALSE(refused);
}

// Any user may read the updaters' log. Neither the byte-range lock such a
// reader can take, nor the log's own lock held by another process, holds a
// writer still: every line is written.
TEST_F(ProtectedLog, NoReaderHoldsALineStill) {
    ASSERT_TRUE(setup());
    logging::Logger* logger = logging::Logger::getLogger();
    logger->warn("before the reader");
    const UniqueFileHandle reader = takeAReadersLock(log());
    ASSERT_TRUE(reader);
    logger->warn("beside the reader's lock");
    HANDLE taken = nullptr;
    std::thread holder([&] {
        taken = OpenMutexA(SYNCHRONIZE, FALSE, kLogAppendLockName);
        WaitForSingleObject(taken, INFINITE);
    });
    holder.join();  // its thread ended holding the lock: abandoned, so free again
    const UniqueKernelHandle abandoned(taken);
    logger->warn("after an abandoned lock");
    const std::string text = readWholeFile(log());
    for (const char* line : {"|WARN|before the reader\n", "|WARN|beside the reader's lock\n",
                             "|WARN|after an abandoned lock\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << text;
}

}  // namespace
