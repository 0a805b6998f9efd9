/*
 * Starts the product's updater service through the service control manager, passing the update's
 * values as the service's start arguments. The manager is opened only to connect and the service
 * only with start rights. Each failure is logged with its error code and returns false.
 */
#include "update_service.h"

#include <windows.h>

#include "logging/logger.h"
#include "logged_text.h"
#include "unique_handle.h"
#include "updater_arguments.h"

bool updateService(const char* product, const char* productName, const char* src,
                   const char* dst, const char* cmd) {
    logging::Logger* log = logging::Logger::getLogger();
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        const DWORD error = GetLastError();
        log->errorf("updateService: unable to open Service Manager (%d)", 1, error);
        return false;
    }

    const std::string serviceName = updaterServiceName(product);
    UniqueServiceHandle service(OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_START));
    if (!service) {
        const DWORD error = GetLastError();
        log->errorf("updateService: unable to open service %s (%d)", 2, serviceName.c_str(), error);
        return false;
    }

    const std::vector<std::string> arguments =
        updaterServiceArguments({product, productName, src, dst, cmd});
    // These pointers borrow from arguments, which must stay alive until StartServiceA returns.
    std::vector<const char*> argumentPointers;
    log->warnf("updateService: launching: %s", 1, serviceName.c_str());
    for (const std::string& argument : arguments) {
        // Each argument is logged with token values hidden, so no credential reaches the log in
        // clear.
        log->warn(withTokensHidden(argument).c_str());
        argumentPointers.push_back(argument.c_str());
    }

    if (!StartServiceA(service.get(), static_cast<DWORD>(argumentPointers.size()),
                       argumentPointers.data())) {
        const DWORD error = GetLastError();
        log->errorf("updateService: unable to start service %s (%d)", 2, serviceName.c_str(), error);
        return false;
    }
    return true;
}
