#include "update_job.h"

#include <windows.h>

#include <vector>

#include "folder_paths.h"
#include "installation_check.h"
#include "logged_text.h"
#include "logging/logger.h"
#include "program_version.h"
#include "running_processes.h"
#include "signed_update.h"
#include "unique_handle.h"
#include "update_floor.h"
#include "update_public_key.h"

namespace {

constexpr DWORD kHostExitTimeoutMs = 60000;
constexpr DWORD kPollIntervalMs = 200;

logging::Logger* log() { return logging::Logger::getLogger(); }

// The process `processId` when it runs `program`; none otherwise.
UniqueKernelHandle hostProcess(unsigned long processId, const std::string& program) {
    UniqueKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    char image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (!process || !QueryFullProcessImageNameA(process.get(), 0, image, &size) || !isSameFolder(image, program))
        return UniqueKernelHandle();
    return process;
}

bool waitForProgramToEnd(const char* who, const std::string& program) {
    const DWORD start = GetTickCount();
    for (bool told = false;; told = true) {
        const std::vector<UniqueKernelHandle> running = processesRunning(program, SYNCHRONIZE);
        if (running.empty())
            return true;
        if (GetTickCount() - start >= kHostExitTimeoutMs) {
            log()->errorf("%s: %s did not end", 2, who, program.c_str());
            return false;
        }
        if (!told)
            log()->warnf("%s: waiting for %s to end", 2, who, program.c_str());
        for (const UniqueKernelHandle& process : running)
            WaitForSingleObject(process.get(), kPollIntervalMs);
    }
}

// A process id proves nothing about who asked: only a running host of this
// installation is waited for by its id; any other is not waited for, and
// every running host of the installation is instead.
bool waitForHostToEnd(const char* who, const UpdaterRequest& request, const std::string& program) {
    if (!request.hostProcessId)
        return waitForProgramToEnd(who, program);
    const UniqueKernelHandle host = hostProcess(request.hostProcessId, program);
    if (!host) {
        log()->warnf("%s: process %lu is no running host of this installation: not waited for", 2, who,
                     request.hostProcessId);
        return waitForProgramToEnd(who, program);
    }
    log()->warnf("%s: waiting for process %lu to end", 2, who, request.hostProcessId);
    if (WaitForSingleObject(host.get(), kHostExitTimeoutMs) == WAIT_TIMEOUT) {
        log()->errorf("%s: host process %lu did not end", 2, who, request.hostProcessId);
        return false;
    }
    return true;
}

// The version the installation may not go below: the newer of the last
// update applied (recorded in the registry) and the installed host's own
// release. Empty, with the reason, when either cannot be read: no floor
// known is no update.
std::string installedVersion(const CheckedRequest& checked, std::string& why) {
    std::string applied;
    std::string released;
    const FloorRead floor = readAppliedUpdateVersion(checked.key, applied);
    if (floor == FloorRead::Unreadable) {
        why = "the version of the last update applied cannot be read";
        return std::string();
    }
    if (!programVersion(checked.host, released)) {
        why = "the version of " + checked.host + " cannot be read";
        return std::string();
    }
    return floor == FloorRead::Read && compareManifestVersions(applied, released) > 0 ? applied : released;
}

// Nothing is written unless the whole update checks out.
bool applyUpdate(const char* who, const std::string& product, const CheckedRequest& checked) {
    switch (restoreInterruptedUpdate(checked.destination)) {
    case InterruptedUpdate::None:
        break;
    case InterruptedUpdate::PutBack:
        log()->warnf("%s: an update stopped half-way was undone", 1, who);
        break;
    case InterruptedUpdate::NotPutBack:
        log()->errorf("%s: update refused, nothing copied: an update stopped half-way cannot be undone", 1, who);
        return false;
    }
    VerifiedUpdate update;
    std::string error;
    if (!readVerifiedUpdate(checked.source, kUpdatePublicKeyBlob, sizeof kUpdatePublicKeyBlob, update, error)) {
        log()->errorf("%s: update refused, nothing copied: %s", 2, who, error.c_str());
        return false;
    }
    log()->warnf("%s: signed update %s of %lu files", 3, who, update.manifest.version.c_str(),
                 static_cast<unsigned long>(update.manifest.files.size()));
    // Signed for another product, it is no update of this one.
    if (update.manifest.product != product) {
        log()->errorf("%s: update refused, nothing copied: it is signed for product %s, not %s", 3, who,
                      update.manifest.product.c_str(), product.c_str());
        return false;
    }
    // An older update, though signed, would bring back what a newer one fixed.
    std::string why;
    const std::string installed = installedVersion(checked, why);
    if (installed.empty()) {
        log()->errorf("%s: update refused, nothing copied: %s", 2, who, why.c_str());
        return false;
    }
    if (compareManifestVersions(update.manifest.version, installed) < 0) {
        log()->errorf("%s: update refused, nothing copied: version %s is older than the installed %s", 3, who,
                      update.manifest.version.c_str(), installed.c_str());
        return false;
    }
    const auto recordVersion = [&](std::string& reason) {
        if (writeAppliedUpdateVersion(checked.key, update.manifest.version))
            return true;
        reason = "cannot record version " + update.manifest.version + " (" + std::to_string(GetLastError()) + ")";
        return false;
    };
    std::vector<std::string> written;
    if (!writeVerifiedUpdate(checked.destination, update, recordVersion, written, error)) {
        log()->errorf("%s: update not applied, the installation is left as it was: %s", 2, who, error.c_str());
        return false;
    }
    for (const std::string& path : written)
        log()->warnf("%s: copied %s", 2, who, path.c_str());
    return true;
}

}  // namespace

bool runUpdateJob(const char* who, const UpdaterRequest& request) {
    // What any caller chose, logged capped.
    log()->warnf("%s: product %s, product name \"%s\"", 3, who, cappedForLog(request.product).c_str(),
                 cappedForLog(request.productName).c_str());
    log()->warnf("%s: source %s, destination %s", 3, who, cappedForLog(request.src).c_str(),
                 cappedForLog(request.dst).c_str());
    log()->warnf("%s: command %s", 2, who, cappedForLog(withTokensHidden(request.cmd)).c_str());

    // A request that leaves its installation is not an update at all:
    // nothing is copied and nothing started.
    CheckedRequest checked;
    std::string why;
    if (!checkRequestAgainstInstallation(request, checked, why)) {
        log()->errorf("%s: request refused: %s", 2, who, cappedForLog(why).c_str());
        return false;
    }
    const bool updated = waitForHostToEnd(who, request, checked.host) && applyUpdate(who, request.product, checked);
    // The host's own relauncher, running as its user, starts it again once
    // this ends with the update applied: nothing here starts a process.
    log()->warnf("%s: done (%s)", 2, who, updated ? "updated" : "failed");
    return updated;
}
