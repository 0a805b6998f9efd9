// Preloading the real engine stand-ins and loading a product library from a
// library folder laid out like an installation's.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "debug_harness.h"
#include "entry_points.h"
#include "library_path.h"
#include "library_preload.h"
#include "log_capture.h"
#include "please_wait_session.h"
#include "preload_table.h"
#include "product_library_loader.h"
#include "test_files.h"

namespace {

// The preload table as the product libraries expect it, in load order.
const std::vector<std::string> kTableFiles = {
    "rbase.dll", "rmain.dll", "rxml.dll", "rinput.dll", "rengine.dll", "raudio.dll", "rparticle.dll",
    "rphysics.dll", "rui.dll", "regl.dll", "rgles2renderer.dll", "rgles3renderer.dll", "rglbootstrap.dll",
    "rimport.dll", "rflow.dll", "rsquirrel.dll", "sqrbase.dll", "sqrmain.dll", "sqrxml.dll", "sqrinput.dll",
    "sqrengine.dll", "sqraudio.dll", "sqrparticle.dll", "sqrphysics.dll", "sqrui.dll", "selfupdate.dll",
    "lobby-client.dll", "talk3client.dll", "uiCtrl_rmod.dll", "qmbrowser.dll", "webapi2.dll", "mediashow.dll",
    "stageengine.dll", "clip-player.dll", "qo.dll",
};
const int kEngineRows = 34;  // all but the product library's fallback

// Casting each char to unsigned char before std::tolower keeps bytes above 127 in the range
// tolower accepts; lowercasing lets Windows paths, which ignore case, be compared as plain
// strings.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A library folder inside a temporary folder, so that a name leading out of
// it can be shown to stay unused. The engine stand-ins are copied in, less
// those left out.
class LibraryFolder {
public:
    // outer_ is declared before path_, so it is built first and path_ can take its folder; each of
    // rows 0 to 33 is copied unless named in leftOut, so {"rui.dll"} gives 33 files and qo.dll is
    // never copied here.
    LibraryFolder(const std::string& name, const std::vector<std::string>& leftOut = {})
        : outer_(name), path_(outer_.path() + "\\lib") {
        // The folder's creation is not checked here; if it is missing, each copy into it fails and
        // copyBuilt's expectation reports it.
        CreateDirectoryA(path_.c_str(), nullptr);
        for (int row = 0; row < kEngineRows; ++row) {
            const std::string& file = kTableFiles[row];
            if (std::find(leftOut.begin(), leftOut.end(), file) == leftOut.end())
                copyBuilt(file, file);
        }
    }
    // Copies a library built next to the test into the folder under a name.
    void copyBuilt(const std::string& built, const std::string& as) const {
        const std::string target = path_ + "\\" + as;
        // FALSE lets CopyFileA overwrite an existing target, so one built library can be copied
        // under several names; GetLastError is read in the message while the copy's error code is
        // still current.
        EXPECT_TRUE(CopyFileA((testBinaryDirectory() + built).c_str(), target.c_str(), FALSE))
            << built << " -> " << target << " err " << GetLastError();
    }
    // Puts the file in the temporary folder beside lib, so a client name such as "..\\outside"
    // would reach a real outside.dll if the loader followed names out of the library folder.
    void copyBuiltOutside(const std::string& built, const std::string& as) const {
        CopyFileA((testBinaryDirectory() + built).c_str(), (outer_.path() + "\\" + as).c_str(), FALSE);
    }
    const std::string& path() const { return path_; }

private:
    TemporaryFolder outer_;
    std::string path_;
};

// Modules of this process loaded from `folder`, in load order.
std::vector<std::string> modulesLoadedFrom(const std::string& folder) {
    std::vector<std::string> names;
    // Process id 0 asks for the calling process's modules; if no snapshot can be taken the list is
    // empty, which tests that expect no modules also accept.
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
    if (!snapshot)
        return names;
    // The trailing backslash keeps a folder such as "...\\lib" from matching modules in
    // "...\\lib2".
    const std::string prefix = lowerCase(folder + "\\");
    MODULEENTRY32 entry = {};
    // Module32First needs dwSize set to the structure's size before the first call.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot.get(), &entry); more; more = Module32Next(snapshot.get(), &entry)) {
        // A compare of the first prefix.size() characters is a prefix test; szModule holds only
        // the file name, so results read like "rbase.dll".
        if (lowerCase(entry.szExePath).compare(0, prefix.size(), prefix) == 0)
            names.push_back(entry.szModule);
    }
    return names;
}

// preloadTable ends with a row whose fileName is null; every row before it must hold no module.
void expectAllRowsEmpty() {
    for (const PreloadRow* row = preloadTable; row->fileName; ++row)
        EXPECT_FALSE(row->module) << row->fileName;
}

// --- joinLibraryPath -------------------------------------------------------

struct JoinCase {
    const char* directory;
    const char* fileName;
    const char* expected;
};

// Forward slashes become backslashes and a trailing backslash is not doubled, but a trailing
// forward slash is converted and still followed by a separator: "C:/x/" + "a.dll" gives
// C:\x\\a.dll.
TEST(JoinLibraryPath, UsesBackslashesAndOneSeparator) {
    const JoinCase cases[] = {
        {"C:\\lib", "a.dll", "C:\\lib\\a.dll"},
        {"C:\\lib\\", "a.dll", "C:\\lib\\a.dll"},
        {"C:/lib", "a.dll", "C:\\lib\\a.dll"},
        {"C:/x/", "a.dll", "C:\\x\\\\a.dll"},  // a trailing slash is no separator
        {"", "a.dll", "a.dll"},
        {"", "sub/a.dll", "sub\\a.dll"},
        {"\\\\server\\share", "a.dll", "\\\\server\\share\\a.dll"},
        {"C:\\lib", "", "C:\\lib\\"},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(c.expected, joinLibraryPath(c.directory, c.fileName)) << c.directory << " + " << c.fileName;
}

// --- where dependencies come from --------------------------------------------

// A library's dependency missing from its folder is never taken from the
// current directory or PATH, where any program may have put a DLL of that
// name (a link may start the host in any directory).
TEST(LibraryDependencies, ComeFromTheLibrarysFolderNeverTheCurrentDirectoryOrPath) {
    TemporaryFolder library("library-dependencies");
    TemporaryFolder planted("library-dependencies-planted");
    // The dependency is taken from a sibling folder, so the test binary's own folder cannot supply
    // it during the refused load.
    const std::string needed = testBinaryDirectory() + "..\\probe-dependency\\library_probe_needed.dll";
    ASSERT_TRUE(CopyFileA((testBinaryDirectory() + "library_probe_dependent.dll").c_str(),
                          (library.path() + "\\dependent.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(needed.c_str(), (planted.path() + "\\library_probe_needed.dll").c_str(), FALSE));

    // The current directory and PATH are saved so both can be put back after the planted folder is
    // made the first place a default search would look.
    char directory[MAX_PATH] = {};
    ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, directory));
    std::vector<char> path(32768);
    // 32768 characters is the largest value an environment variable can hold; if PATH is unset the
    // length is 0 and it is restored as empty.
    const DWORD pathLength = GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size()));
    ASSERT_TRUE(SetCurrentDirectoryA(planted.path().c_str()));
    SetEnvironmentVariableA("PATH", (planted.path() + ";" + std::string(path.data(), pathLength)).c_str());
    {
        // dependent.dll is in its folder without its dependency, so the load must fail and nothing
        // may come from the planted copy.
        const UniqueModule refused = loadLibraryFile(library.path() + "\\dependent.dll");
        EXPECT_FALSE(refused);
        EXPECT_TRUE(modulesLoadedFrom(planted.path()).empty());
    }
    // Both settings are restored before the next ASSERT, so a failed assertion cannot leave the
    // process in the planted folder.
    SetCurrentDirectoryA(directory);
    SetEnvironmentVariableA("PATH", std::string(path.data(), pathLength).c_str());

    // Beside the library it is found.
    ASSERT_TRUE(CopyFileA(needed.c_str(), (library.path() + "\\library_probe_needed.dll").c_str(), FALSE));
    // With the dependency beside it, both modules load from the library folder; the names are
    // sorted because only the set is checked.
    const UniqueModule loaded = loadLibraryFile(library.path() + "\\dependent.dll");
    EXPECT_TRUE(loaded);
    EXPECT_EQ((std::vector<std::string>{"dependent.dll", "library_probe_needed.dll"}),
              [&] {
                  std::vector<std::string> names = modulesLoadedFrom(library.path());
                  std::sort(names.begin(), names.end());
                  return names;
              }());
}

// --- preloading ------------------------------------------------------------

class LibraryLoading : public ::testing::Test {
protected:
    // The folder is built once and shared by this fixture and ProductLibraryLoading; qo.dll fills
    // row 34 with the fallback probe, the client probe is copied as TESTCLIENT.dll and as ".dll"
    // for the empty client name, and outside.dll lies above lib.
    static void SetUpTestSuite() {
        folder = new LibraryFolder("library-loading");
        folder->copyBuilt("library_probe_fallback.dll", "qo.dll");
        folder->copyBuilt("library_probe_client.dll", "TESTCLIENT.dll");
        folder->copyBuilt("library_probe_client.dll", ".dll");
        folder->copyBuiltOutside("library_probe_client.dll", "outside.dll");
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // The preload table is global, so every test must leave each row released or later tests would
    // see its modules.
    void TearDown() override { expectAllRowsEmpty(); }

    static LibraryFolder* folder;
};

LibraryFolder* LibraryLoading::folder = nullptr;

TEST_F(LibraryLoading, PreloadsEveryRowInTableOrderWithProgress) {
    PleaseWaitSession session;
    PleaseWaitDialog* dialog = activeWaitDialog.load();
    ASSERT_NE(nullptr, dialog);

    preloadLibraries(folder->path());

    ASSERT_EQ(35, preloadRowCount());
    for (int row = 0; row < preloadRowCount(); ++row) {
        EXPECT_EQ(kTableFiles[row], preloadTable[row].fileName);
        const std::string path = folder->path() + "\\" + kTableFiles[row];
        // GetModuleHandleA with the full path returns the module loaded from that exact file, so
        // equality shows each row was loaded from the folder and not from elsewhere.
        EXPECT_EQ(GetModuleHandleA(path.c_str()), preloadTable[row].module.get()) << path;
        EXPECT_TRUE(preloadTable[row].module) << path;
    }
    EXPECT_EQ(kTableFiles, modulesLoadedFrom(folder->path()));
    const PleaseWaitProgress progress = dialog->progress();
    EXPECT_EQ(0, progress.progressMin);
    // The bar runs from 0 to 35, one step per row, and ends naming the last row, qo.dll.
    EXPECT_EQ(35, progress.progressMax);
    EXPECT_EQ(35, progress.progressValue);
    EXPECT_STREQ("qo.dll", progress.progressText);

    releasePreloadedLibraries();
    expectAllRowsEmpty();
    EXPECT_TRUE(modulesLoadedFrom(folder->path()).empty());
}

TEST_F(LibraryLoading, PreloadsWithoutADialog) {
    // Without a PleaseWaitSession there is no dialog; preloading must still load every row and log
    // no warning.
    ASSERT_EQ(nullptr, activeWaitDialog.load());
    LogCapture log;
    preloadLibraries(folder->path());
    EXPECT_EQ(kTableFiles, modulesLoadedFrom(folder->path()));
    releasePreloadedLibraries();
    EXPECT_TRUE(modulesLoadedFrom(folder->path()).empty());
    EXPECT_TRUE(log.linesStartingWith("W|").empty());
}

TEST_F(LibraryLoading, APreloadNotUndoneKeepsNoExtraReference) {
    preloadLibraries(folder->path());
    LogCapture log;
    // The second preload finds each row still filled and logs one warning per row, 35 in all, from
    // rbase.dll to qo.dll.
    preloadLibraries(folder->path());
    const auto warnings = log.linesStartingWith("W|Preload not undone for library: ");
    ASSERT_EQ(kTableFiles.size(), warnings.size());
    EXPECT_EQ("W|Preload not undone for library: rbase.dll\n", warnings.front());
    EXPECT_EQ("W|Preload not undone for library: qo.dll\n", warnings.back());
    // One release is enough to unload every library again.
    releasePreloadedLibraries();
    EXPECT_TRUE(modulesLoadedFrom(folder->path()).empty());
}

TEST_F(LibraryLoading, ALibraryThatCannotBeFreedIsLoggedAndItsRowCleared) {
    static int notAModule = 0;
    // Row 2 (rxml.dll) gets a pointer that is not a module, so freeing it fails and is logged;
    // TearDown then checks the row was cleared anyway; the other rows are already empty, so only
    // one line is logged.
    preloadTable[2].module.reset(reinterpret_cast<HMODULE>(&notAModule));
    LogCapture log;
    releasePreloadedLibraries();
    EXPECT_EQ(std::vector<std::string>{"W|Unload failed for library: rxml.dll\n"}, log.lines());
}

TEST(LibraryPreload, SkipsRowsThatFailWithoutAdvancingTheBar) {
    // LibraryFolder copies only rows 0 to 33, so qo.dll is absent as well as rui.dll; 126 is
    // Windows' "module not found" code.
    LibraryFolder incomplete("library-preload-incomplete", {"rui.dll"});  // and no qo.dll
    PleaseWaitSession session;
    PleaseWaitDialog* dialog = activeWaitDialog.load();
    ASSERT_NE(nullptr, dialog);
    LogCapture log;

    preloadLibraries(incomplete.path());

    EXPECT_EQ((std::vector<std::string>{"W|Preload failed for library: rui.dll (err 126)\n",
                                        "W|Preload failed for library: qo.dll (err 126)\n"}),
              log.linesStartingWith("W|"));
    // Row 8 is rui.dll and stays empty, while row 9, regl.dll, still loads: a failure does not
    // stop the rows after it.
    EXPECT_FALSE(preloadTable[8].module);
    EXPECT_TRUE(preloadTable[9].module);
    const PleaseWaitProgress progress = dialog->progress();
    // 35 rows less 2 failures gives 33, and the text names clip-player.dll, row 33, because the
    // failed qo.dll did not move the bar.
    EXPECT_EQ(33, progress.progressValue);
    EXPECT_STREQ("clip-player.dll", progress.progressText);
    releasePreloadedLibraries();
    expectAllRowsEmpty();
}

// --- loading the product library -----------------------------------------------

struct LoadCase {
    const char* name;
    const char* client;
    const char* fallback;
    const char* loadedFile;  // null: nothing loaded
    const char* identity;
    const char* logLine;     // the one warning or error expected, if any
};

// Deriving from LibraryLoading shares its folder and its TearDown check that every preload row is
// released.
class ProductLibraryLoading : public LibraryLoading, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ProductLibraryLoading, TriesTheClientLibraryThenTheFallback) {
    const LoadCase& c = GetParam();
    LogCapture log;
    // The client name is given without extension ("TESTCLIENT" loads TESTCLIENT.dll, "" loads
    // ".dll"), the fallback with one; the call preloads, shows and removes the dialog itself.
    HMODULE module = loadProductLibrary(c.client, c.fallback, folder->path());

    std::vector<std::string> problems = log.linesStartingWith("W|");
    for (const std::string& line : log.linesStartingWith("E|"))
        problems.push_back(line);
    // Warnings and errors are joined, and a case expects at most one such line.
    EXPECT_EQ(c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{}, problems);

    // The preloaded libraries are let go and the dialog is gone.
    expectAllRowsEmpty();
    EXPECT_EQ(nullptr, activeWaitDialog.load());
    // FindWindowA checks that the window of the dialog's class is gone, not only that the pointer
    // was cleared.
    EXPECT_EQ(nullptr, FindWindowA(kPleaseWaitClassName, nullptr));

    if (!c.loadedFile) {
        EXPECT_EQ(nullptr, module);
        EXPECT_TRUE(modulesLoadedFrom(folder->path()).empty());
        return;
    }
    ASSERT_NE(nullptr, module);
    // After the preload is released only the product library itself stays loaded from the folder.
    EXPECT_EQ(std::vector<std::string>{c.loadedFile}, modulesLoadedFrom(folder->path()));
    using Identity = const char*(__cdecl*)();
    // The cast goes through void (*)() to change FARPROC's function type; probeIdentity tells
    // which probe was loaded, "client" or "fallback", whatever file name it was loaded under.
    auto identity = reinterpret_cast<Identity>(reinterpret_cast<void (*)()>(GetProcAddress(module, "probeIdentity")));
    ASSERT_NE(nullptr, identity);
    EXPECT_STREQ(c.identity, identity());

    unloadProductLibrary(module);
    EXPECT_TRUE(modulesLoadedFrom(folder->path()).empty());
}

// Makes gtest print a case by its name instead of its raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

// Each client that is not a plain file name (a parent folder, forward slashes, a drive, a
// wildcard) is refused with a warning and the fallback is loaded, though outside.dll exists where
// "..\\outside" would lead; a client with no file in the folder falls back silently.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductLibraryLoading,
    ::testing::Values(
        LoadCase{"ClientLibrary", "TESTCLIENT", "qo.dll", "TESTCLIENT.dll", "client", nullptr},
        LoadCase{"FallbackWithoutClientLibrary", "QUORVELMEET", "qo.dll", "qo.dll", "fallback", nullptr},
        LoadCase{"EmptyClientNamesTheFileDotDll", "", "qo.dll", ".dll", "client", nullptr},
        LoadCase{"NeitherFound", "QUORVELMEET", "absent.dll", nullptr, nullptr,
                 "E|Failed to load library (err 126)\n"},
        LoadCase{"ClientLeadingOutOfTheFolder", "..\\outside", "qo.dll", "qo.dll", "fallback",
                 "W|Library name is not a plain file name: ..\\outside\n"},
        LoadCase{"ClientWithSlashes", "../outside", "qo.dll", "qo.dll", "fallback",
                 "W|Library name is not a plain file name: ../outside\n"},
        LoadCase{"ClientWithADrive", "C:outside", "qo.dll", "qo.dll", "fallback",
                 "W|Library name is not a plain file name: C:outside\n"},
        LoadCase{"ClientWithAWildcard", "TESTCLIENT*", "qo.dll", "qo.dll", "fallback",
                 "W|Library name is not a plain file name: TESTCLIENT*\n"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// A load and an unload say at Debug level where they are, one line a step:
// what the start-up and reset benchmarks time the steps by.
TEST_F(LibraryLoading, ALoadAndAnUnloadMarkEachStepAtDebugLevel) {
    LogCapture log;
    HMODULE module = loadProductLibrary("ABSENT", "absent.dll", folder->path());
    EXPECT_EQ(nullptr, module);
    module = loadProductLibrary("TESTCLIENT", "qo.dll", folder->path());
    ASSERT_NE(nullptr, module);
    unloadProductLibrary(module);
    // Each load shows the dialog and preloads, logs whether the product library loaded, then
    // releases the preload and removes the dialog; a failed load runs the same release steps.
    const std::vector<std::string> load = {"D|loadProductLibrary:dialog up\n", "D|loadProductLibrary:preloaded\n"};
    const std::vector<std::string> done = {"D|loadProductLibrary:preload released\n",
                                           "D|loadProductLibrary:dialog gone\n"};
    std::vector<std::string> expected = load;
    expected.push_back("D|loadProductLibrary:product library not loaded\n");
    expected.insert(expected.end(), done.begin(), done.end());
    expected.insert(expected.end(), load.begin(), load.end());
    expected.push_back("D|loadProductLibrary:product library loaded\n");
    expected.insert(expected.end(), done.begin(), done.end());
    expected.push_back("D|unloadProductLibrary:released\n");
    EXPECT_EQ(expected, log.linesStartingWith("D|"));
}

// --- unloading -------------------------------------------------------------

void calledNever() {}

// The names of the bound entry points, in order.
std::vector<std::string> boundEntryPoints() {
    std::vector<std::string> bound;
    // forEachEntryPoint passes each binding with its name; a binding counts as bound when its
    // loaded pointer is not null.
    forEachEntryPoint(entryPoints, [&](auto& binding, const char* name) {
        if (binding.load())
            bound.push_back(name);
    });
    return bound;
}

TEST(UnloadProductLibrary, UnbindsAllThirteenEntryPointsAlsoWithoutAModule) {
    // Each binding gets calledNever cast to its own function type, only so that it is not null; it
    // is never called.
    forEachEntryPoint(entryPoints, [](auto& binding, const char*) {
        using Fn = decltype(binding.load());
        binding.store(reinterpret_cast<Fn>(&calledNever));
    });
    // Every binding is bound now, the thirteen of the library's contract.
    ASSERT_EQ(13u, boundEntryPoints().size());

    // A null module still clears every binding.
    unloadProductLibrary(nullptr);

    EXPECT_EQ(std::vector<std::string>{}, boundEntryPoints());
}

}  // namespace
