#pragma once
// Whole files in and out of memory, as the updaters check and write them.
#include <windows.h>

#include <cstdint>
#include <string>

#include "update_manifest.h"

// `size` bytes from the start of the open file.
bool readAll(HANDLE file, std::uint64_t size, Bytes& contents);

// Creates (or empties) the file at `path`, writes `contents` and flushes them
// to the disk; false when any of it fails.
bool writeWhole(const std::string& path, const Bytes& contents);
