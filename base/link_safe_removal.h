#pragma once
// Removing folders that other users can write to without ever acting on what
// a link points to. Any user may have made a name in such a folder, or
// below it, a link (a reparse point: symbolic link, junction, mount point)
// to another place; a removal that followed it would delete that place with
// the remover's rights.
//
// So every entry is opened as itself and deleted only through that handle,
// and only when the handle's final path is the very path it was reached by:
// a link is then deleted as the link. Each folder is held open without
// sharing deletion while its contents go, so that no other process can
// rename it and put a link in its place half-way. Where the system opens
// what a link points to instead of the link (Wine does, and reports the
// target's path), the final path differs and the link is left in place.
#include <string>
#include <vector>

enum class RemovalOutcome {
    Absent,       // nothing there: it cost one attribute query
    Removed,      // the entry and everything below it are gone
    BehindALink,  // a folder on the way is a link (or moved): nothing touched
    Incomplete,   // something is left: a link, an entry in use, no right
};

// Removes base\components[0]\...\components[n-1] and everything below it.
// `base` is trusted (a folder that only administrators configure); each
// component is a plain name that another user may have replaced with a
// link. A link as the last component is removed itself, never its target.
RemovalOutcome removeBelowWithoutFollowingLinks(const std::string& base, const std::vector<std::string>& components);

// The names in the folder open at `folder` (with FILE_LIST_DIRECTORY), "."
// and ".." left out, read through that handle: a search by the folder's path
// would open whatever the path names by then, and, for a holder of its
// deletion right, fail. False when they cannot all be read.
bool namesInFolder(void* folder, std::vector<std::string>& names);

// The path `handle` was finally opened at, as \\?\C:\...; empty when unknown.
std::string finalPathOf(void* handle);
// Whether two paths name the same place, letter case aside.
bool sameFinalPath(const std::string& a, const std::string& b);
