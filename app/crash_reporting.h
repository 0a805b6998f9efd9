#pragma once
// Crash reports through CrashRpt1403.dll, imported by ordinal.

// Installs the reporter with the host's record and attaches the log file
// and the main window's screenshot to every report. A failed install prints
// the reporter's reason on standard output and the run goes on. The
// administrator's switches under the installation's key (of the product and
// state that `commandLine` names) turn reports off, keep them on this
// machine, or name the collector's address. False when the administrator
// turned crash reports off: nothing was installed.
bool installCrashReporting(const char* commandLine);
void uninstallCrashReporting();
