// The crash reporter in a real process: crash_probe installs it and crashes,
// and the report it leaves is read back here, the minidump included; then
// the host's own crash reporting, with a crash of the real host.
#include <windows.h>
#include <dbghelp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crash_probe_protocol.h"
#include "crash_run.h"
#include "debug_harness.h"
#include "test_files.h"
#include "test_installation.h"
#include "unique_handle.h"

namespace {

// Runs crash_probe as a child process with a report folder, a minidump type and a log file, then
// opens what the reporter wrote there. MinidumpFile walks the minidump header, its stream
// directory and its streams, and expectScreenshotOfProbeWindow checks the screenshot as a 24-bit
// bitmap. report.txt and queue.txt are searched for fixed lines. The CrashReport cases share one
// body and differ only in how the probe crashes and which exit and exception codes follow. The
// remaining tests run the probe or the host under runUnderDebugger and compare the reporter's
// trace lines instead; there the debugger takes any crash, so no report is written.
constexpr DWORD kProbeTimeoutMs = 10 * 60 * 1000;
constexpr DWORD kStatusFatalAppExit = 0x40000015;
// The abort case expects the process to end with this code while its minidump records
// kStatusFatalAppExit, so the two codes are compared separately.
constexpr DWORD kAbortExitCode = 3;
// Formatted by probeCommand as "0", which is why the clean run's trace expects "minidump type
// 0x0".
constexpr DWORD kMiniDumpNormal = 0;
constexpr ULONG32 kMinidumpSignature = 0x504D444D;  // "MDMP"
const char kLogText[] = "first line of the probe's log\r\nsecond line\r\n";

// Builds the quoted probe.exe path, the mode, the quoted report folder, the type in upper-case hex
// without a prefix, and the quoted log file. For example, 0x8190B becomes 8190B. Quoting keeps
// folders such as "crash report" as single arguments, and a DWORD needs at most 8 of the 16
// characters.
std::string probeCommand(const std::string& mode, const std::string& reportFolder, DWORD minidumpType,
                         const std::string& logFile) {
    char type[16] = {};
    std::snprintf(type, sizeof type, "%lX", minidumpType);
    return "\"" + testBinaryDirectory() + "crash_probe.exe\" " + mode + " \"" + reportFolder + "\" " + type + " \"" +
           logFile + "\"";
}

// No extra variables; an empty temporaryFolder leaves the child with this process's environment.
// After ten minutes runCrashing ends the probe and returns 0xDEAD, which fails the exit-code
// checks.
DWORD runProbe(const std::string& commandLine, const std::string& temporaryFolder = {}) {
    return runCrashing(commandLine, temporaryFolder, {}, kProbeTimeoutMs);
}

// Reads pieces of a minidump the way a debugger finds them: header, stream
// directory, then each stream by its offset.
class MinidumpFile {
public:
    // If the file did not open, every read below fails, so the checks report failure instead of
    // reading stale bytes.
    explicit MinidumpFile(const std::string& path)
        : file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}

    // Seeks to an absolute offset and succeeds only when exactly `size` bytes arrive, so a
    // truncated dump fails instead of leaving a structure partly filled.
    bool read(ULONG64 offset, void* buffer, DWORD size) const {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        DWORD got = 0;
        return file_ && SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN) &&
               ReadFile(file_.get(), buffer, size, &got, nullptr) && got == size;
    }

    bool header(MINIDUMP_HEADER& header) const { return read(0, &header, sizeof header); }

    // The directory holds NumberOfStreams entries of 12 bytes each at StreamDirectoryRva. With the
    // directory at 0x20, entry 2 is read at 0x38. The first entry of the wanted type wins; no
    // match or a failed read gives false.
    bool findStream(ULONG32 type, MINIDUMP_LOCATION_DESCRIPTOR& location) const {
        MINIDUMP_HEADER head = {};
        if (!header(head))
            return false;
        for (ULONG32 i = 0; i < head.NumberOfStreams; ++i) {
            MINIDUMP_DIRECTORY entry = {};
            if (!read(head.StreamDirectoryRva + i * sizeof entry, &entry, sizeof entry))
                return false;
            if (entry.StreamType == type) {
                location = entry.Location;
                return true;
            }
        }
        return false;
    }

    // The module list stream is a ULONG32 count followed by that many MINIDUMP_MODULE records.
    // Each name is a ULONG32 byte length followed by UTF-16 text. A failed read stops the walk and
    // returns the names found so far, possibly none.
    std::vector<std::string> moduleNames() const {
        std::vector<std::string> names;
        MINIDUMP_LOCATION_DESCRIPTOR location = {};
        ULONG32 count = 0;
        if (!findStream(ModuleListStream, location) || !read(location.Rva, &count, sizeof count))
            return names;
        for (ULONG32 i = 0; i < count; ++i) {
            MINIDUMP_MODULE module = {};
            ULONG32 length = 0;
            if (!read(location.Rva + sizeof count + i * sizeof module, &module, sizeof module) ||
                !read(module.ModuleNameRva, &length, sizeof length))
                break;
            // The length is in bytes, so a 24-byte name becomes 12 characters.
            std::wstring wide(length / sizeof(wchar_t), L'\0');
            if (!wide.empty() && !read(module.ModuleNameRva + sizeof length, &wide[0], length))
                break;
            // Each character is narrowed to its low byte; the names compared later are plain
            // ASCII.
            names.push_back(std::string(wide.begin(), wide.end()));
        }
        return names;
    }

private:
    UniqueFileHandle file_;
};

// Compares only the part after the last backslash or slash, ignoring case. Without a separator,
// find_last_of gives npos, and npos + 1 is 0, so the whole name is compared. For example,
// "C:\bin\CRASH_PROBE.EXE" matches "crash_probe.exe".
bool hasModule(const std::vector<std::string>& names, const std::string& fileName) {
    for (const std::string& name : names) {
        const std::string tail = name.substr(name.find_last_of("\\/") + 1);
        if (lstrcmpiA(tail.c_str(), fileName.c_str()) == 0)
            return true;
    }
    return false;
}

// A failed ASSERT here returns only from this helper, so the calling test still runs its later
// checks.
void expectMinidump(const std::string& path, DWORD exceptionCode, const char* program = "crash_probe.exe") {
    const MinidumpFile dump(path);
    MINIDUMP_HEADER header = {};
    ASSERT_TRUE(dump.header(header)) << path;
    EXPECT_EQ(kMinidumpSignature, header.Signature);
    // Only the low word of Version is compared; the high word is not checked.
    EXPECT_EQ(static_cast<ULONG32>(MINIDUMP_VERSION), header.Version & 0xFFFF);

    MINIDUMP_LOCATION_DESCRIPTOR location = {};
    ASSERT_TRUE(dump.findStream(ExceptionStream, location));
    MINIDUMP_EXCEPTION_STREAM exception = {};
    ASSERT_TRUE(dump.read(location.Rva, &exception, sizeof exception));
    EXPECT_EQ(exceptionCode, exception.ExceptionRecord.ExceptionCode);
    // A zero-sized context would mean the crashing thread's registers were not saved.
    EXPECT_NE(0u, exception.ThreadContext.DataSize);

    const std::vector<std::string> modules = dump.moduleNames();
    EXPECT_TRUE(hasModule(modules, program));
    EXPECT_TRUE(hasModule(modules, "CrashRpt1403.dll"));
}

// The probe's window as the screenshot shows it: its size, and its colour in
// the middle of the client area.
void expectScreenshotOfProbeWindow(const std::string& path) {
    // The file is expected to hold a file header, an info header and uncompressed 24-bit rows with
    // nothing after them.
    const std::string bytes = readWholeFile(path);
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    ASSERT_GE(bytes.size(), sizeof file + sizeof info) << path;
    std::memcpy(&file, bytes.data(), sizeof file);
    std::memcpy(&info, bytes.data() + sizeof file, sizeof info);
    EXPECT_EQ(0x4D42, file.bfType);
    EXPECT_EQ(bytes.size(), file.bfSize);
    EXPECT_EQ(kProbeWindowWidth, info.biWidth);
    EXPECT_EQ(kProbeWindowHeight, info.biHeight);
    ASSERT_EQ(24, info.biBitCount);
    // Each row is padded to a multiple of 4 bytes; a width of 101 gives 303 bytes, padded to 304.
    const size_t stride = (static_cast<size_t>(info.biWidth) * 3 + 3) & ~size_t(3);
    // Pixel data must end exactly at the end of the file, which the bfSize check above also
    // requires.
    ASSERT_EQ(file.bfOffBits + stride * info.biHeight, bytes.size());
    // A positive height means rows are stored bottom-up. With a height of 200, row 50 from the top
    // is stored as row 149.
    const size_t at = file.bfOffBits + stride * (info.biHeight - 1 - kProbeColorY) + kProbeColorX * 3;
    // Each pixel is stored as blue, green, red, hence the reordering into RGB.
    const auto blue = static_cast<unsigned char>(bytes[at]);
    const auto green = static_cast<unsigned char>(bytes[at + 1]);
    const auto red = static_cast<unsigned char>(bytes[at + 2]);
    EXPECT_EQ(kProbeColor, RGB(red, green, blue));
}

struct CrashCase {
    const char* mode;
    DWORD exitCode;       // 0: a memory fault, whose code the emulator here may change
    DWORD exceptionCode;  // 0: the exit code
    const char* reason;
};

// True when both top bits are set; 0xC0000005 passes and 0x40000015 does not.
bool isErrorStatus(DWORD code) {
    return (code & 0xC0000000) == 0xC0000000;
}

class CrashReport : public testing::TestWithParam<CrashCase> {
protected:
    // gtest builds a new fixture for every case, so each case writes into a fresh folder.
    TemporaryFolder folder_{"crash report"};
};

TEST_P(CrashReport, HoldsTheMinidumpTheLogAndTheScreenshot) {
    const CrashCase& c = GetParam();
    const std::string logFile = folder_.path() + "\\probe.log";
    // The report must hold a byte-for-byte copy of this file under the same name.
    writeWholeFile(logFile, kLogText);
    const std::string reports = folder_.path() + "\\reports";

    const DWORD exitCode = runProbe(probeCommand(c.mode, reports, kMiniDumpNormal, logFile));
    // For memory faults only the error severity of the exit code is checked.
    if (c.exitCode)
        EXPECT_EQ(c.exitCode, exitCode);
    else
        EXPECT_TRUE(isErrorStatus(exitCode)) << std::hex << exitCode;
    // When the case leaves it 0, the dump's exception code must equal the process's exit code.
    const DWORD exceptionCode = c.exceptionCode ? c.exceptionCode : exitCode;

    const std::vector<std::string> written = subfolders(reports);
    ASSERT_EQ(1u, written.size());
    // rfind with position 0 matches only at the start, making this a starts-with test.
    EXPECT_EQ(0u, written[0].rfind("crash_probe-", 0)) << written[0];
    const std::string report = reports + "\\" + written[0] + "\\";
    expectMinidump(report + "crashdump.dmp", exceptionCode);
    EXPECT_EQ(kLogText, readWholeFile(report + "probe.log"));
    expectScreenshotOfProbeWindow(report + "screenshot.bmp");

    const std::string description = readWholeFile(report + "report.txt");
    EXPECT_NE(std::string::npos, description.find("application: crash_probe\r\n"));
    EXPECT_NE(std::string::npos, description.find("version: 9.8.7.6\r\n"));
    EXPECT_NE(std::string::npos, description.find(std::string("reason: ") + c.reason + "\r\n"));
    char codeLine[64] = {};
    std::snprintf(codeLine, sizeof codeLine, "exception: code 0x%08lX at ", exceptionCode);
    EXPECT_NE(std::string::npos, description.find(codeLine)) << description;
    EXPECT_NE(std::string::npos, description.find("copied as probe.log"));
    // Without an upload address the report is kept, no one asked.
    EXPECT_NE(std::string::npos, readWholeFile(report + "queue.txt").find("\ndecision=keep\n"));
}

// In the raise case the thrown code is also the exit code. In the abort case they differ (3 and
// kStatusFatalAppExit). The reason line names the signal only for abort.
INSTANTIATE_TEST_SUITE_P(Crashes, CrashReport, testing::Values(
    CrashCase{"access-violation", 0, 0, "unhandled exception"},
    CrashCase{"thread-access-violation", 0, 0, "unhandled exception"},
    CrashCase{"raise", kProbeExceptionCode, kProbeExceptionCode, "unhandled exception"},
    CrashCase{"abort", kAbortExitCode, kStatusFatalAppExit, "signal SIGABRT (abort)"}));

// The report folder "-" sends reports under "<temp>\crash_probe crash reports", where temp is the
// TMP and TEMP set for the child only.
TEST(CrashReportFolder, IsInTheTemporaryFolderWithoutOneInTheRecord) {
    TemporaryFolder temporary("crash temp");
    const std::string logFile = temporary.path() + "\\probe.log";
    writeWholeFile(logFile, kLogText);

    EXPECT_EQ(kProbeExceptionCode, runProbe(probeCommand("raise", "-", kMiniDumpNormal, logFile), temporary.path()));

    const std::string reports = temporary.path() + "\\crash_probe crash reports";
    const std::vector<std::string> written = subfolders(reports);
    ASSERT_EQ(1u, written.size());
    expectMinidump(reports + "\\" + written[0] + "\\crashdump.dmp", kProbeExceptionCode);
}

// The host's own crash reporting: what it installed, read from the
// reporter's trace under a debugger (which takes the crash itself). The
// reports of real crashes of the host are crash_upload_tests'.
class HostCrash : public testing::Test {
protected:
    void SetUp() override {
        // Paths are built by appending file names to testBinaryDirectory, so it ends with a
        // separator, which pop_back strips for the record's folder.
        std::string libraries = testBinaryDirectory();
        libraries.pop_back();
        installation_.setText("libFilePath", libraries);
        installation_.setText("updateFilePath", folder_.path() + "\\staging");
    }

    // The client name makes the host crash while starting.
    std::string hostCommand() const {
        return "\"" + testBinaryDirectory() + "quorvelmeet.exe\" -product " + kProduct +
               " -client broken_crashes_at_start";
    }

    static constexpr const char* kProduct = "qmcrashtest";
    TemporaryFolder folder_{"host crash"};
    TestInstallation installation_{kProduct};
};

// The install record's flags and minidump type, as the reporter took them.
TEST_F(HostCrash, InstallsEveryHandlerWithTheInfoFieldsAndAFullDump) {
    // Started in a folder of its own, as a link may start it: the record's
    // sender folder is that folder, and the sender comes from the reporter's.
    DebugRunOptions options;
    // Starting in folder_ makes that folder, and not the binaries' folder, the record's sender
    // folder.
    options.workingDirectory = folder_.path();
    const DebugRun run = runUnderDebugger(hostCommand(), options);
    ASSERT_TRUE(run.started);
    const std::vector<std::string> installed = run.linesStartingWith("crash reporter: installed");
    // Exactly one install line: the host installs the reporter once.
    ASSERT_EQ(1u, installed.size());
    // Every handler (0x1FFF) and the additional-information fields
    // (0x200000); data segments, full memory (filtered), process thread
    // data, full memory information, thread information, module headers.
    EXPECT_EQ(0u, installed[0].find("crash reporter: installed (flags 0x201FFF, minidump type 0x8190B, reports in "))
        << installed[0];
    // On failure, prints the sender line actually traced, or says there was none.
    EXPECT_TRUE(run.hasLine("crash reporter: the sender folder " + folder_.path() +
                            " is not the reporter's own; the sender starts from " + testBinaryDirectory() + "\n"))
        << (run.linesStartingWith("crash reporter: the sender").empty() ? "no sender line"
                                                                        : run.linesStartingWith("crash reporter: the sender")[0]);
}

// The trace the reporter leaves on the debugger output, and no report from
// a run that does not crash.
TEST(CrashReporterTrace, InstallAndUninstallAreOnTheDebuggerOutput) {
    TemporaryFolder folder("crash trace");
    const std::string logFile = folder.path() + "\\probe.log";
    writeWholeFile(logFile, kLogText);
    const std::string reports = folder.path() + "\\reports";

    // The clean mode does not crash, so the probe must exit 0 after uninstalling.
    const DebugRun run = runUnderDebugger(probeCommand("clean", reports, kMiniDumpNormal, logFile));

    ASSERT_TRUE(run.started);
    EXPECT_EQ(0u, run.exitCode);
    const std::vector<std::string> expected = {
        "crash reporter: installed (flags 0x1FFF, minidump type 0x0, reports in " + reports + "\\)\n",
        "crash reporter: uninstalled\n"};
    // Both lines, in this order and with nothing else from the reporter: the flags here are the
    // probe's (0x1FFF), not the host's.
    EXPECT_EQ(expected, run.linesStartingWith("crash reporter:"));
    // No crash means no report subfolder.
    EXPECT_TRUE(subfolders(reports).empty());
}

// A debugger gets the crash before the process's filter: no report then.
TEST(CrashReporterTrace, UnderADebuggerTheDebuggerHasTheCrash) {
    TemporaryFolder folder("crash debugged");
    const std::string logFile = folder.path() + "\\probe.log";
    writeWholeFile(logFile, kLogText);
    const std::string reports = folder.path() + "\\reports";

    const DebugRun run = runUnderDebugger(probeCommand("raise", reports, kMiniDumpNormal, logFile));

    ASSERT_TRUE(run.started);
    // A timeout would mean the debugged crash hung instead of ending the probe.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(kProbeExceptionCode, run.exitCode);
    EXPECT_TRUE(subfolders(reports).empty());
}

}  // namespace
