/*
 * Writes one crash's report folder under the report root and returns the folder's name.
 * writeCrashReport first makes the folder. It then writes each part of the report (the exception
 * summary, the minidump, an optional screenshot and the attached files) and collects one line for
 * report.txt from each. Every helper returns its line whether or not it succeeded, so one failing
 * part does not stop the rest. Text that may carry launch parameters passes through
 * withTokensHidden before it is written. report.txt is written last, from the collected lines.
 */
#include "crash_report_writer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "logged_text.h"
#include "report_files.h"
#include "report_names.h"
#include "report_paths.h"
#include "unique_handle.h"
#include "window_screenshot.h"

namespace {

// A log larger than this is not copied: its token would have to be hidden
// in memory all at once.
constexpr size_t kMaxCopiedFileBytes = 64 * 1024 * 1024;

std::string formatText(const char* format, ...) {
    // The result is cut at 511 characters; vsnprintf always terminates the buffer.
    char buffer[512] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// `format` must take six unsigned fields, in the order year, month, day, hour, minute and second.
std::string utcTimestamp(const char* format) {
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    return formatText(format, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

// The folder's own name; the process id keeps two crashes of the same
// second apart.
std::string makeReportFolder(const CrashSettings& settings, DWORD processId) {
    if (!createDirectories(settings.reportRoot))
        return {};
    // The name is the application name, a UTC stamp and the process id, joined by hyphens.
    const std::string name = safeFolderName(settings.applicationName) + "-" +
                             utcTimestamp("%04u%02u%02uT%02u%02u%02uZ") + "-" + std::to_string(processId);
    // CreateDirectoryA fails when the folder already exists, so an existing folder is never
    // reused; the empty name then tells the caller that no folder was made.
    if (!CreateDirectoryA((settings.reportRoot + name).c_str(), nullptr))
        return {};
    return name;
}

std::string writeMinidump(const CrashSettings& settings, const CrashFacts& crash, HANDLE process, DWORD processId,
                          const MinidumpWriter& minidump, const std::string& folder) {
    // CREATE_NEW refuses to open an existing dump, and share mode 0 keeps other openers out while
    // the dump is written.
    UniqueFileHandle file(CreateFileA((folder + kDumpFileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return formatText("minidump: not written (cannot create the file, error %lu)", GetLastError());
    // The error code is read right after the failing call, before anything else can change it.
    if (!minidump.write(file.get(), process, processId, settings.minidumpType, crash))
        return formatText("minidump: failed (error 0x%08lX)", GetLastError());
    return formatText("minidump: %s (type 0x%lX)", kDumpFileName, settings.minidumpType);
}

// The copy goes through the token hiding: a log may hold the launch
// parameters, token included.
std::string attachFile(const AttachedFile& attached, const std::string& folder) {
    // The source path is hidden as well, since it is written into report.txt.
    const std::string line = "file: " + withTokensHidden(attached.path) + " (" + attached.description + ")";
    if (!attached.copy)
        return line + " not copied";
    std::string content;
    DWORD error = 0;
    // The whole file is read into memory, up to kMaxCopiedFileBytes, before its tokens are hidden.
    if (!readSmallFile(attached.path, kMaxCopiedFileBytes, content, error))
        return line + formatText(" not copied (error %lu)", error);
    // readCrashSettings keeps only plain names, so the copy lands inside the report folder. The
    // file is created new rather than overwritten.
    if (!writeNewFile(folder + attached.name, withTokensHidden(content), error))
        return line + formatText(" not copied (error %lu)", error);
    return line + " copied as " + attached.name;
}

std::string takeScreenshot(DWORD processId, const std::string& folder) {
    std::string error;
    if (!writeWindowScreenshot(findMainWindow(processId), folder + kScreenshotFileName, error))
        return "screenshot: none (" + error + ")";
    return std::string("screenshot: ") + kScreenshotFileName;
}

std::string describeException(const CrashFacts& crash, HANDLE process) {
    // Zero exception pointers means a signal, so only the substitute code is reported.
    if (crash.exceptionPointers == 0)
        return formatText("exception: code 0x%08lX at the signal (a code standing for it)", crash.substituteCode);
    EXCEPTION_POINTERS pointers = {};
    EXCEPTION_RECORD record = {};
    SIZE_T got = 0;
    // Both addresses belong to the crashed process: the first read fetches its EXCEPTION_POINTERS,
    // and the second fetches the record that they point to.
    if (!ReadProcessMemory(process, reinterpret_cast<void*>(static_cast<ULONG_PTR>(crash.exceptionPointers)),
                           &pointers, sizeof pointers, &got) ||
        !ReadProcessMemory(process, pointers.ExceptionRecord, &record, sizeof record, &got))
        return "exception: unreadable";
    return formatText("exception: code 0x%08lX at %p", record.ExceptionCode, record.ExceptionAddress);
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

}  // namespace

std::string writeCrashReport(const CrashSettings& settings, const CrashFacts& crash, HANDLE process,
                             DWORD processId, const MinidumpWriter& minidump) {
    const std::string name = makeReportFolder(settings, processId);
    if (name.empty()) {
        OutputDebugStringA("crash sender: unable to create a report folder\n");
        return {};
    }
    const std::string folder = settings.reportRoot + name + "\\";
    // The reason line names the signal when there is one, and otherwise says "unhandled
    // exception".
    const std::string reason =
        crash.reason == CrashReason::Signal ? "signal " + crash.signalName : std::string("unhandled exception");
    std::vector<std::string> lines = {
        "application: " + settings.applicationName,
        "version: " + settings.applicationVersion,
        "time: " + utcTimestamp("%04u-%02u-%02uT%02u:%02u:%02uZ"),
        formatText("process: %lu, thread: %lu", processId, crash.threadId),
        "command line: " + withTokensHidden(settings.commandLine),
        "reason: " + reason,
        describeException(crash, process),
        // Before anything else reads the process's memory.
        writeMinidump(settings, crash, process, processId, minidump, folder),
    };
    if (settings.screenshot)
        lines.push_back(takeScreenshot(processId, folder));
    for (const AttachedFile& attached : settings.files)
        lines.push_back(attachFile(attached, folder));
    DWORD error = 0;
    // A failure here is not reported; the folder's name is still returned.
    writeNewFile(folder + kDescriptionFileName, joinedLines(lines), error);
    OutputDebugStringA(("crash sender: report written to " + folder + "\n").c_str());
    return name;
}
