#pragma once
// What the host does when the update check it waits for is done.

class QMStandAlone;

// How the run goes on after the outcome: the product started (its qmStart
// returned), or the run ends with `exitCode`.
struct UpdateCheckResult {
    bool productStarted;
    int exitCode;
};

// Evaluates the update check the lifecycle awaited, once it said it was
// done: the run ends (abort, download page, updater, a failed product
// start) or the product starts. Main thread.
UpdateCheckResult onUpdateCheckDone(QMStandAlone& application);

// Takes the outcome of the check without acting on it (the host closes):
// qmUpdateSystemGetData and qmUpdateSystemRelease, then the library goes.
// Main thread.
void releaseUpdateCheck(QMStandAlone& application);
