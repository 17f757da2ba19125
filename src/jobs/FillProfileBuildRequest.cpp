#include "FillProfileBuildRequest.h"

#include "base/ResultCodes.h"
#include "kRYN_ProfileCheck.h"
#include "requests/ProfileBuildRecords.h"
#include "zv_Application.h"

#include <atomic>

namespace {

// The engine's build, with the written file read back and measured against the fit.
std::atomic<ProfileBuildFunction> gProfileBuild{&kRYN_ProfileCheck::build};

// What the screens report as "Could not write profile", for ICC and DNG profiles alike.
constexpr int kProfileNotWritable = EngineResult::DcpOpenFailed;

} // namespace

ProfileBuildFunction setProfileBuildFunction(ProfileBuildFunction function) {
    return gProfileBuild.exchange(function);
}

int FillProfileBuildRequest(const ProfileRunEntry& entry, BuildResults* results) {
    ProfileRunEntry run = entry;
    const QByteArray makersLine = zv_Application::getCopyrightLine().toUtf8();
    if (!run.copyright)
        run.copyright = makersLine.constData();
    ProfileBuildRecords records(run);
    const int result = gProfileBuild.load()(&records.request);
    if (results)
        *results = records.results;
    return result == EngineResult::IccWriteFailed ? kProfileNotWritable : result;
}
