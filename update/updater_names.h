#pragma once
// Names under which the host finds the updater and its log; the stand-in
// updaters use the same ones.

// The product's updater service is this prefix followed by the product.
constexpr char kUpdaterServicePrefix[] = "QM Updater Service - ";
// The elevated updater, installed beside the host and run from there.
constexpr char kUpdaterExecutableName[] = "qmUpdater.exe";
// The updater service's program, installed there too.
constexpr char kUpdaterServiceExecutableName[] = "qmUpdaterService.exe";
// Started by the host as it hands over an update: waits for the updater's
// result and starts the updated host again, as the host's own user.
constexpr char kRelauncherExecutableName[] = "qmRelauncher.exe";
// Below the common application data folder: vendor folder, product, log.
constexpr char kUpdaterLogVendorFolder[] = "Quorvel";
constexpr char kUpdaterLogFileName[] = "qmUpdater.log";
// Stands for an empty product name among the service's arguments.
constexpr char kEmptyProductNameArgument[] = "{}";
