/*
 * Starts a command with its standard output and error both going to one inheritable temporary
 * file, waits without limit for it to end, then reads the file back with carriage returns dropped
 * and deletes it. If the file cannot be created, the result is empty with exit code 0, and a
 * command that fails to start leaves exit code 0.
 */
#include "captured_run.h"

#include <cstdio>

#include "unique_handle.h"

Captured runCapturing(const std::string& commandLine) {
    Captured result;
    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "qmo", 0, path);
    // The inheritable handle and the TRUE passed to CreateProcessA let the child write into this
    // same file.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    UniqueFileHandle output(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!output)
        return result;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION info = {};
    std::string line = commandLine;
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        UniqueKernelHandle process(info.hProcess);
        UniqueKernelHandle thread(info.hThread);
        WaitForSingleObject(process.get(), INFINITE);
        GetExitCodeProcess(process.get(), &result.exitCode);
    }
    // The parent's write handle is closed before the file is reopened by path for reading.
    output.reset();
    if (FILE* file = std::fopen(path, "rb")) {
        char buffer[4096];
        size_t read;
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            for (size_t i = 0; i < read; ++i) {
                if (buffer[i] != '\r')  // standard output is in text mode
                    result.output += buffer[i];
            }
        }
        std::fclose(file);
    }
    DeleteFileA(path);
    return result;
}
