/*
 * Decides what becomes of each report folder and carries it out: records new reports, asks the
 * user, zips and uploads, or keeps or removes reports. handleNewReport and deliverQueuedReports
 * both hold deliveryMutex. Each trims the queue through planQueue and holdToBounds, then sends
 * reports or asks about them through askAndDeliver. The queue record in each folder carries the
 * state between runs, and send writes any failure back into it with a later next attempt.
 */
#include "report_delivery.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "command_line.h"
#include "consent_dialog.h"
#include "report_folder.h"
#include "report_names.h"
#include "report_upload.h"
#include "scripted_launch_platform.h"
#include "updater_request.h"

namespace {

// One report at a time: a crash's report and the queue's pass at start-up
// may meet in one sender.
std::mutex deliveryMutex;

void log(const std::string& line) {
    OutputDebugStringA(("crash sender: " + line + "\n").c_str());
}

// The crashed run's language: its "language" launch parameter, else the
// user's, as the host itself chooses it.
std::string runLanguage(const CrashSettings& settings) {
    char userLanguage[16] = {};
    qm::ScriptedLaunchPlatform platform;
    // Falls back to "en" when the user's ISO language name cannot be read.
    platform.language =
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, userLanguage, sizeof userLanguage) ? userLanguage
                                                                                                        : "en";
    qm::LaunchParameters record("", "", "");
    // The user's language is given to the parser as the platform's; the language the parser
    // settles on is returned.
    qm::parseLaunchText(record, parametersOfCommandLine(settings.commandLine).c_str(), platform);
    return record.language;
}

QueueRecord newRecord(const CrashSettings& settings, ReportDecision decision) {
    QueueRecord record;
    GUID guid = {};
    CoCreateGuid(&guid);
    char text[40] = {};
    // Lays out the GUID's fields as lowercase hex groups of 8-4-4-4-12 digits. That is 36
    // characters plus a zero, within the 40-byte buffer.
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    record.guid = text;
    // Texts are cut to the record's byte limit.
    record.applicationName = settings.applicationName.substr(0, kMaxRecordTextBytes);
    record.applicationVersion = settings.applicationVersion.substr(0, kMaxRecordTextBytes);
    record.decision = decision;
    record.createdAt = secondsSince1970();
    return record;
}

// Sends a report the user agreed to send to the collector the reporter is
// installed with now: removed once the collector took it, else kept with
// its next try.
void send(const CrashSettings& settings, const std::string& name, QueueRecord record) {
    const std::string& root = settings.reportRoot;
    const std::string folder = root + name + "\\";
    std::string outcome;
    // An existing zip is reused; zipping happens only when it is missing. If zipping fails, the
    // upload is not tried.
    if (GetFileAttributesA((folder + kZipFileName).c_str()) == INVALID_FILE_ATTRIBUTES &&
        !zipReportFiles(folder, outcome)) {
        log(name + ": not zipped: " + outcome);
    } else if (uploadReport(folder, record, settings.uploadUrl, outcome)) {
        log(name + ": sent; " + outcome);
        // The folder is removed only after a successful upload.
        removeQueuedReport(root, name);
        return;
    } else {
        log(name + ": not sent; " + outcome);
    }
    const QueueLimits limits;
    // The failure count goes up before nextAttemptAfter sees it. The first failure passes tries 1,
    // the next passes 2, and so on.
    record.lastFailure = outcome.substr(0, kMaxRecordTextBytes);
    record.tries += 1;
    record.nextAttemptAt = nextAttemptAfter(secondsSince1970(), record.tries, limits);
    writeQueueRecord(folder, record);
}

// Asks about one report and does what the user says.
void askAndDeliver(const CrashSettings& settings, const std::string& name, QueueRecord record) {
    const std::string folder = settings.reportRoot + name + "\\";
    const ConsentAnswer answer = askConsent(runLanguage(settings), folder, settings.asksForDetails());
    switch (answer.consent) {
    case Consent::DontSend:
        log(name + ": not to be sent; removed");
        removeQueuedReport(settings.reportRoot, name);
        return;
    // The record is left unchanged, so the report stays Undecided.
    case Consent::NotAsked:
        log(name + ": kept for later (the dialog could not be shown)");
        return;
    case Consent::Send:
        break;
    }
    // The decision, e-mail and description are stored before the upload. A failed or interrupted
    // upload then still leaves a record of the user's consent.
    record.decision = ReportDecision::Send;
    record.email = answer.email;
    record.description = answer.description;
    writeQueueRecord(folder, record);
    send(settings, name, record);
}

void holdToBounds(const CrashSettings& settings, const QueuePlan& plan) {
    for (const std::string& name : plan.remove) {
        log(name + ": removed (the queue's bounds)");
        removeQueuedReport(settings.reportRoot, name);
    }
}

QueueSituation situationNow(const CrashSettings& settings, const std::string& keep) {
    QueueSituation situation;
    // The new report's name goes in `keep`; the start-up pass passes an empty name.
    situation.now = secondsSince1970();
    situation.sendingAllowed = settings.sendingAllowed();
    situation.canAsk = hasInteractiveDesktop();
    situation.keep = keep;
    return situation;
}

}  // namespace

QueueRecord recordNewReport(const CrashSettings& settings, const std::string& name) {
    // Undecided when reports may be offered, Keep when sending is off.
    const QueueRecord record =
        newRecord(settings, settings.sendingAllowed() ? ReportDecision::Undecided : ReportDecision::Keep);
    writeQueueRecord(settings.reportRoot + name + "\\", record);
    return record;
}

void handleNewReport(const CrashSettings& settings, const std::string& name, const QueueRecord& record) {
    std::lock_guard<std::mutex> lock(deliveryMutex);
    const QueueSituation situation = situationNow(settings, name);
    // The queue's bounds are enforced before any dialog is shown.
    holdToBounds(settings, planQueue(listQueuedReports(settings.reportRoot), situation, QueueLimits()));
    if (record.decision == ReportDecision::Keep) {
        log(name + ": kept (sending is off)");
        return;
    }
    if (!situation.canAsk) {
        log(name + ": kept for later (no interactive desktop)");
        return;
    }
    askAndDeliver(settings, name, record);
}

void deliverQueuedReports(const CrashSettings& settings, std::int64_t runStart) {
    std::lock_guard<std::mutex> lock(deliveryMutex);
    std::map<std::string, QueueRecord> records;
    std::vector<QueuedReport> reports;
    for (QueuedReport& report : listQueuedReports(settings.reportRoot)) {
        // Reports created during this run are skipped. Reports without a record are always
        // included.
        if (report.hasRecord && report.record.createdAt >= runStart)
            continue;
        // Records are copied out before `reports` is moved into planQueue, so send and
        // askAndDeliver can look them up by folder name.
        records[report.folder] = report.record;
        reports.push_back(std::move(report));
    }
    const QueuePlan plan = planQueue(std::move(reports), situationNow(settings, {}), QueueLimits());
    holdToBounds(settings, plan);
    for (const std::string& name : plan.send)
        send(settings, name, records[name]);
    for (const std::string& name : plan.ask)
        askAndDeliver(settings, name, records[name]);
}
