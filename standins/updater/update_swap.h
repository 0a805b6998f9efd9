#pragma once
// Putting a checked update in the place of the installed release, so that
// an updater stopped at any step (killed, the power gone, a file held open)
// leaves an installation that its next run makes exactly the previous
// release or exactly the new one.
//
// The update's files are first written into the work folder (new\), then
// the journal (update_journal.h) is written, then each installed file is
// moved to old\ and the new one into its place, then the version is
// recorded: that is the commit. Finishing removes the work folder. When a
// running program holds an installed file, everything swapped is put back
// and the system is asked to make the same swaps as it next starts: the
// update waits for that boot (moves "delayed until reboot").
#include <functional>
#include <string>

#include "signed_update.h"

// Inside the installation folder. Only the system and administrators may
// list it or open anything in it (nothing inherited from the installation
// folder, which users may read): no user can hold one of its files open.
constexpr char kUpdateWorkFolderName[] = "qmUpdate.work";
constexpr char kUpdateWorkFolderSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Called after each step that changes a file, the registry or the renames
// waiting for the next boot, with the step's name: a test stops the updater
// there.
using StepObserver = std::function<void(const std::string& step)>;

// Records the update's version as the one applied: the commit. False, with
// the reason, when it cannot be recorded.
using VersionRecorder = std::function<bool(const std::string& version, std::string& reason)>;

enum class EarlierUpdate {
    None,          // no earlier update left anything
    Finished,      // a committed update's replaced files are gone
    StillHeld,     // committed, but some of its replaced files are in use: removed at a later run
    Undone,        // an update that was not committed is undone: the previous release is whole again
    NotUndone,     // it cannot be undone yet (a file in use, or not what the journal says)
    WaitsForBoot,  // its swaps wait for the next start of the system
};

struct Settled {
    EarlierUpdate outcome = EarlierUpdate::None;
    std::string detail;  // what is in use, missing or waiting
};

// Run before anything of a new request is read: what an earlier run left
// is finished when its journal's version is `recordedVersion` (the one
// applied), and undone otherwise, each replaced file checked against the
// journal before it moves back. After a boot that made a waiting update's
// swaps, the update is committed when every file is the update's.
Settled settleEarlierUpdate(const std::string& folder, const std::string& recordedVersion,
                            const VersionRecorder& record, const StepObserver& observer);

enum class Placed { Now, AtBoot, Not };

struct Placement {
    Placed placed = Placed::Not;
    std::string why;             // why not now, or not at all
    bool leftoversHeld = false;  // placed now, but the replaced files are still in use
};

// Puts `update` in place below `folder`, whose release is `installed` (the
// manifest kept there; its files that the update does not list go, at the
// finish). With `swapNow` false (a program of the installation still runs)
// the swaps wait for the next boot at once. Nothing of an earlier update
// may be left (settleEarlierUpdate).
Placement placeUpdate(const std::string& folder, const VerifiedUpdate& update, const UpdateManifest& installed,
                      bool swapNow, const VersionRecorder& record, const StepObserver& observer);

// Whether every file of the manifest lies below `folder` with its size and
// SHA-256 (an update of the same version already installed).
bool installedFilesMatch(const std::string& folder, const UpdateManifest& manifest);
