/*
 * Turns one entry of the profiling run into a request whose pointers lead to the other members of
 * the same object. The constructor works in layers, and a later one replaces an earlier one:
 * zero-filled records, the settings record, the run's fixed values, the entry's choices, then the
 * overrides. Moving a block therefore changes which value wins. Texts go through keep(), which
 * gives each its own string member, so the entry's texts need not outlive the constructor.
 */
#include "requests/ProfileBuildRecords.h"

#include "data/ProfileData.h"

#include <vector>

ProfileBuildRecords::ProfileBuildRecords(const ProfileRunEntry& entry) {
    request.measurementPath = keep(measurement_, entry.measurementPath);
    request.referencePath = keep(reference_, entry.referencePath);
    request.thirdPath = nullptr;
    output = entry.outputPath ? entry.outputPath : "";
    request.outputPath = output.data();
    request.cmmSignature = FourCC("kRYN");
    copyright = entry.copyright ? entry.copyright : "";
    request.copyright = copyright.data();
    request.prefs = &prefs;
    request.options = &options;
    request.results = &results;
    request.callbacks = &callbacks;
    callbacks = {entry.progress, entry.abortQuery, 0, 100, 100};

    // Without a settings record these fields keep the zeros of the value-initialised options, so
    // profileType is then 0 and not the settings record's own default of 1.
    if (const ProfileSettingsRecord* settings = entry.settings) {
        options.dualIlluminant = settings->illuminantMode;
        options.observer = static_cast<int16_t>(settings->observer);
        options.profileType = settings->profileType;
        options.greyWeight = settings->greyWeight;
        options.reserved = settings->reserved;
        options.exposureOffset = settings->exposureOffset;
        options.whiteMapBalanced = settings->whiteMapBalanced;
    }

    // The run's own parameter values; the engine's defaults are not used on this path.
    prefs.white_luminance = 100.0f;
    for (float& level : prefs.deviceWhiteLevel)
        level = 255.0f;
    prefs.poly_quality = 5;
    prefs.curveFactor = 1.0f;
    prefs.map_white_maintain_hue = 1;
    prefs.map_in_XYZ = 1;
    prefs.iterate_on_gamma = 1;
    prefs.iterate_on_gamma_basic = 1;
    prefs.merge_transform_with_alt = 1;
    prefs.maintain_original_gray = entry.greyPreservation;
    prefs.addWhitePoints = entry.switch1; // scanSwitch1
    prefs.jobSwitches[0] = 1;             // scanSwitch5
    prefs.jobSwitches[1] = 1;             // scanSwitch6
    prefs.lut_grid_flag = 1;              // scanSwitch8

    options.transmissive = entry.transmissive;
    options.negative = entry.negative;
    options.builderWritesProfile = 1;
    // The condition groups as (xyzConnectionSpace or cameraProfile), so a camera profile gets XYZ
    // even when the entry did not ask for that space.
    options.pcs = entry.xyzConnectionSpace || entry.cameraProfile ? FourCC("XYZ ") : FourCC("Lab ");
    options.dngProfile = entry.cameraProfile;
    options.identityMatrix = entry.extraFlag;
    options.uniqueCameraModel = keep(cameraModel_, entry.cameraModel);
    options.dumpFolder = keep(workingFolder_, entry.workingFolder);
    options.exifText = keep(imageInformation_, entry.imageInformation);
    options.jobText = keep(jobText_, entry.jobText);
    options.toneCurves = entry.toneCurve;
    // The count is the table's first member, so its address is that of the whole table. Counting
    // 32-bit words from there, the patch counts start at (4 + 256 + 256 + 512 + 32768) / 4 = 8449.
    options.shotRecord = entry.targetTable ? &entry.targetTable->count : nullptr;

    if (const Spectrum* illuminant = entry.illuminant) {
        const std::vector<double> values(illuminant->values(),
                                         illuminant->values() + illuminant->count());
        reduceIlluminantSpectrum(values.data(), static_cast<int>(values.size()),
                                 static_cast<int32_t>(illuminant->start()),
                                 static_cast<int32_t>(illuminant->step()), options);
    }
    // This must follow the assignments above, since it replaces several of them. The
    // colour-difference formula is not among the overrides and always comes from the entry.
    if (entry.optionsOverride && entry.optionsOverride->enable)
        applyOverrides(*entry.optionsOverride);
    options.deltaEFormula = entry.optimisationMetric < 0 ? 2 : entry.optimisationMetric;
}

// The returned pointer lasts until `store` is next assigned, so two texts must not share one
// store.
const char* ProfileBuildRecords::keep(std::string& store, const char* text) {
    if (!text)
        return nullptr;
    store = text;
    return store.c_str();
}

// Most fields are copied whatever their value, so a zero switches off what the constructor
// switched on: an enabled record that is otherwise default clears iterate_on_gamma and
// merge_transform_with_alt. Modes that do not name poly_quality keep the constructor's 5.
void ProfileBuildRecords::applyOverrides(const ProfileOptionsRecord& overrides) {
    options.transmissive = overrides.transmissive;
    options.negative = overrides.negative;
    switch (overrides.modelMode) {
    case 0:
        prefs.poly_quality = 1;
        prefs.jobSwitches[0] = 0; // scanSwitch5
        break;
    case 1:
        prefs.poly_quality = 1;
        break;
    case 2:
        prefs.poly_quality = 5;
        break;
    case 3:
        prefs.poly_quality = overrides.polynomialOrder;
        break;
    case 4:
        prefs.map_in_XYZ = 1;
        options.fitInXYZ = 1; // optionsFlag2
        break;
    case 5:
        options.builderWritesProfile = 1; // optionsFlag3
        break;
    default:
        break;
    }
    prefs.addWhitePoints = overrides.switch1; // scanSwitch1
    prefs.maintain_original_gray = overrides.greyPreservation;
    prefs.jobSwitches[1] = overrides.switch6;        // scanSwitch6
    prefs.jobSwitches[2] = overrides.switch7;        // scanSwitch7
    options.headerFlagBit2 = overrides.optionsFlag1; // optionsFlag1
    prefs.jobByte = overrides.switch3;               // scanSwitch3
    prefs.map_relative = overrides.relativeMapping;
    prefs.iterate_on_gamma_basic = overrides.basicGammaIteration;
    prefs.iterate_on_gamma = overrides.gammaIteration;
    prefs.merge_transform_with_alt = overrides.mergeTransform;
    if (overrides.valueOverride)
        prefs.white_luminance = static_cast<float>(overrides.value);
    // The levels change scale along with the flag: the constructor's 255 gives way to a fraction,
    // 248 / 255 or about 0.973 for the default level.
    if (overrides.levelOverride) {
        prefs.deviceWhiteScaling = 1; // scanSwitch4
        for (float& level : prefs.deviceWhiteLevel)
            level = static_cast<float>(overrides.level / 255.0);
    }
}
