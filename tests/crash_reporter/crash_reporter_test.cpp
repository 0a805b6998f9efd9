// The crash reporter's operations in process, called through the ordinal
// imports the host uses.
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "crash_reporter.h"
#include "debug_harness.h"
#include "test_files.h"
#include "unique_handle.h"

namespace {

// Calls the crash reporter's install, uninstall, attachment, screenshot and error-text functions
// inside this process, checking each result, the error text left after it, and which exception
// filter or signal handler is in place. CrashReporterTest puts its own filter and SIGABRT handler
// in place before each test. After uninstalling, it restores whatever was there before, so a test
// can tell by address whether the reporter took a handler over or left it alone. Refused records,
// attachment names and error-text buffer sizes are parameterized cases, each group sharing one
// body. One test loads a lone copy of the reporter DLL and reaches its functions by ordinal.
std::string lastErrorText() {
    char text[CRASH_REPORTER_ERROR_TEXT_SIZE] = {};
    crashReporterLastErrorText(text, sizeof text);
    return text;
}

// Everything not set here is zero or null. The size field carries sizeof, which the refused cases
// show must be 104.
CrashReporterInstallInfo validRecord() {
    CrashReporterInstallInfo info = {};
    info.size = sizeof info;
    info.applicationName = "reporter test";
    info.flags = CRASH_HANDLER_ALL;
    return info;
}

// Returns the module containing the address without adding a reference, or null when the address
// lies in no module.
HMODULE moduleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &module);
    return module;
}

// The filter in place now, left in place.
LPTOP_LEVEL_EXCEPTION_FILTER currentFilter() {
    // There is no query call, so the filter is swapped out and put straight back; the returned
    // pointer is the one in place.
    const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(current);
    return current;
}

using SignalFunction = void(__cdecl*)(int);

// Same swap-and-restore approach for a C runtime signal handler.
SignalFunction currentSignalHandler(int signal) {
    const SignalFunction current = std::signal(signal, SIG_DFL);
    std::signal(signal, current);
    return current;
}

// Never handles anything; tests recognise it only by its address.
LONG WINAPI testFilter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}

void __cdecl testSignalHandler(int) {}

class CrashReporterTest : public testing::Test {
protected:
    void SetUp() override {
        previousFilter_ = SetUnhandledExceptionFilter(testFilter);
        previousAbort_ = std::signal(SIGABRT, testSignalHandler);
    }
    void TearDown() override {
        // Uninstalling first lets the reporter hand back testFilter before the earlier filter is
        // restored. When nothing is installed, uninstall just fails with "not installed".
        crashReporterUninstall();
        SetUnhandledExceptionFilter(previousFilter_);
        std::signal(SIGABRT, previousAbort_);
    }

    // Looks up an already loaded DLL without a reference; null if it is not loaded, which the
    // first test asserts against.
    const HMODULE reporter_ = GetModuleHandleA("CrashRpt1403.dll");

private:
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter_ = nullptr;
    SignalFunction previousAbort_ = nullptr;
};

TEST_F(CrashReporterTest, InstallTakesOverTheFilterAndUninstallGivesItBack) {
    ASSERT_NE(nullptr, reporter_);
    CrashReporterInstallInfo info = validRecord();
    ASSERT_EQ(0, crashReporterInstall(&info)) << lastErrorText();
    EXPECT_EQ("OK", lastErrorText());
    // The filter's address lies inside the reporter DLL, so install replaced testFilter with the
    // reporter's own filter.
    EXPECT_EQ(reporter_, moduleOf(reinterpret_cast<const void*>(currentFilter())));
    EXPECT_EQ(reporter_, moduleOf(reinterpret_cast<const void*>(currentSignalHandler(SIGABRT))));

    EXPECT_EQ(0, crashReporterUninstall()) << lastErrorText();
    // Uninstall restores exactly the filter and handler that were in place before install.
    EXPECT_EQ(&testFilter, currentFilter());
    EXPECT_EQ(&testSignalHandler, currentSignalHandler(SIGABRT));
}

TEST_F(CrashReporterTest, FlagsChooseTheHandlers) {
    CrashReporterInstallInfo info = validRecord();
    // Only the SIGSEGV flag: the filter and the SIGABRT handler must stay the test's own.
    info.flags = CRASH_HANDLER_SIGSEGV;
    ASSERT_EQ(0, crashReporterInstall(&info)) << lastErrorText();
    EXPECT_EQ(&testFilter, currentFilter());
    EXPECT_EQ(&testSignalHandler, currentSignalHandler(SIGABRT));
    EXPECT_EQ(reporter_, moduleOf(reinterpret_cast<const void*>(currentSignalHandler(SIGSEGV))));
    EXPECT_EQ(0, crashReporterUninstall());
    EXPECT_NE(reporter_, moduleOf(reinterpret_cast<const void*>(currentSignalHandler(SIGSEGV))));
}

// A folder name longer than any path: the hand-off has no room for it.
const char kLongFolder[] =
    "C:\\reports\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

struct RefusedRecord {
    const char* name;
    WORD size;
    const char* reportFolder;
    const char* errorText;
};

class RefusedInstall : public CrashReporterTest, public testing::WithParamInterface<RefusedRecord> {};

// A refused install takes over nothing, and a later uninstall finds nothing installed.
TEST_P(RefusedInstall, LeavesTheFilterAndSaysWhy) {
    CrashReporterInstallInfo info = validRecord();
    info.size = GetParam().size;
    info.reportFolder = GetParam().reportFolder;
    EXPECT_NE(0, crashReporterInstall(&info));
    EXPECT_EQ(GetParam().errorText, lastErrorText());
    EXPECT_EQ(&testFilter, currentFilter());
    EXPECT_NE(0, crashReporterUninstall());
    EXPECT_EQ("The crash reporter is not installed.", lastErrorText());
}

// Every size except exactly 104 is refused, shorter or longer. A correctly sized record is still
// refused when a text will not fit.
INSTANTIATE_TEST_SUITE_P(Records, RefusedInstall, testing::Values(
    RefusedRecord{"Zero", 0, nullptr, "The install record's size is 0; it must be 104."},
    RefusedRecord{"OneShort", 103, nullptr, "The install record's size is 103; it must be 104."},
    RefusedRecord{"WithoutTheReservedTail", 96, nullptr, "The install record's size is 96; it must be 104."},
    RefusedRecord{"OneLong", 105, nullptr, "The install record's size is 105; it must be 104."},
    RefusedRecord{"AReportFolderLongerThanAPath", 104, kLongFolder, "A text of the install record is too long."}),
    [](const testing::TestParamInfo<RefusedRecord>& info) { return std::string(info.param.name); });

// A null record, then a second install while one is active, are both refused without uninstalling
// the first.
TEST_F(CrashReporterTest, RefusesAMissingRecordAndASecondInstall) {
    EXPECT_NE(0, crashReporterInstall(nullptr));
    EXPECT_EQ("The install record is missing.", lastErrorText());
    CrashReporterInstallInfo info = validRecord();
    ASSERT_EQ(0, crashReporterInstall(&info));
    EXPECT_NE(0, crashReporterInstall(&info));
    EXPECT_EQ("The crash reporter is already installed.", lastErrorText());
}

TEST_F(CrashReporterTest, AttachmentsNeedAnInstalledReporter) {
    EXPECT_NE(0, crashReporterAddFile("C:\\x\\app.log", nullptr, "Log File", CRASH_FILE_MAKE_COPY));
    EXPECT_EQ("The crash reporter is not installed.", lastErrorText());
    EXPECT_NE(0, crashReporterAddScreenshot(CRASH_SCREENSHOT_MAIN_WINDOW, 0));
    EXPECT_EQ("The crash reporter is not installed.", lastErrorText());
}

struct Attachment {
    const char* path;
    const char* destinationName;
    // With destinationName null, the name in the report is the last part of path.
    const char* errorText;  // null: accepted
};

class AttachedFileNames : public CrashReporterTest, public testing::WithParamInterface<Attachment> {};

// A file's name in the report must stay inside the report folder and not
// take the name of another part of the report.
TEST_P(AttachedFileNames, AreCheckedWhenTheFileIsAdded) {
    CrashReporterInstallInfo info = validRecord();
    ASSERT_EQ(0, crashReporterInstall(&info));
    // Attached first, so later cases can collide with its name.
    ASSERT_EQ(0, crashReporterAddFile("C:\\logs\\first.log", nullptr, "first", CRASH_FILE_MAKE_COPY));
    const Attachment& a = GetParam();
    const int result = crashReporterAddFile(a.path, a.destinationName, "second", CRASH_FILE_MAKE_COPY);
    if (a.errorText) {
        EXPECT_NE(0, result);
        EXPECT_EQ(a.errorText, lastErrorText());
    } else {
        EXPECT_EQ(0, result) << lastErrorText();
    }
}

// Names collide regardless of case, with earlier files and with the report's own parts
// (report.txt, crashdump.dmp). A path ending in a backslash yields an empty name. Separators, a
// drive colon, "..", or an empty name are refused. The same source file is accepted again under
// another name.
INSTANTIATE_TEST_SUITE_P(Names, AttachedFileNames, testing::Values(
    Attachment{"C:\\logs\\second.log", nullptr, nullptr},
    Attachment{"C:\\logs\\first.log", "copy of first.log", nullptr},
    Attachment{"C:\\other\\FIRST.LOG", nullptr, "The report already has a file named \"FIRST.LOG\"."},
    Attachment{"C:\\logs\\a.log", "report.txt", "The report already has a file named \"report.txt\"."},
    Attachment{"C:\\logs\\a.log", "CrashDump.dmp", "The report already has a file named \"CrashDump.dmp\"."},
    Attachment{"C:\\logs\\a.log", "..", "\"..\" is not a plain file name."},
    Attachment{"C:\\logs\\a.log", "..\\..\\evil.dll", "\"..\\..\\evil.dll\" is not a plain file name."},
    Attachment{"C:\\logs\\a.log", "sub/evil.log", "\"sub/evil.log\" is not a plain file name."},
    Attachment{"C:\\logs\\a.log", "C:evil.log", "\"C:evil.log\" is not a plain file name."},
    Attachment{"C:\\logs\\a.log", "", "\"\" is not a plain file name."},
    Attachment{"C:\\logs\\", nullptr, "\"\" is not a plain file name."},
    Attachment{"", nullptr, "No file given."},
    Attachment{nullptr, nullptr, "No file given."}));

TEST_F(CrashReporterTest, AReportTakesAtMostEightFiles) {
    CrashReporterInstallInfo info = validRecord();
    ASSERT_EQ(0, crashReporterInstall(&info));
    // Files 0 to 7 fill the report; the ninth attempt below must be refused.
    for (int i = 0; i < 8; ++i) {
        const std::string path = "C:\\logs\\file" + std::to_string(i) + ".log";
        EXPECT_EQ(0, crashReporterAddFile(path.c_str(), nullptr, "log", CRASH_FILE_MAKE_COPY)) << lastErrorText();
    }
    EXPECT_NE(0, crashReporterAddFile("C:\\logs\\ninth.log", nullptr, "log", CRASH_FILE_MAKE_COPY));
    EXPECT_EQ("The report already has the most files it can take.", lastErrorText());
}

using InstallFunction = int(WINAPI*)(const CrashReporterInstallInfo*);
using ErrorTextFunction = int(WINAPI*)(LPSTR, UINT);

// The sender is only ever the one beside the reporter: a reporter copied
// alone into another folder, however the record names the sender's folder,
// refuses to install.
TEST(CrashReporterSender, IsOnlyTakenFromTheReportersOwnFolder) {
    TemporaryFolder folder("reporter alone");
    const std::string copy = folder.path() + "\\CrashRpt1403.dll";
    // TRUE makes the copy fail if the file exists, so a DLL is never silently reused.
    ASSERT_TRUE(CopyFileA((testBinaryDirectory() + "CrashRpt1403.dll").c_str(), copy.c_str(), TRUE));
    {
        // The inner block frees the copy before the TemporaryFolder leaves scope.
        // LOAD_WITH_ALTERED_SEARCH_PATH makes the copy's own folder the start of its dependency
        // search.
        UniqueModule reporter(LoadLibraryExA(copy.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        ASSERT_TRUE(reporter);
        // Ordinals 8 and 24 are cast to the install and error-text signatures declared above.
        const auto install = reinterpret_cast<InstallFunction>(
            reinterpret_cast<void*>(GetProcAddress(reporter.get(), MAKEINTRESOURCEA(8))));
        const auto errorText = reinterpret_cast<ErrorTextFunction>(
            reinterpret_cast<void*>(GetProcAddress(reporter.get(), MAKEINTRESOURCEA(24))));
        ASSERT_TRUE(install && errorText);
        std::string binaries = testBinaryDirectory();
        binaries.pop_back();
        CrashReporterInstallInfo info = validRecord();
        info.senderDirectory = binaries.c_str();  // where a sender is, but not the reporter's folder
        EXPECT_NE(0, install(&info));
        char text[CRASH_REPORTER_ERROR_TEXT_SIZE] = {};
        errorText(text, sizeof text);
        // The message names the copy's folder, not the one given in the record.
        EXPECT_EQ("The crash sender " + folder.path() + "\\qmCrashSender.exe is missing.", std::string(text));
    }
}

TEST_F(CrashReporterTest, ScreenshotIsOfTheMainWindowOnly) {
    CrashReporterInstallInfo info = validRecord();
    ASSERT_EQ(0, crashReporterInstall(&info));
    // The removable flag alone is refused; combined with the main-window flag it is accepted.
    EXPECT_NE(0, crashReporterAddScreenshot(CRASH_SCREENSHOT_USER_REMOVABLE, 0));
    EXPECT_EQ("Only a screenshot of the main window is supported.", lastErrorText());
    EXPECT_EQ(0, crashReporterAddScreenshot(CRASH_SCREENSHOT_MAIN_WINDOW | CRASH_SCREENSHOT_USER_REMOVABLE, 0));
}

struct TextBuffer {
    UINT size;
    int result;
    const char* text;
};

class LastErrorTextBuffer : public CrashReporterTest, public testing::WithParamInterface<TextBuffer> {};

TEST_P(LastErrorTextBuffer, IsFilledWithinItsSize) {
    crashReporterInstall(nullptr);  // "The install record is missing."
    char buffer[64];
    // Filled with '#' so any byte written past the given size shows up.
    std::memset(buffer, '#', sizeof buffer);
    // The text is cut to size - 1 characters plus a terminator, and the copied length is returned.
    // With size 4 the buffer holds "The", the result is 3, and buffer[4] remains '#'.
    EXPECT_EQ(GetParam().result, crashReporterLastErrorText(buffer, GetParam().size));
    EXPECT_STREQ(GetParam().text, buffer);
    EXPECT_EQ('#', buffer[GetParam().size]);  // nothing written past the size
}

// The message has 30 characters, so 31 holds it exactly and 40 changes nothing.
INSTANTIATE_TEST_SUITE_P(Sizes, LastErrorTextBuffer, testing::Values(
    TextBuffer{1, 0, ""},
    TextBuffer{4, 3, "The"},
    TextBuffer{31, 30, "The install record is missing."},
    TextBuffer{40, 30, "The install record is missing."}));

TEST(CrashReporterLastErrorText, RefusesANullOrEmptyBuffer) {
    char buffer[4] = "abc";
    EXPECT_EQ(-1, crashReporterLastErrorText(nullptr, 10));
    // Null or zero-sized buffers return -1 without writing, so "abc" survives.
    EXPECT_EQ(-1, crashReporterLastErrorText(buffer, 0));
    EXPECT_STREQ("abc", buffer);
}

}  // namespace
