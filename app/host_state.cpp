/*
 * Defines the two shared handles declared in the header; both start null.
 */
#include "host_state.h"

std::atomic<HWND> mainWindow{nullptr};
std::atomic<HWND> ownerWindow{nullptr};
