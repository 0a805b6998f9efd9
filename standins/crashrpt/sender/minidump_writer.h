#pragma once
// The system's minidump writer, writing the dump of another process: the
// crashed one, held still in its handler while the sender reads it.
#include <windows.h>

#include <memory>
#include <string>

#include "crash_settings.h"
#include "unique_handle.h"

class MinidumpWriter {
public:
    // The debug-help library of the system directory; null with `error` set
    // when it cannot be loaded.
    static std::unique_ptr<MinidumpWriter> load(std::string& error);

    // Writes the dump of `process` with the crashed thread's exception: the
    // exception pointers of the crashed process, or, for a signal, the
    // thread's state taken now under the substitute code.
    bool write(HANDLE file, HANDLE process, DWORD processId, DWORD minidumpType, const CrashFacts& crash) const;

private:
    using WriteFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, DWORD, void*, void*, void*);

    MinidumpWriter(UniqueModule library, WriteFunction function)
        : library_(std::move(library)), function_(function) {}

    bool writeWithStateOf(HANDLE file, HANDLE process, DWORD processId, DWORD minidumpType,
                          const CrashFacts& crash) const;

    UniqueModule library_;
    WriteFunction function_;
};
