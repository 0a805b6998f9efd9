#pragma once
// The file version of a program's version resource, as a manifest version.
#include <string>

// "a.b.c.d" of the program's fixed file version; false when it has none.
// version.dll is loaded from the system folder only (it is not one of the
// DLLs Windows always takes from there).
bool programVersion(const std::string& program, std::string& version);
