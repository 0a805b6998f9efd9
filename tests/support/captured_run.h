#pragma once
// Runs a console program to its end and keeps what it printed.
#include <windows.h>

#include <string>

struct Captured {
    DWORD exitCode = 0;
    std::string output;  // standard output and error, line feeds without carriage returns
};

// Through a file, not a pipe: the programs it starts may keep a pipe open
// past its end.
Captured runCapturing(const std::string& commandLine);
