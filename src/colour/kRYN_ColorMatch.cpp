/*
 * Converts colour arrays and images between a source and a destination profile, both held as
 * private copies. The transform is built on first use and kept in world_, along with the
 * adaptation matrices and luminances read from the profiles. Changing a profile, the intent or the
 * source's colour temperature discards that state, and the next conversion builds it again. A
 * camera source takes two stages: the camera profile turns the image into XYZ, and the transform
 * runs from the generic XYZ profile to the destination.
 */
#include "kRYN_ColorMatch.h"

#include "kRYN_ColorFactories.h"
#include "kRYN_ColorImageIF.h"
#include "kRYN_ColorMath.h"
#include "kRYN_ColorProfileDCPIF.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_ColorWorld_Lcms.h"

#include <QImage>

#include <memory>
#include <vector>

namespace {

// Stands for a missing profile. It equals none of the spaces the array conversions ask for, so
// they fail in ready() before anything is built.
constexpr quint32 kNoSpace = kRYN_fourCC("    ");

// A profile's 'chad' matrix and its inverse; the identity for both when the tag cannot be
// read, the identity for the inverse when the matrix cannot be inverted.
void readChad(const kRYN_ColorProfileIF* profile, double chad[9], double inverse[9]) {
    if (!profile->readNumberArrayTag(kRYN_fourCC("chad"), chad)) {
        kRYN_identityMatrix(chad);
        kRYN_identityMatrix(inverse);
        return;
    }
    // The matrix itself is kept even when it has no inverse, so the two are not always a matching
    // pair.
    if (!kRYN_invertMatrix(chad, inverse))
        kRYN_identityMatrix(inverse);
}

// A profile's 'lumi' in units of 100 cd/m2; (0, 1, 0) when it cannot be read.
void readLumi(const kRYN_ColorProfileIF* profile, double lumi[3]) {
    double xyz[3];
    int error = 0;
    if (!profile->readXYZTag(kRYN_fourCC("lumi"), xyz, &error)) {
        lumi[0] = 0.0;
        lumi[1] = 1.0;
        lumi[2] = 0.0;
        return;
    }
    // A luminance of 80 cd/m2 becomes 0.8. The conversions use the middle component, and the
    // fallback of 1 there leaves values unscaled.
    for (int i = 0; i < 3; ++i)
        lumi[i] = xyz[i] * 0.01;
}

} // namespace

// Builds no transform yet. A copy that could not be made leaves its pointer null and its space
// blank, which shows later as failing conversions.
kRYN_ColorMatch::kRYN_ColorMatch(const kRYN_ColorProfileIF* source,
                                 const kRYN_ColorProfileIF* destination, int intent)
    : source_(source != nullptr ? kRYN_copyColorProfile(source) : nullptr),
      destination_(destination != nullptr ? kRYN_copyColorProfile(destination) : nullptr),
      genericXYZ_(kRYN_openGenericXYZProfile()), intent_(intent), sourceSpace_(kNoSpace),
      destinationSpace_(kNoSpace) {
    kRYN_identityMatrix(sourceChad_);
    kRYN_identityMatrix(sourceChadInverse_);
    kRYN_identityMatrix(destinationChad_);
    kRYN_identityMatrix(destinationChadInverse_);
    if (source_ != nullptr)
        sourceSpace_ = source_->dataColorSpace();
    if (destination_ != nullptr)
        destinationSpace_ = destination_->dataColorSpace();
}

kRYN_ColorMatch::~kRYN_ColorMatch() {
    delete world_;
    delete source_;
    delete destination_;
    delete genericXYZ_;
}

// Must follow every change to what buildWorld() reads. The null pointer is what makes the next
// conversion rebuild; the profiles and the intent stay.
void kRYN_ColorMatch::reset() {
    delete world_;
    world_ = nullptr;
    kRYN_identityMatrix(sourceChad_);
    kRYN_identityMatrix(sourceChadInverse_);
    kRYN_identityMatrix(destinationChad_);
    kRYN_identityMatrix(destinationChadInverse_);
    for (double* lumi : {sourceLumi_, destinationLumi_}) {
        lumi[0] = 0.0;
        lumi[1] = 1.0;
        lumi[2] = 0.0;
    }
}

bool kRYN_ColorMatch::buildWorld() {
    reset();
    const kRYN_ColorProfileIF* worldSource =
        genericXYZ_ != nullptr && source_ != nullptr && source_->isDCP() ? genericXYZ_ : source_;
    if (worldSource == nullptr || destination_ == nullptr || !worldSource->isValid() ||
        !destination_->isValid())
        return false;
    // On failure world_ stays null, so the next conversion tries again.
    world_ = kRYN_ColorWorld_Lcms::create(worldSource, destination_, intent_);
    if (world_ == nullptr)
        return false;
    readChad(worldSource, sourceChad_, sourceChadInverse_);
    readChad(destination_, destinationChad_, destinationChadInverse_);
    readLumi(worldSource, sourceLumi_);
    readLumi(destination_, destinationLumi_);
    return true;
}

// The gate for the array conversions. A count below 1 is a failure, not an empty success. Spaces
// are compared first, so a call for the wrong pair does not trigger a build.
bool kRYN_ColorMatch::ready(const void* in, const void* out, int count, quint32 sourceSpace,
                            quint32 destinationSpace) {
    if (in == nullptr || out == nullptr || count < 1 || sourceSpace_ != sourceSpace ||
        destinationSpace_ != destinationSpace)
        return false;
    return world_ != nullptr || buildWorld();
}

bool kRYN_ColorMatch::labToCMYK(const double* in, double* out, int count) {
    return ready(in, out, count, kRYN_fourCC("Lab "), kRYN_fourCC("CMYK")) &&
           world_->labToCMYK(in, out, size_t(count));
}

bool kRYN_ColorMatch::labToRGB(const double* in, double* out, int count) {
    return ready(in, out, count, kRYN_fourCC("Lab "), kRYN_fourCC("RGB ")) &&
           world_->labToRGB(in, out, size_t(count));
}

bool kRYN_ColorMatch::cmykToLab(const double* in, double* out, int count) {
    return ready(in, out, count, kRYN_fourCC("CMYK"), kRYN_fourCC("Lab ")) &&
           world_->cmykToLab(in, out, size_t(count));
}

bool kRYN_ColorMatch::rgbToLab(const double* in, double* out, int count) {
    return ready(in, out, count, kRYN_fourCC("RGB "), kRYN_fourCC("Lab ")) &&
           world_->rgbToLab(in, out, size_t(count));
}

bool kRYN_ColorMatch::rgbToRGB(const double* in, double* out, int count) {
    return ready(in, out, count, kRYN_fourCC("RGB "), kRYN_fourCC("RGB ")) &&
           world_->rgbToRGB(in, out, size_t(count));
}

// Passes the same array as input and output of the check, since one buffer serves as both.
bool kRYN_ColorMatch::rgbToRGBInPlace(double* data, int count) {
    return ready(data, data, count, kRYN_fourCC("RGB "), kRYN_fourCC("RGB ")) &&
           world_->rgbToRGB(data, size_t(count));
}

// The source matrix's inverse undoes the profile's adaptation, then the source luminance scales
// the result: with 0.8, a Y of 0.5 becomes 0.4. Each triple in `out` is changed in place after the
// transform has filled it.
bool kRYN_ColorMatch::rgbToXYZ(const double* in, double* out, int count, bool adapt, bool scale) {
    if (!ready(in, out, count, kRYN_fourCC("RGB "), kRYN_fourCC("XYZ ")) ||
        !world_->rgbToXYZ(in, out, size_t(count)))
        return false;
    for (int i = 0; i < count; ++i) {
        double* xyz = out + 3 * i;
        if (adapt) {
            // The product is written over xyz, so its input is read from a copy.
            const double adapted[3] = {xyz[0], xyz[1], xyz[2]};
            kRYN_multiplyMatrixVector(sourceChadInverse_, adapted, xyz);
        }
        if (scale && sourceLumi_[1] > 0.0)
            kRYN_scaleVector(sourceLumi_[1], xyz, xyz);
    }
    return true;
}

// Mirrors rgbToXYZ with the destination's values, and before the transform rather than after it:
// luminance is divided out first (0.4 / 0.8 = 0.5), then the adaptation matrix is applied.
bool kRYN_ColorMatch::xyzToRGB(const double* in, double* out, int count, bool adapt, bool scale) {
    if (!ready(in, out, count, kRYN_fourCC("XYZ "), kRYN_fourCC("RGB ")))
        return false;
    if (!adapt && !scale)
        return world_->xyzToRGB(in, out, size_t(count));
    // The caller's input is const, so the adjustments are made on a copy; without adjustments the
    // copy is skipped.
    std::vector<double> copies(in, in + 3 * size_t(count));
    for (int i = 0; i < count; ++i) {
        double* xyz = copies.data() + 3 * i;
        if (scale && destinationLumi_[1] > 0.0)
            kRYN_scaleVector(1.0 / destinationLumi_[1], xyz, xyz);
        if (adapt) {
            const double unadapted[3] = {xyz[0], xyz[1], xyz[2]};
            kRYN_multiplyMatrixVector(destinationChad_, unadapted, xyz);
        }
    }
    return world_->xyzToRGB(copies.data(), out, size_t(count));
}

// Sizes must be equal and the images' colour spaces must be those of the profiles. `whiteBalance`
// matters only for a camera source and is ignored otherwise.
bool kRYN_ColorMatch::matchColorImage(const kRYN_ColorImageIF* source,
                                      kRYN_ColorImageIF* destination, const double* whiteBalance) {
    if (source == nullptr || destination == nullptr || source->width() != destination->width() ||
        source->height() != destination->height() || source->colorSpace() != sourceSpace_ ||
        destination->colorSpace() != destinationSpace_)
        return false;
    if (world_ == nullptr && !buildWorld())
        return false;
    // source_ cannot be null here, because a transform is not built without it. The test matches
    // the choice in buildWorld(), so the transform expects XYZ input exactly when this branch
    // runs.
    if (source_->isDCP() && genericXYZ_ != nullptr) {
        const std::unique_ptr<kRYN_ColorImageIF> xyz(kRYN_createColorImage(
            source->width(), source->height(), kRYN_fourCC("XYZ "), 16, 3, 0, false));
        // isDCP() is what justifies this unchecked downcast.
        const auto* camera = static_cast<const kRYN_ColorProfileDCPIF*>(source_);
        return xyz != nullptr && camera->apply(source, xyz.get(), whiteBalance) &&
               world_->transformImage(xyz.get(), destination);
    }
    return world_->transformImage(source, destination);
}

// Works through temporary views, so results land directly in `destination`'s pixels. An
// unsupported format yields a null view and fails, as do profiles that are not RGB on both sides.
bool kRYN_ColorMatch::matchQImage(QImage& source, QImage& destination) {
    const std::unique_ptr<kRYN_ColorImageIF> in(
        kRYN_createColorImageOnQImage(source, kRYN_fourCC("RGB ")));
    const std::unique_ptr<kRYN_ColorImageIF> out(
        kRYN_createColorImageOnQImage(destination, kRYN_fourCC("RGB ")));
    return in != nullptr && out != nullptr && matchColorImage(in.get(), out.get(), nullptr);
}

// Takes ownership of `profile`. Null, from a failed copy or open, changes nothing: the old profile
// and its transform stay in use.
void kRYN_ColorMatch::replace(kRYN_ColorProfileIF*& slot, quint32& space,
                              kRYN_ColorProfileIF* profile) {
    if (profile == nullptr)
        return;
    delete slot;
    slot = profile;
    space = profile->dataColorSpace();
    reset();
}

void kRYN_ColorMatch::setSourceProfile(const kRYN_ColorProfileIF* profile) {
    // The copy is made before replace() deletes the old profile, so passing the profile currently
    // held here works.
    replace(source_, sourceSpace_, profile != nullptr ? kRYN_copyColorProfile(profile) : nullptr);
}

void kRYN_ColorMatch::setSourceProfile(QString path) {
    replace(source_, sourceSpace_, kRYN_openColorProfile(path));
}

void kRYN_ColorMatch::setDestinationProfile(const kRYN_ColorProfileIF* profile) {
    replace(destination_, destinationSpace_,
            profile != nullptr ? kRYN_copyColorProfile(profile) : nullptr);
}

void kRYN_ColorMatch::setDestinationProfile(QString path) {
    replace(destination_, destinationSpace_, kRYN_openColorProfile(path));
}

// The intent is read only when the transform is built, so the existing one has to go.
void kRYN_ColorMatch::setRenderingIntent(int intent) {
    intent_ = intent;
    reset();
}

double kRYN_ColorMatch::sourceColorTemperature() const {
    return source_ != nullptr ? source_->colorTemperature() : 0.0;
}

// Alters the private copy, not the profile the caller supplied.
void kRYN_ColorMatch::setSourceColorTemperature(double kelvin) {
    if (source_ != nullptr)
        source_->setColorTemperature(kelvin);
    reset();
}

// Reads the source profile itself, even for a camera source whose transform uses the generic XYZ
// profile.
bool kRYN_ColorMatch::readSourceXYZTag(quint32 signature, double xyz[3]) {
    return source_ != nullptr && source_->readXYZTag(signature, xyz, nullptr);
}

bool kRYN_ColorMatch::writeSourceXYZTag(quint32 signature, const double xyz[3]) {
    const bool written = source_ != nullptr && source_->writeXYZTag(signature, xyz, nullptr);
    // The tag may be one the cached matrices or luminance came from, so the state is dropped, even
    // after a failed write.
    reset();
    return written;
}

bool kRYN_ColorMatch::readDestinationXYZTag(quint32 signature, double xyz[3]) {
    return destination_ != nullptr && destination_->readXYZTag(signature, xyz, nullptr);
}

bool kRYN_ColorMatch::writeDestinationXYZTag(quint32 signature, const double xyz[3]) {
    const bool written =
        destination_ != nullptr && destination_->writeXYZTag(signature, xyz, nullptr);
    // Dropped for the same reason as after a source write; `written` was saved first to report the
    // outcome.
    reset();
    return written;
}
