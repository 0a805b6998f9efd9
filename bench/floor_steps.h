#pragma once
// The lines the floor programs write as they get through their steps
// ("F|" and the step), and their switches.

constexpr const char kFloorStepPrefix[] = "F|";
constexpr const char kFloorStarted[] = "started";  // first thing in WinMain
constexpr const char kFloorWindow[] = "window";
// Written with --no-dialog as well, around no dialog.
constexpr const char kFloorDialogUp[] = "dialog up";
constexpr const char kFloorDialogGone[] = "dialog gone";
constexpr const char kFloorPreloaded[] = "preloaded";
constexpr const char kFloorLoaded[] = "product library loaded";
constexpr const char kFloorReleased[] = "preload released";
constexpr const char kFloorUnloaded[] = "product library unloaded";

// Has a floor load the product once for its update check and run the check
// first, as the host does unless the installation skips it.
constexpr const char kFloorCheckOption[] = "--update-check";

// Has a floor load without the please-wait dialog: what the loads cost alone.
constexpr const char kFloorNoDialogOption[] = "--no-dialog";
