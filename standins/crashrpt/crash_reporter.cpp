// The exported operations. Each one catches everything: no exception may
// cross into a caller that could be built with another compiler.
#include "crash_reporter.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "crash_handlers.h"
#include "crash_handoff.h"
#include "last_error_text.h"
#include "plain_file_name.h"
#include "report_names.h"
#include "report_paths.h"
#include "sender_launch.h"
#include "unique_handle.h"

namespace {

// The exported operations' return codes; fail and succeed also set the last error text.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
// install rejects a record whose size field has any other value.
constexpr WORD kInstallInfoSize = 104;
#if defined(_M_IX86) || defined(__i386__)
// On 32-bit builds the compiler checks that the struct matches the size callers pass.
static_assert(sizeof(CrashReporterInstallInfo) == kInstallInfoSize, "the install record is 104 bytes on 32-bit");
#endif

// Everything a crash needs, made at install: the crash itself allocates nothing.
struct InstalledReporter {
    UniqueKernelHandle mapping;
    UniqueMappedView view;
    UniqueKernelHandle crashEvent;
    UniqueKernelHandle doneEvent;
    UniqueKernelHandle process;  // this process, for the sender to watch
    std::string senderFolder;
    // The sender is made on a thread of its own and held suspended until the
    // host's start-up is past, a crash comes or the reporter goes: the
    // start-up does not share the machine with a second program starting.
    UniqueKernelHandle starter;
    // Both events are manual-reset, so once set they stay set for every waiter, including a crash
    // handler that arrives late.
    UniqueKernelHandle senderHeld{CreateEventA(nullptr, TRUE, FALSE, nullptr)};  // the starter made it (or failed)
    UniqueKernelHandle ending{CreateEventA(nullptr, TRUE, FALSE, nullptr)};      // the reporter goes: let it run now
    // Readers wait on senderHeld before touching this, which orders the starter's writes before
    // their reads.
    HeldSender sender;  // written by the starter before senderHeld is set

    // The view maps exactly sizeof(CrashHandoff) bytes, so the block spans the whole view.
    CrashHandoff& block() const { return *static_cast<CrashHandoff*>(view.get()); }
};

DWORD WINAPI holdSenderThread(void* parameter) {
    auto& reporter = *static_cast<InstalledReporter*>(parameter);
    try {
        std::string error;
        const bool held = holdSender(reporter.senderFolder,
                                     {reporter.mapping.get(), reporter.crashEvent.get(), reporter.doneEvent.get(),
                                      reporter.process.get()},
                                     reporter.sender, error);
        // Set on success and failure alike, so a crash handler waiting on it does not sit out
        // kSenderStartWaitMs for a starter that gave up.
        SetEvent(reporter.senderHeld.get());
        if (!held) {
            OutputDebugStringA(("crash reporter: " + error + "\n").c_str());
            return 0;
        }
        // Holds the sender until kSenderHeldMs pass or uninstall sets `ending`; a crash during the
        // hold lets it run from the handler instead.
        WaitForSingleObject(reporter.ending.get(), kSenderHeldMs);
        letSenderRun(reporter.sender.thread.get(), reporter.sender.job.get());
    } catch (...) {
        // Also set on an exception, so no waiter on senderHeld is left waiting.
        SetEvent(reporter.senderHeld.get());
        OutputDebugStringA("crash reporter: the crash sender could not be started\n");
    }
    return 0;
}

std::mutex reporterMutex;
// The one installed reporter, null when none; always accessed under reporterMutex.
std::unique_ptr<InstalledReporter> installed;

std::string textOr(LPCSTR text, const std::string& fallback) {
    // A null or empty text gives the fallback: textOr("", "app") is "app".
    return text && *text ? std::string(text) : fallback;
}

std::string executableName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path ending in "game.exe" gives "game"; ".hidden" stays whole, because its only dot is at
    // position 0.
    std::string name = fileNamePart(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string defaultReportRoot(const std::string& applicationName) {
    char temporary[MAX_PATH + 1] = {};
    // The buffer holds MAX_PATH characters plus the terminator. A zero length or one above
    // MAX_PATH gives an empty root, which fillSettings rejects.
    const DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length > MAX_PATH)
        return {};
    return withTrailingSeparator(temporary) + safeFolderName(applicationName) + " crash reports\\";
}

// Copies `text` into a buffer of the block; false when it does not fit.
template <size_t Size>
bool putText(char (&buffer)[Size], const std::string& text) {
    // The terminator needs the last byte, so a 128-byte buffer takes at most 127 characters; a
    // longer text is refused, not cut.
    if (text.size() >= Size)
        return false;
    lstrcpynA(buffer, text.c_str(), Size);
    return true;
}

int fail(const std::string& text) {
    setLastErrorText(text);
    return kFailure;
}

int succeed() {
    setLastErrorText("OK");
    return kSuccess;
}

template <typename Operation>
int guarded(Operation operation) {
    try {
        // Any exception becomes kFailure with a last error text, so nothing leaves the exported
        // functions by throwing.
        return operation();
    } catch (const std::exception& error) {
        return fail(std::string("Internal error: ") + error.what());
    } catch (...) {
        return fail("Internal error.");
    }
}

// The block, the events and this process's handle, all inheritable only
// while the sender starts.
std::unique_ptr<InstalledReporter> makeChannel(std::string& error) {
    auto reporter = std::make_unique<InstalledReporter>();
    // A mapping of one CrashHandoff backed by no file; the view is only attempted when the mapping
    // exists.
    reporter->mapping.reset(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CrashHandoff), nullptr));
    if (reporter->mapping)
        reporter->view.reset(MapViewOfFile(reporter->mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(CrashHandoff)));
    // The crash event resets itself after waking one waiter; the done event stays set.
    reporter->crashEvent.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    reporter->doneEvent.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE process = nullptr;
    // Duplicating the pseudo-handle gives a real handle. Its rights are limited to querying,
    // reading memory, duplicating handles and waiting.
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &process,
                    PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE | SYNCHRONIZE, FALSE, 0);
    reporter->process.reset(process);
    // Any single missing handle fails the whole channel.
    if (!reporter->view || !reporter->crashEvent || !reporter->doneEvent || !reporter->process ||
        !reporter->senderHeld || !reporter->ending) {
        char text[96] = {};
        std::snprintf(text, sizeof text, "Unable to prepare the crash hand-off (error %lu).", GetLastError());
        error = text;
        return nullptr;
    }
    return reporter;
}

bool fillSettings(CrashHandoff& block, const CrashReporterInstallInfo& info, std::string& error) {
    block.version = kHandoffVersion;
    block.size = sizeof block;
    // Without a name in the record, the executable's name is used; it also names the default
    // report folder.
    const std::string applicationName = textOr(info.applicationName, executableName());
    const std::string reportRoot = info.reportFolder && *info.reportFolder
                                       ? withTrailingSeparator(info.reportFolder)
                                       : defaultReportRoot(applicationName);
    // Only the default root can be empty here, since a given folder always gains a trailing
    // separator.
    if (reportRoot.empty()) {
        error = "No folder for the reports: the temporary folder is not known.";
        return false;
    }
    const std::string uploadUrl = textOr(info.uploadUrl, "");
    // The texts are checked in order, and the first one that is too long stops the rest from being
    // copied.
    if (!putText(block.applicationName, applicationName) ||
        !putText(block.applicationVersion, textOr(info.applicationVersion, "")) ||
        !putText(block.uploadUrl, uploadUrl) || !putText(block.reportRoot, reportRoot)) {
        error = "A text of the install record is too long.";
        return false;
    }
    // The crashed program's language comes from its command line; a longer
    // one is cut, which only the language could miss.
    lstrcpynA(block.commandLine, GetCommandLineA(), sizeof block.commandLine);
    // Copied from the record as given; of the transport priorities, only the first is kept.
    block.minidumpType = info.minidumpType;
    block.flags = info.flags;
    block.httpPriority = info.transportPriorities[0];
    return true;
}

int install(const CrashReporterInstallInfo* info) {
    // The record is checked before the lock is taken, so a bad record never waits on another
    // operation.
    if (!info)
        return fail("The install record is missing.");
    if (info->size != kInstallInfoSize) {
        char text[128] = {};
        std::snprintf(text, sizeof text, "The install record's size is %u; it must be %u.",
                      static_cast<unsigned>(info->size), static_cast<unsigned>(kInstallInfoSize));
        return fail(text);
    }
    std::lock_guard<std::mutex> lock(reporterMutex);
    // A second install fails until uninstall has run.
    if (installed)
        return fail("The crash reporter is already installed.");
    const std::string ownFolder = reporterFolder();
    if (ownFolder.empty())
        return fail("Unable to find the reporter's own folder.");
    std::string error;
    auto reporter = makeChannel(error);
    // The block is filled before the starter thread exists, so the sender made there starts with
    // complete settings.
    if (!reporter || !fillSettings(reporter->block(), *info, error))
        return fail(error);
    // The record's sender folder is the current directory at start-up, which
    // a link chooses: a sender from anywhere but this library's folder would
    // be planted code.
    if (info->senderDirectory && *info->senderDirectory && !isSameFolder(info->senderDirectory, ownFolder)) {
        const std::string line = std::string("crash reporter: the sender folder ") + info->senderDirectory +
                                 " is not the reporter's own; the sender starts from " + ownFolder + "\n";
        OutputDebugStringA(line.c_str());
    }
    // The sender always comes from the reporter's own folder; the record's folder only produces a
    // debug line when it differs.
    reporter->senderFolder = ownFolder;
    // Checked now, so a missing sender fails the install instead of the first crash.
    if (GetFileAttributesA((ownFolder + kSenderFileName).c_str()) == INVALID_FILE_ATTRIBUTES)
        return fail("The crash sender " + ownFolder + kSenderFileName + " is missing.");
    // The thread keeps a raw pointer; the object keeps its address when it moves into `installed`,
    // because only the unique_ptr moves.
    reporter->starter.reset(CreateThread(nullptr, 0, holdSenderThread, reporter.get(), 0, nullptr));
    if (!reporter->starter)
        return fail("Unable to start the crash sender's thread.");
    // The handlers go in last, once the channel, settings and starter all exist.
    installCrashHandlers(info->flags, {&reporter->block(), reporter->crashEvent.get(), reporter->doneEvent.get(),
                                       reporter->senderHeld.get(), &reporter->sender});
    char line[MAX_PATH + 128] = {};
    std::snprintf(line, sizeof line, "crash reporter: installed (flags 0x%lX, minidump type 0x%lX, reports in %s)\n",
                  info->flags, info->minidumpType, reporter->block().reportRoot);
    OutputDebugStringA(line);
    installed = std::move(reporter);
    return succeed();
}

int uninstall() {
    std::lock_guard<std::mutex> lock(reporterMutex);
    if (!installed)
        return fail("The crash reporter is not installed.");
    removeCrashHandlers();
    // Setting `ending` cuts the starter's hold short. Its thread is then awaited for up to
    // kSenderStartWaitMs. Afterwards the block is marked uninstalled, unless a crash already took
    // it, and the crash event wakes the sender.
    SetEvent(installed->ending.get());
    WaitForSingleObject(installed->starter.get(), kSenderStartWaitMs);
    // The sender finishes what it delivers and goes on its own.
    if (InterlockedCompareExchange(&installed->block().state, kHandoffUninstalled, kHandoffWatching) ==
        kHandoffWatching)
        SetEvent(installed->crashEvent.get());
    // The handlers were removed first, so none can reach the freed block.
    installed.reset();
    OutputDebugStringA("crash reporter: uninstalled\n");
    return succeed();
}

bool nameIsTaken(const CrashHandoff& block, const std::string& name) {
    // Names the report writes itself count as taken, compared case-insensitively, as do names
    // already added.
    for (const char* own : kReportOwnFileNames) {
        if (lstrcmpiA(own, name.c_str()) == 0)
            return true;
    }
    // fileCount stays within kHandoffMaxFiles because addFile checks it before adding.
    for (DWORD i = 0; i < block.fileCount; ++i) {
        if (lstrcmpiA(block.files[i].name, name.c_str()) == 0)
            return true;
    }
    return false;
}

int addFile(LPCSTR path, LPCSTR destinationName, LPCSTR description, DWORD flags) {
    if (!path || !*path)
        return fail("No file given.");
    // Without a destination name, the file name part of the path is used.
    const std::string name = destinationName ? std::string(destinationName) : fileNamePart(path);
    if (!isPlainFileName(name))
        return fail("\"" + name + "\" is not a plain file name.");
    std::lock_guard<std::mutex> lock(reporterMutex);
    if (!installed)
        return fail("The crash reporter is not installed.");
    CrashHandoff& block = installed->block();
    if (nameIsTaken(block, name))
        return fail("The report already has a file named \"" + name + "\".");
    // The count is checked after the name, so a duplicate is reported as a duplicate even when the
    // list is full.
    if (block.fileCount >= kHandoffMaxFiles)
        return fail("The report already has the most files it can take.");
    HandoffFile& file = block.files[block.fileCount];
    // On failure the slot may be partly written, but fileCount is unchanged, so the slot stays
    // uncounted and the next add overwrites it.
    if (!putText(file.path, path) || !putText(file.name, name) ||
        !putText(file.description, textOr(description, "")))
        return fail("The file's path, name or description is too long.");
    file.copy = (flags & CRASH_FILE_MAKE_COPY) ? 1 : 0;
    // Makes the entry's contents visible before the raised count, so a crash reading the block
    // never sees a counted but unfilled entry.
    MemoryBarrier();
    ++block.fileCount;
    return succeed();
}

int addScreenshot(DWORD flags) {
    // Any request without the main-window flag fails; the quality argument of the exported call is
    // ignored.
    if (!(flags & CRASH_SCREENSHOT_MAIN_WINDOW))
        return fail("Only a screenshot of the main window is supported.");
    std::lock_guard<std::mutex> lock(reporterMutex);
    if (!installed)
        return fail("The crash reporter is not installed.");
    installed->block().screenshot = 1;
    return succeed();
}

}  // namespace

extern "C" {

int WINAPI crashReporterInstall(const CrashReporterInstallInfo* info) {
    return guarded([&] { return install(info); });
}

int WINAPI crashReporterUninstall(void) {
    return guarded([] { return uninstall(); });
}

// Not wrapped in guarded, which would overwrite the very text being read; an exception gives -1.
int WINAPI crashReporterLastErrorText(LPSTR buffer, UINT size) {
    try {
        return copyLastErrorText(buffer, size);
    } catch (...) {
        return -1;
    }
}

int WINAPI crashReporterAddFile(LPCSTR path, LPCSTR destinationName, LPCSTR description, DWORD flags) {
    return guarded([&] { return addFile(path, destinationName, description, flags); });
}

int WINAPI crashReporterAddScreenshot(DWORD flags, int /*quality*/) {
    return guarded([&] { return addScreenshot(flags); });
}

}  // extern "C"
