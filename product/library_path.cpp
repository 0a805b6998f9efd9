#include "library_path.h"

#include <algorithm>

std::string joinLibraryPath(const std::string& directory, const std::string& fileName) {
    std::string path = directory;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    path += fileName;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

UniqueModule loadLibraryFile(const std::string& path) {
    // The library's own folder first for its dependencies, then only the
    // application's and the system's folders: never the current directory
    // or PATH, where anybody may have put a DLL of a missing name.
    return UniqueModule(
        LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
}
