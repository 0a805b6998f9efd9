// Stand-in of the product's updater service, "QM Updater Service - <product>".
//   qmUpdaterService.exe -install <product>    secures the installation's folders
//                                              (installation_folders.h) and
//                                              registers it (demand start)
//   qmUpdaterService.exe -uninstall <product>  removes it
//   qmUpdaterService.exe -remove-staging <product>  removes the product's
//                                              staging folder, following no link
//   qmUpdaterService.exe -secure-path <folder>    before an installation
//                                              into the folder: takes it only
//                                              when no other user can change
//                                              it or swap a folder on its way
//                                              (installation_folders.h)
//   qmUpdaterService.exe -h | --help           this usage
// Started by the service manager, it takes the host's ten arguments and does
// the same job as qmUpdater.exe, for the product it was installed for only:
// any interactive user may start it with arguments of their choice. So it
// starts no process, and what it does depends on the installation's
// configuration and the update's signature alone; its exit code (no error:
// updated) tells the host's relauncher whether to start the host again.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "installation_folders.h"
#include "logged_text.h"
#include "logging/logger.h"
#include "protected_log.h"
#include "service_registration.h"
#include "stop_request.h"
#include "update_job.h"
#include "updater_names.h"

namespace {

constexpr char kWho[] = "updater service";

constexpr char kUsage[] =
    "usage: qmUpdaterService -install|-uninstall|-remove-staging <product>\n"
    "  -install         secures the installation's folders and registers the service\n"
    "  -uninstall       removes the service\n"
    "  -remove-staging  removes the product's staging folder, following no link\n"
    "usage: qmUpdaterService -secure-path <folder>\n"
    "  takes the installation folder only when no other user can change it or a folder on its way\n"
    "Started by the service manager, it applies the update the host names.\n";


SERVICE_STATUS_HANDLE statusHandle = nullptr;

// The host's ten arguments, and -pid with its value.
constexpr std::size_t kMostArguments = 12;

void reportStatus(DWORD state, DWORD exitCode) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = exitCode;
    if (statusHandle)
        SetServiceStatus(statusHandle, &status);
}

// A stop ends every wait of the job (for the host, another updater): the run
// then ends without applying anything. Swapping files is no wait: a stop
// asked for meanwhile is answered once the update is in place.
DWORD WINAPI controlHandler(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP) {
        requestUpdaterStop();
        reportStatus(SERVICE_STOP_PENDING, NO_ERROR);
    }
    return NO_ERROR;
}

// The arguments as one line: each value capped (logged_text.h), tokens hidden.
std::string argumentLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments)
        line += (line.empty() ? "" : " ") + cappedForLog(withTokensHidden(argument));
    return line;
}

// The product of the service's own name, "QM Updater Service - <product>",
// which only an administrator can have registered; empty for another name.
std::string installedProduct(const char* serviceName) {
    const std::string name = serviceName ? serviceName : "";
    const std::size_t prefix = sizeof kUpdaterServicePrefix - 1;
    return name.compare(0, prefix, kUpdaterServicePrefix) == 0 ? name.substr(prefix) : std::string();
}

bool runService(DWORD argc, LPSTR* argv) {
    const char* serviceName = argc > 0 && argv[0] ? argv[0] : "";
    std::vector<std::string> arguments;
    for (DWORD i = 1; i < argc; ++i)
        arguments.push_back(argv[i] ? argv[i] : "");
    UpdaterRequest request;
    std::string error = std::to_string(arguments.size()) + " arguments, not at most " +
                        std::to_string(kMostArguments);
    // Any user may start the service with any number of arguments of any
    // length: what is not the expected ones is refused before anything of
    // it is logged, and a start logs one line of its arguments, each capped.
    const bool understood = arguments.size() <= kMostArguments &&
                            parseUpdaterServiceArguments(arguments, request, error);
    // The log's place comes from the service, never from the caller's arguments.
    const std::string product = installedProduct(serviceName);
    setupProtectedUpdaterLog(product);
    logging::Logger* log = logging::Logger::getLogger();
    bool done = false;
    if (!understood) {
        log->errorf("%s: started as %s: request refused: %s", 3, kWho, serviceName, cappedForLog(error).c_str());
    } else {
        log->warnf("%s: started as %s: %s", 3, kWho, serviceName, argumentLine(arguments).c_str());
        if (product.empty() || request.product != product)
            log->errorf("%s: request refused: product %s is not the service's own (%s)", 3, kWho,
                        cappedForLog(request.product).c_str(), product.c_str());
        else
            done = runUpdateJob(kWho, request);
    }
    log->clearAppenders();
    return done;
}

void WINAPI serviceMain(DWORD argc, LPSTR* argv) {
    statusHandle = RegisterServiceCtrlHandlerExA(argc > 0 && argv[0] ? argv[0] : "",
                                                 controlHandler, nullptr);
    reportStatus(SERVICE_RUNNING, NO_ERROR);
    bool done = false;
    try {
        done = runService(argc, argv);
    } catch (...) {
    }
    reportStatus(SERVICE_STOPPED, done ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else can load a DLL by name: the service runs as SYSTEM
    // from a folder that an installation may not have secured yet.
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return 4;
    try {
        if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argc == 3 && std::strcmp(argv[1], "-secure-path") == 0)
            return secureInstallationPath(argv[2]) ? 0 : 1;
        if (argc > 1 && argv[1][0] == '-' && std::strcmp(argv[1], "-install") != 0 &&
            std::strcmp(argv[1], "-uninstall") != 0 && std::strcmp(argv[1], "-remove-staging") != 0) {
            std::fprintf(stderr, "unknown option %s\n%s", argv[1], kUsage);
            return 2;
        }
        if (argc == 3 && std::strcmp(argv[1], "-install") == 0)
            return secureInstallationFolders(argv[2]) && registerUpdaterService(argv[2]) ? 0 : 1;
        if (argc == 3 && std::strcmp(argv[1], "-remove-staging") == 0)
            return removeStagingFolder(argv[2]) ? 0 : 1;
        if (argc == 3 && std::strcmp(argv[1], "-uninstall") == 0)
            return unregisterUpdaterService(argv[2]) ? 0 : 1;
        char name[] = "";
        SERVICE_TABLE_ENTRYA table[] = {{name, serviceMain}, {nullptr, nullptr}};
        if (!StartServiceCtrlDispatcherA(table)) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return 0;
    } catch (...) {
        return 3;
    }
}
