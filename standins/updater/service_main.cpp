// Stand-in of the product's updater service, "QM Updater Service - <product>".
//   qmUpdaterService.exe -install <product>    secures the installation's folders
//                                              (installation_folders.h) and
//                                              registers it (demand start)
//   qmUpdaterService.exe -uninstall <product>  removes it
//   qmUpdaterService.exe -remove-staging <product>  removes the product's
//                                              staging folder, following no link
// Started by the service manager, it takes the host's ten arguments and does
// the same job as qmUpdater.exe, for the product it was installed for only:
// any interactive user may start it with arguments of their choice.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "installation_folders.h"
#include "logged_text.h"
#include "logging/logger.h"
#include "protected_log.h"
#include "service_registration.h"
#include "update_job.h"
#include "updater_names.h"

namespace {

constexpr char kWho[] = "updater service";

SERVICE_STATUS_HANDLE statusHandle = nullptr;

void reportStatus(DWORD state, DWORD exitCode) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwWin32ExitCode = exitCode;
    if (statusHandle)
        SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI controlHandler(DWORD, DWORD, void*, void*) {
    // The job cannot be stopped half-way; every control is only answered.
    return NO_ERROR;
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
    std::string error;
    const bool understood = parseUpdaterServiceArguments(arguments, request, error);
    // The log's place comes from the service, never from the caller's arguments.
    const std::string product = installedProduct(serviceName);
    setupProtectedUpdaterLog(product);
    logging::Logger* log = logging::Logger::getLogger();
    log->warnf("%s: started as %s", 2, kWho, serviceName);
    for (const std::string& argument : arguments)
        log->warnf("%s: argument: %s", 2, kWho, withTokensHidden(argument).c_str());
    bool done = false;
    if (!understood)
        log->errorf("%s: %s", 2, kWho, error.c_str());
    else if (product.empty() || request.product != product)
        log->errorf("%s: request refused: product %s is not the service's own (%s)", 3, kWho,
                    request.product.c_str(), product.c_str());
    else
        done = runUpdateJob(kWho, startHostAsConsoleUser, request);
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
    try {
        if (argc == 3 && std::strcmp(argv[1], "-install") == 0)
            return secureInstallationFolders(argv[2]) && registerUpdaterService(argv[2]) ? 0 : 1;
        if (argc == 3 && std::strcmp(argv[1], "-remove-staging") == 0)
            return removeStagingFolder(argv[2]) ? 0 : 1;
        if (argc == 3 && std::strcmp(argv[1], "-uninstall") == 0)
            return unregisterUpdaterService(argv[2]) ? 0 : 1;
        char name[] = "";
        SERVICE_TABLE_ENTRYA table[] = {{name, serviceMain}, {nullptr, nullptr}};
        if (!StartServiceCtrlDispatcherA(table)) {
            std::fprintf(stderr, "usage: qmUpdaterService -install|-uninstall|-remove-staging <product>\n");
            return 2;
        }
        return 0;
    } catch (...) {
        return 3;
    }
}
