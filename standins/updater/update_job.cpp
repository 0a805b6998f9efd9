#include "update_job.h"

#include <windows.h>

#include <vector>

#include "file_bytes.h"
#include "folder_paths.h"
#include "installation_check.h"
#include "logged_text.h"
#include "logging/logger.h"
#include "running_processes.h"
#include "signed_update.h"
#include "stop_request.h"
#include "unique_handle.h"
#include "update_floor.h"
#include "update_public_key.h"
#include "updater_lock.h"
#include "updater_paths.h"

namespace {

constexpr DWORD kHostExitTimeoutMs = 60000;
constexpr DWORD kPollIntervalMs = 200;
// Another updater applies an update within this.
constexpr DWORD kUpdaterLockWaitMs = 5 * 60 * 1000;

logging::Logger* log() { return logging::Logger::getLogger(); }

enum class HostEnd { Ended, StillRuns, Stopped };

// The process `processId` when it runs `program`; none otherwise.
UniqueKernelHandle hostProcess(unsigned long processId, const std::string& program) {
    UniqueKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    char image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (!process || !QueryFullProcessImageNameA(process.get(), 0, image, &size) || !isSameFolder(image, program))
        return UniqueKernelHandle();
    return process;
}

HostEnd waitForProgramToEnd(const char* who, const std::string& program) {
    const DWORD start = GetTickCount();
    for (bool told = false;; told = true) {
        const std::vector<UniqueKernelHandle> running = processesRunning(program, SYNCHRONIZE);
        if (running.empty())
            return HostEnd::Ended;
        if (GetTickCount() - start >= kHostExitTimeoutMs) {
            log()->warnf("%s: %s still runs", 2, who, program.c_str());
            return HostEnd::StillRuns;
        }
        if (!told)
            log()->warnf("%s: waiting for %s to end", 2, who, program.c_str());
        for (const UniqueKernelHandle& process : running) {
            if (waitUnlessStopped(process.get(), kPollIntervalMs) == WAIT_OBJECT_0 + 1)
                return HostEnd::Stopped;
        }
    }
}

// A process id proves nothing about who asked: only a running host of this
// installation is waited for by its id; any other is not waited for, and
// every running host of the installation is instead. Hosts of other users
// may run on: the update then waits for the next boot.
HostEnd waitForHostToEnd(const char* who, const UpdaterRequest& request, const std::string& program) {
    if (!request.hostProcessId)
        return waitForProgramToEnd(who, program);
    const UniqueKernelHandle host = hostProcess(request.hostProcessId, program);
    if (!host) {
        log()->warnf("%s: process %lu is no running host of this installation: not waited for", 2, who,
                     request.hostProcessId);
        return waitForProgramToEnd(who, program);
    }
    log()->warnf("%s: waiting for process %lu to end", 2, who, request.hostProcessId);
    switch (waitUnlessStopped(host.get(), kHostExitTimeoutMs)) {
    case WAIT_OBJECT_0:
        return waitForProgramToEnd(who, program);
    case WAIT_OBJECT_0 + 1:
        return HostEnd::Stopped;
    default:
        log()->warnf("%s: host process %lu still runs", 2, who, request.hostProcessId);
        return HostEnd::StillRuns;
    }
}

// The release the installation runs: the manifest the last update left
// there (it lies in the installation folder, which only administrators
// change); none before the first update.
UpdateManifest installedRelease(const std::string& folder) {
    UpdateManifest manifest;
    const std::string path = fileInDirectory(folder, kManifestFileName);
    const UniqueFileHandle file(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    Bytes text;
    std::string error;
    if (file && GetFileSizeEx(file.get(), &size) && size.QuadPart <= static_cast<LONGLONG>(kManifestMaxBytes) &&
        readAll(file.get(), static_cast<std::uint64_t>(size.QuadPart), text) &&
        !parseManifest(std::string(text.begin(), text.end()), manifest, error))
        manifest = UpdateManifest();
    return manifest;
}

// One run's apply: every way it ends without the update applied logs why
// and keeps it in `notApplied`.
class UpdateRun {
public:
    UpdateRun(const char* who, const std::string& product, const CheckedRequest& checked,
              const StepObserver& observer)
        : who_(who), product_(product), checked_(checked), observer_(observer) {}

    bool apply(bool swapNow);

    const std::string& notApplied() const { return notApplied_; }

private:
    bool refuse(const std::string& why) {
        log()->errorf("%s: update refused, nothing copied: %s", 2, who_, why.c_str());
        notApplied_ = "refused: " + why;
        return false;
    }
    // What other programs, or the next boot, hold up: said at warning level.
    bool holdUp(const std::string& why) {
        log()->warnf("%s: update not applied: %s", 2, who_, why.c_str());
        notApplied_ = why;
        return false;
    }
    bool settleEarlierRun(const InstallationFloor& floor);
    // Records an update's version as the one applied: its commit.
    VersionRecorder recorder() const {
        return [this](const std::string& version, std::string& reason) {
            if (writeAppliedUpdateVersion(checked_.key, version))
                return true;
            reason = "cannot record version " + version + " (" + std::to_string(GetLastError()) + ")";
            return false;
        };
    }

    const char* who_;
    const std::string& product_;
    const CheckedRequest& checked_;
    const StepObserver& observer_;
    std::string notApplied_;
};

bool UpdateRun::settleEarlierRun(const InstallationFloor& floor) {
    const Settled settled = settleEarlierUpdate(checked_.destination, floor.applied, recorder(), observer_);
    switch (settled.outcome) {
    case EarlierUpdate::None:
        return true;
    case EarlierUpdate::Finished:
        log()->warnf("%s: the update applied before is finished", 1, who_);
        return true;
    case EarlierUpdate::Undone:
        log()->warnf("%s: an update stopped half-way was undone", 1, who_);
        return true;
    case EarlierUpdate::StillHeld:
        return holdUp("the files the update applied before replaced are still in use: " + settled.detail);
    case EarlierUpdate::WaitsForBoot:
        return holdUp("update " + settled.detail + " waits for the next start of the system");
    case EarlierUpdate::NotUndone:
        break;
    }
    return refuse("an update stopped half-way cannot be undone yet: " + settled.detail);
}

// Nothing is written unless the whole update checks out.
bool UpdateRun::apply(bool swapNow) {
    InstallationFloor floor;
    std::string why;
    if (!readInstallationFloor(checked_.key, floor, why))
        return refuse(why);
    if (!settleEarlierRun(floor))
        return false;
    // Settling may have recorded an update that a boot completed.
    if (!readInstallationFloor(checked_.key, floor, why))
        return refuse(why);
    VerifiedUpdate update;
    std::string error;
    if (!readVerifiedUpdate(checked_.source, kUpdatePublicKeyBlob, sizeof kUpdatePublicKeyBlob, update, error))
        return refuse(error);
    log()->warnf("%s: signed update %s of %lu files", 3, who_, update.manifest.version.c_str(),
                 static_cast<unsigned long>(update.manifest.files.size()));
    // Signed for another product, it is no update of this one.
    if (update.manifest.product != product_)
        return refuse("it is signed for product " + update.manifest.product + ", not " + product_);
    // An older update, though signed, would bring back what a newer one
    // fixed; the same one again, what an administrator removed since.
    const std::string installed = floor.version();
    const int order = compareManifestVersions(update.manifest.version, installed);
    if (order < 0)
        return refuse("version " + update.manifest.version + " is older than the installed " + installed);
    if (order == 0 && installedFilesMatch(checked_.destination, update.manifest))
        return holdUp("version " + installed + " is already installed");
    if (order == 0)
        return refuse("version " + installed + " is already installed (changed since: not applied again)");

    const Placement placement = placeUpdate(checked_.destination, update, installedRelease(checked_.destination),
                                            swapNow, recorder(), observer_);
    switch (placement.placed) {
    case Placed::Now:
        for (const ManifestFile& file : update.manifest.files)
            log()->warnf("%s: copied %s", 2, who_, fileInDirectory(checked_.destination, file.path.c_str()).c_str());
        if (placement.leftoversHeld)
            log()->warnf("%s: the replaced files are still in use: removed at a later run", 1, who_);
        return true;
    case Placed::AtBoot:
        return holdUp("update " + update.manifest.version + " waits for the next start of the system: " +
                      placement.why);
    case Placed::Not:
        break;
    }
    log()->errorf("%s: update not applied, the installation is left as it was: %s", 2, who_, placement.why.c_str());
    notApplied_ = placement.why;
    return false;
}

}  // namespace

bool runUpdateJob(const char* who, const UpdaterRequest& request, const StepObserver& observer) {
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
        log()->warnf("%s: done (failed)", 1, who);
        return false;
    }
    UpdateRun run(who, request.product, checked, observer);
    bool updated = false;
    std::string notApplied;
    LockOutcome locked = LockOutcome::Busy;
    const HeldUpdaterLock lock = takeUpdaterLock(
        request.product, kUpdaterLockWaitMs,
        [who] { log()->warnf("%s: waiting for another updater of this installation to end", 1, who); }, locked);
    if (locked == LockOutcome::Taken) {
        switch (waitForHostToEnd(who, request, checked.host)) {
        case HostEnd::Stopped:
            notApplied = "a stop was asked for";
            break;
        case HostEnd::StillRuns:
            updated = run.apply(false);
            notApplied = run.notApplied();
            break;
        case HostEnd::Ended:
            updated = run.apply(true);
            notApplied = run.notApplied();
            break;
        }
    } else {
        notApplied = locked == LockOutcome::Stopped ? "a stop was asked for"
                     : locked == LockOutcome::NotOurs
                         ? "the updater lock " + updaterLockName(request.product) + " is another account's"
                         : "another updater of this installation still works";
    }
    if (!updated) {
        if (locked != LockOutcome::Taken || run.notApplied().empty())
            log()->warnf("%s: update not applied: %s", 2, who, notApplied.c_str());
        recordUpdateNotApplied(checked.key, notApplied);
    }
    // The host's own relauncher, running as its user, starts it again once
    // this ends with the update applied: nothing here starts a process.
    log()->warnf("%s: done (%s)", 2, who, updated ? "updated" : "failed");
    return updated;
}
