#pragma once

#include "data/ProfileData.h"
#include "writers/DcpOptions.h"
#include "writers/IccSink.h"

#include <cstdint>

class CurveMatrixOptimizer;

// Writes a ProfileData record as an ICC input profile (device class 'scnr'): a version 2.0
// matrix-and-curve profile or a version 4.3 profile with a look-up table and profile ID, to a
// file or into a caller's memory block. The record's tables belong to the record's owner
// (FreeProfileTables); the writer keeps only a pointer to it.
class ProfileWriter {
public:
    // init with grid flag 0, then allocateTables; `result` receives 0 or -108.
    ProfileWriter(ProfileData* data, int16_t* result);
    ProfileWriter(ProfileData* data, int16_t* result, int gridFlag);

    // Sets the PCS scalings, identity colorants and black point 0, the PCS default 'Lab ', and the
    // channel counts, grid points and table sizes of the look-up-table record in use. The grid
    // flag's low byte asks for 32 grid points with PCS 'XYZ ' (else 2); for data spaces without a
    // known grid it is the number of grid entries of an 'mAB ' record.
    void init(int gridFlag);

    // Allocates the grid a lut record asks for, three one-entry tone curves of gamma 1.0 and
    // identity tables for the record in use; copies the first lut record into the other flagged
    // ones. 0, or -108 when memory runs out or a grid is too large to hold.
    int16_t allocateTables();

    // Writes the profile. Texts are NUL-terminated; `cprt` null counts as empty; `exif` and `wofl`
    // may be null (element left out). forceXYZ: PCS 'XYZ ' and no A2B elements. privateMatrixTag:
    // a 'P1MX' element after the A2B elements. version4: version 4.3, 'mluc' texts, no colorants
    // or tone curves, the MD5 profile ID.
    // With `block`: *size holds the block's capacity on entry and the profile's size on return;
    // a profile larger than the block gives 1 and nothing is copied. Without `block`: the profile
    // goes to the file `path` (a bare name into the colour directory), written in one piece under
    // a temporary name and renamed when complete. Returns 0, 1 (file not created or not written
    // whole, or the block too small, nothing left behind) or -108.
    int16_t writeICC(const char* path, uint32_t creator, const char* cprt, const char* exif,
                     const char* wofl, bool forceXYZ, bool privateMatrixTag, bool version4,
                     uint8_t* block, uint32_t* size);

    // Points of the tone curve of a DNG camera profile.
    static constexpr int kDcpToneCurvePoints = 256;

    // Texts of a DNG camera profile, NUL-terminated; only the profile name is required. The
    // Exif, wofl and target texts go into DNGPrivateData.
    struct DcpTexts {
        const char* profileName;
        const char* cameraModel;
        const char* copyright;
        const char* exif;
        const char* wofl;
        const char* target;
    };

    // Writes a DNG camera profile to `path` when it contains "dcp" (the profile name is its
    // last component without the last four characters). Any other `path` is the profile name,
    // written with ".dcp" appended into GetCameraProfileDirectory(); such a name holds no '/'
    // and no '\\'. The matrices and tone curve come from
    // CurveMatrixOptimizer::dngMatrices of `first` and, for a dual-illuminant profile, of
    // `second` (ColorMatrix1; `first` gives ColorMatrix2); the record's target text goes into
    // DNGPrivateData; `first` gives options->exposureScale and options->chartWhite, where the
    // tone curve's roll-off starts. `creator` is not used. The file is written under a
    // temporary name and renamed when complete. Returns 0; 1001 when a name without "dcp" holds a
    // folder or the file cannot be created; 1002 when it is not written whole; -108; -32756 for
    // unusable options; or the code of dngMatrices. Nothing is left behind on failure.
    int16_t writeDCP(const char* path, const char* cameraModel, uint32_t creator, const char* cprt,
                     const char* exif, const char* wofl, CurveMatrixOptimizer* first,
                     CurveMatrixOptimizer* second, DcpOptions* options);

    // Lay a single- or dual-illuminant DNG camera profile out in a new EngineAlloc block
    // (*profile, released by the caller) of *size bytes. The tone curve (kDcpToneCurvePoints
    // values) may be null when the options ask for none or for a linear one, the forward
    // matrix when they ask for none. With a hue/saturation map the single layout moves the
    // exposure scale into the map and sets options->exposureScale to 1.0. Return 0; -108;
    // -32756 (nothing allocated) for map divisions of 0, one saturation division, a map of
    // more than 4194304 values, a profile beyond 32-bit sizes, or a value that is not a finite
    // number.
    static int16_t writeSingleIlluminantDCP(const DcpTexts& texts, const float colorMatrix[9],
                                            const float forwardMatrix[9], const float* toneCurve,
                                            DcpOptions* options, uint8_t** profile, uint32_t* size);
    static int16_t writeDualIlluminantDCP(const DcpTexts& texts, const float colorMatrix1[9],
                                          const float colorMatrix2[9], const float* toneCurve,
                                          const DcpOptions& options, uint8_t** profile,
                                          uint32_t* size);

    // ReadTargetTextFile into the record: 0 (also when the file does not open), -1, -108.
    int16_t loadTargetText(const char* path);

    // Fills `record` as a matrix-and-gamma lookup for the in-memory profile: matrix = the record's
    // matrix x 0.5 (the 16-bit XYZ encoding's 1.0 is half scale), identity grid, A curves from the
    // gammas of the three tone curves, B and M curves left as identity. -1 unless `colourSpace` is
    // 'RGB ' and the record has three inputs and outputs, its grid and its A curves.
    int16_t buildMatrixGammaLut(LutAtoBRecord* record, uint32_t colourSpace);

    // Allocates `count` tables of `byteSize` bytes (and their null-terminated pointer array) into
    // *tables: 256-byte tables hold the bytes 0 to 255, others 16-bit ramps from 0 to 65535.
    // 0, or -108 with nothing allocated.
    static int16_t makeIdentityTables(uint16_t*** tables, uint16_t byteSize, uint16_t count);

    // Makes `target` a deep copy of `source`, releasing its earlier tables. 0 or -108.
    static int16_t copyLutRecord(LutRecord* target, const LutRecord& source);

private:
    struct Texts {
        const char* cprt;
        const char* exif;
        const char* wofl;
    };
    // Writes the whole profile into `sink` (or measures it); returns its size.
    size_t assemble(IccSink& sink, uint32_t creator, const Texts& texts, bool forceXYZ,
                    bool privateMatrixTag, bool version4) const;
    void setUpLutAtoB(LutAtoBRecord& record, uint32_t space, uint8_t gridPoints, int gridFlag);
    void setUpLut(LutRecord& record, uint32_t space, uint8_t gridPoints);

    ProfileData* data_;
    bool gridTooLarge_ = false;
};
