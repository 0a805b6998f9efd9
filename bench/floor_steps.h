#pragma once
// The lines the floor programs write as they get through their steps
// ("F|" and the step), and the switch that has them run the update check.

constexpr const char kFloorStepPrefix[] = "F|";
constexpr const char kFloorStarted[] = "started";  // first thing in WinMain
constexpr const char kFloorWindow[] = "window";
constexpr const char kFloorPreloaded[] = "preloaded";
constexpr const char kFloorLoaded[] = "product library loaded";
constexpr const char kFloorReleased[] = "preload released";
constexpr const char kFloorUnloaded[] = "product library unloaded";

// Has a floor load the product once for its update check and run the check
// first, as the host does unless the installation skips it.
constexpr const char kFloorCheckOption[] = "--update-check";
