#pragma once

#include "base/ProgressCallbacks.h"
#include "data/ScanPrefs.h"
#include "requests/BuildOptions.h"
#include "requests/BuildResults.h"
#include "requests/ProfileBuildRequest.h"
#include "requests/ProfileRunEntry.h"

#include <string>

// The engine request of one profiling-run entry with every record it points to, filled as the
// profiling run fills it: the run's fixed parameter values, then the entry's choices, its
// illuminant reduced to at most 120 samples and its option overrides. The texts are copied; the
// tone-curve tables and the target table stay borrowed from the entry's owner. Not copyable:
// the request points into the object.
struct ProfileBuildRecords {
    explicit ProfileBuildRecords(const ProfileRunEntry& entry);
    ProfileBuildRecords(const ProfileBuildRecords&) = delete;
    ProfileBuildRecords& operator=(const ProfileBuildRecords&) = delete;

    ProfileBuildRequest request{};
    ScanPrefs prefs{};
    BuildOptions options{};
    BuildResults results{};
    ProgressCallbacks callbacks{};
    std::string output; // the request's output path, which the builders may change
    std::string copyright;

private:
    // A copy of `text` kept here; null stays null.
    const char* keep(std::string& store, const char* text);
    void applyOverrides(const ProfileOptionsRecord& overrides);

    std::string measurement_;
    std::string reference_;
    std::string cameraModel_;
    std::string workingFolder_;
    std::string imageInformation_;
    std::string jobText_;
};
