#pragma once

#include "requests/ProfileBuildRequest.h"
#include "requests/ProfileRunEntry.h"

#include <cstdint>

// The engine entry that computes a profile from a filled request.
using ProfileBuildFunction = int16_t (*)(const ProfileBuildRequest* request);

// Replaces the engine entry that FillProfileBuildRequest calls (at the start
// kRYN_ProfileCheck::build: RunProfileBuild with the written file checked against the fit) and
// returns the one it replaces. Only for tests that capture the request; not while a run is on.
ProfileBuildFunction setProfileBuildFunction(ProfileBuildFunction function);

// Fills the engine request of one run entry (without a copyright text the maker's line) and
// computes the profile on the calling thread. Returns the engine's result; a profile file that
// cannot be written is 1001 whatever the kind of profile. The engine's figures go to `results`
// when given.
int FillProfileBuildRequest(const ProfileRunEntry& entry, BuildResults* results = nullptr);
