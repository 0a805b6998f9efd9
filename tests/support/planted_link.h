#pragma once
// A link planted as another user of the machine would, to try what a
// program does with it. Under Wine it is a Unix symbolic link (made with
// /bin/ln), which Wine shows as a reparse point for a folder and not at all
// for a file; on Windows a symbolic link.
#include <string>

class PlantedLink {
public:
    // Makes `link` (which must not exist) point to `target`.
    PlantedLink(const std::string& link, const std::string& target, bool targetIsFolder);
    // Removes the link itself, never its target: declare it after the
    // folders it lies in and points to, so that it goes before them.
    ~PlantedLink();
    PlantedLink(const PlantedLink&) = delete;
    PlantedLink& operator=(const PlantedLink&) = delete;

    // Whether `link` now leads to the target.
    bool planted() const;
    const std::string& path() const { return link_; }

private:
    std::string link_;
    std::string target_;
    bool folder_;
};
