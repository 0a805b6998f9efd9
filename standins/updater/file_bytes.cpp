/*
 * Moves whole files between the disk and a Bytes buffer in chunks of at most 1 MiB, since ReadFile
 * and WriteFile take a DWORD count.
 */
#include "file_bytes.h"

#include <algorithm>

#include "unique_handle.h"

namespace {

constexpr DWORD kChunk = 1 << 20;

}  // namespace

bool readAll(HANDLE file, std::uint64_t size, Bytes& contents) {
    contents.assign(static_cast<std::size_t>(size), 0);
    std::size_t done = 0;
    while (done < contents.size()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(kChunk, contents.size() - done));
        DWORD read = 0;
        // A zero-byte read before `size` bytes have arrived means the file is shorter than
        // claimed. It is reported as failure instead of looping forever.
        if (!ReadFile(file, contents.data() + done, wanted, &read, nullptr) || read == 0)
            return false;
        done += read;
    }
    return true;
}

bool writeWhole(const std::string& path, const Bytes& contents) {
    UniqueFileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    std::size_t done = 0;
    while (done < contents.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(kChunk, contents.size() - done));
        DWORD written = 0;
        // A short write counts as failure.
        if (!WriteFile(file.get(), contents.data() + done, chunk, &written, nullptr) || written != chunk)
            return false;
        done += written;
    }
    return FlushFileBuffers(file.get()) != FALSE;
}
