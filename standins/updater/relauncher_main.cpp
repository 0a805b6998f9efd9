// qmRelauncher.exe: the host starts it, as its own user in its own session,
// just before it ends to let an update in. It waits for the updater's
// result and, only when the update was applied, starts the installed host
// again with the arguments of the host's own command line. The privileged
// updaters start no process at all: neither whom nor what they would start
// could be told from a request that any user may have made.
//   qmRelauncher.exe -service <product> -cmd '<host command line>'
//       waits for the run of the product's updater service to end
//   qmRelauncher.exe -process <handle> -cmd '<host command line>'
//       waits for the elevated updater whose process handle it inherited
//   qmRelauncher.exe -h | --help
// Exit code 0: the host was started; 1: nothing was applied, nothing
// started; 2: not such a request; 3: the host could not be started.
#include <windows.h>

#include <string>
#include <vector>

#include "console_usage.h"
#include "installation_check.h"
#include "unique_handle.h"
#include "updater_arguments.h"
#include "updater_paths.h"
#include "updater_request.h"

namespace {

// An update is written within this; a run that takes longer is not waited for.
constexpr DWORD kUpdaterRunMaxMs = 10 * 60 * 1000;
constexpr DWORD kPollIntervalMs = 200;

constexpr char kUsage[] =
    "usage: qmRelauncher.exe -service <product> -cmd '<host command line>'\n"
    "       qmRelauncher.exe -process <handle> -cmd '<host command line>'\n"
    "Waits for the updater's result; when the update was applied, starts the\n"
    "installed host beside it with the command line's arguments.\n";


// Whether the service's run ended with the update applied. The host
// started it before this: a service still starting or running is waited for.
bool serviceApplied(const std::string& product) {
    const UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    const UniqueServiceHandle service(
        manager ? OpenServiceA(manager.get(), updaterServiceName(product.c_str()).c_str(), SERVICE_QUERY_STATUS)
                : nullptr);
    if (!service)
        return false;
    const DWORD start = GetTickCount();
    SERVICE_STATUS status = {};
    while (QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED &&
           GetTickCount() - start < kUpdaterRunMaxMs)
        Sleep(kPollIntervalMs);
    return status.dwCurrentState == SERVICE_STOPPED && status.dwWin32ExitCode == NO_ERROR;
}

// Whether the elevated updater ended with the update applied (exit code 0).
bool processApplied(unsigned long handleValue) {
    const UniqueKernelHandle updater(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(handleValue)));
    DWORD exitCode = 1;
    return WaitForSingleObject(updater.get(), kUpdaterRunMaxMs) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(updater.get(), &exitCode) && exitCode == 0;
}

std::string ownFolder() {
    char self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : directoryOfPath(self);
}

bool startInstalledHost(const std::string& command) {
    const std::string folder = ownFolder();
    if (folder.empty())
        return false;
    const std::string host = fileInDirectory(folder, kInstalledHostName);
    const std::string arguments = parametersOfCommandLine(command);
    std::string commandLine = "\"" + host + "\"" + (arguments.empty() ? "" : " " + arguments);
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(host.c_str(), mutableLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process))
        return false;
    const UniqueKernelHandle thread(process.hThread);
    const UniqueKernelHandle started(process.hProcess);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return 3;
    try {
        const std::string parameters = parametersOfCommandLine(GetCommandLineA());
        if (parameters == "-h" || parameters == "--help") {
            showUsageOnParentConsole(kUsage);
            return 0;
        }
        RelauncherRequest request;
        std::string error;
        if (!parseRelauncherParameterText(parameters, request, error))
            return 2;
        const bool applied =
            request.product.empty() ? processApplied(request.updaterProcess) : serviceApplied(request.product);
        if (!applied)
            return 1;
        return startInstalledHost(request.command) ? 0 : 3;
    } catch (...) {
        return 3;
    }
}
