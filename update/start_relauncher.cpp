/*
 * Finds qmRelauncher.exe beside the running module and starts it, telling it to wait for either
 * the elevated updater's process or the product's updater service and then run the command. When a
 * process handle is given, it is made inheritable and listed as the only handle the child
 * inherits, through an extended startup attribute list. The launch is logged with tokens hidden,
 * and a failure leaves its error code as the thread's last error.
 */
#include "start_relauncher.h"

#include <string>
#include <vector>

#include "logged_text.h"
#include "logging/logger.h"
#include "unique_handle.h"
#include "updater_names.h"
#include "updater_paths.h"

namespace {

constexpr DWORD kModulePathSize = 260;

void deleteAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list) { DeleteProcThreadAttributeList(list); }
using UniqueAttributeList = UniqueHandle<NullInvalidTraits<LPPROC_THREAD_ATTRIBUTE_LIST, deleteAttributeList>>;

// Starts `program` handing down `inherited` (when not null) and no other
// handle the host holds.
bool startHandingDown(const std::string& program, std::string commandLine, HANDLE inherited) {
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    std::vector<BYTE> storage;
    UniqueAttributeList attributes;
    if (inherited) {
        SIZE_T size = 0;
        // The first call only reports the size a one-attribute list needs; its failure is expected
        // here.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        const auto list = reinterpret_cast<PPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (!SetHandleInformation(inherited, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
            !InitializeProcThreadAttributeList(list, 1, 0, &size))
            return false;
        // Declared after storage, so the list is deleted before its memory is freed, on every
        // return.
        attributes.reset(list);
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited, sizeof inherited,
                                       nullptr, nullptr))
            return false;
        startup.lpAttributeList = list;
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, inherited ? TRUE : FALSE,
                        inherited ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr, &startup.StartupInfo,
                        &process))
        return false;
    // Neither handle is needed here: the wrappers close both on return while the child keeps
    // running.
    const UniqueKernelHandle thread(process.hThread);
    const UniqueKernelHandle started(process.hProcess);
    return true;
}

}  // namespace

bool startRelauncher(const char* product, HANDLE updaterProcess, const char* command) {
    logging::Logger* log = logging::Logger::getLogger();
    char self[kModulePathSize] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, kModulePathSize);
    const std::string folder = length == 0 || length >= kModulePathSize ? std::string() : directoryOfPath(self);
    const std::string relauncher = fileInDirectory(folder, kRelauncherExecutableName);
    // The handle's value is passed in decimal and is meaningful in the child only because it was
    // inherited; for example, handle 0x1A4 becomes "-process 420".
    const std::string waitFor = updaterProcess
        ? "-process " + std::to_string(reinterpret_cast<ULONG_PTR>(updaterProcess))
        : std::string("-service ") + (product ? product : "");
    const std::string parameters = waitFor + " -cmd '" + (command ? command : "") + "'";
    log->warnf("startRelauncher: launching: %s", 1, withTokensHidden(parameters).c_str());
    if (folder.empty() || !startHandingDown(relauncher, "\"" + relauncher + "\" " + parameters, updaterProcess)) {
        // Read before logging, which could change the last error.
        const DWORD error = folder.empty() ? ERROR_BAD_PATHNAME : GetLastError();
        log->errorf("startRelauncher: launch failed (%d)", 1, error);
        SetLastError(error);
        return false;
    }
    return true;
}
