// qmCrashSender.exe: the crash reporter's program out of the crashed
// process. The reporter starts it at install, from the reporter's own
// folder, to watch the host:
//   qmCrashSender.exe --watch MAPPING CRASH_EVENT DONE_EVENT PROCESS
// (handles it inherits), held suspended until the host's start-up is past,
// a crash or the host's end. Once it runs it delivers queued reports in the
// background; at a crash it writes the report, lets the crashed process end,
// then asks the user and sends or keeps it.
//   qmCrashSender.exe -h | --help    this usage
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "console_usage.h"
#include "crash_handoff.h"
#include "crash_report_writer.h"
#include "crash_settings.h"
#include "report_delivery.h"
#include "report_folder.h"
#include "unique_handle.h"
#include "updater_request.h"

namespace {

const char kUsage[] =
    "usage: qmCrashSender --watch MAPPING CRASH_EVENT DONE_EVENT PROCESS\n"
    "  The crash reporter (CrashRpt1403.dll) starts it from its own folder with\n"
    "  handles it inherits; it is not for starting by hand.\n"
    "  -h, --help   this text\n";

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

struct WatchHandles {
    UniqueKernelHandle mapping;
    UniqueKernelHandle crashEvent;
    UniqueKernelHandle doneEvent;
    UniqueKernelHandle process;
};

bool parseHandle(const char* text, UniqueKernelHandle& handle) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (!*text || *end || value == 0)
        return false;
    handle.reset(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)));
    return true;
}

bool parseWatch(int argc, char** argv, WatchHandles& handles) {
    return argc == 6 && std::strcmp(argv[1], kWatchOption) == 0 && parseHandle(argv[2], handles.mapping) &&
           parseHandle(argv[3], handles.crashEvent) && parseHandle(argv[4], handles.doneEvent) &&
           parseHandle(argv[5], handles.process);
}

// The crash: the report written while the process waits, then it may end.
void reportCrash(const CrashHandoff& block, const WatchHandles& handles) {
    CrashSettings settings;
    std::string name;
    QueueRecord record;
    std::string error;
    const auto minidump = MinidumpWriter::load(error);
    if (!readCrashSettings(block, settings)) {
        OutputDebugStringA("crash sender: the hand-off block is not understood\n");
    } else if (!minidump) {
        OutputDebugStringA(("crash sender: " + error + "\n").c_str());
    } else {
        name = writeCrashReport(settings, readCrashFacts(block), handles.process.get(),
                                GetProcessId(handles.process.get()), *minidump);
        if (!name.empty())
            record = recordNewReport(settings, name);
    }
    SetEvent(handles.doneEvent.get());
    if (!name.empty())
        handleNewReport(settings, name, record);
}

int watch(const WatchHandles& handles) {
    UniqueMappedView view(MapViewOfFile(handles.mapping.get(), FILE_MAP_READ, 0, 0, sizeof(CrashHandoff)));
    if (!view)
        return kExitFailed;
    const auto& block = *static_cast<const CrashHandoff*>(view.get());
    CrashSettings settings;
    const bool understood = readCrashSettings(block, settings);
    const std::int64_t runStart = secondsSince1970();
    std::thread queue([&] {
        if (understood)
            deliverQueuedReports(settings, runStart);
    });
    const HANDLE waits[] = {handles.crashEvent.get(), handles.process.get()};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    MemoryBarrier();
    if (woken == WAIT_OBJECT_0 && block.state == kHandoffCrashed)
        reportCrash(block, handles);
    queue.join();
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    try {
        const std::string parameters = parametersOfCommandLine(GetCommandLineA());
        if (parameters == "-h" || parameters == "--help") {
            showUsageOnParentConsole(kUsage);
            return 0;
        }
        WatchHandles handles;
        if (!parseWatch(__argc, __argv, handles)) {
            showUsageOnParentConsole(kUsage);
            for (UniqueKernelHandle* handle : {&handles.mapping, &handles.crashEvent, &handles.doneEvent, &handles.process})
                handle->release();  // not ours: the numbers were only text
            return kExitUsage;
        }
        return watch(handles);
    } catch (...) {
        return kExitFailed;
    }
}
