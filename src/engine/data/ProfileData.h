#pragma once

#include <cstdint>

// Four-character code with the first character in the most significant byte.
constexpr uint32_t FourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// One 'mAB ' element: A curves, grid, M curves, matrix, B curves. Tables hold host-order 16-bit
// entries; the writers convert them to big-endian only in their output.
struct LutAtoBRecord {
    uint16_t inputChannels;
    uint16_t outputChannels;
    uint16_t aCurveBytes;  // bytes of each A curve table
    uint16_t bmCurveBytes; // bytes of each B and M curve table (512 = 256 entries)
    uint8_t gridPoints;    // per input dimension
    uint16_t** bCurves;    // one table per output channel
    uint16_t** mCurves;    // one table per output channel
    uint16_t** aCurves;    // one table per input channel
    uint16_t* grid;        // output channels interleaved, last input varying fastest
    uint32_t gridBytes;
    float matrix[12]; // 3x3 in row order, then the three offsets
};

// One 'mft1' or 'mft2' element. For 'mft1' the tables and the grid hold bytes, for 'mft2'
// host-order 16-bit entries.
struct LutRecord {
    uint32_t type; // 'mft1' or 'mft2'
    uint16_t inputChannels;
    uint16_t outputChannels;
    uint16_t inputTableBytes;  // bytes of each input table
    uint16_t outputTableBytes; // bytes of each output table
    uint8_t gridPoints;        // per input dimension
    uint16_t** inputTables;    // one table per input channel
    uint16_t** outputTables;   // one table per output channel
    uint16_t* grid;
    uint32_t gridBytes;
    float matrix[9];      // carried along by copies; the element's matrix is always the identity
    float extra[2];       // carried along by copies
    uint8_t allocateGrid; // ProfileWriter::allocateTables allocates the grid
    // 1: the grid holds reflectance per spectral band, not PCS values; no writer writes it.
    uint8_t spectral;
};

// Everything a finished camera profile needs, filled by the builders and read by the writers.
// Zero-filled by its owner before use. Tables, grids, pointer arrays and the target text come
// from EngineAlloc and are released with FreeProfileTables. Every pointer array of tables ends
// with one null pointer after its last table, so it can be released whatever the channel counts
// say by then.
struct ProfileData {
    char description[1024];   // NUL-terminated text of 'desc'
    uint32_t dataColourSpace; // 'RGB ', 'Lab ', 'CMYK', 'GRAY', 'CMY ', '3CLR' to '8CLR'
    uint32_t pcs;             // 'XYZ ' or 'Lab '
    uint32_t deviceClass;     // header device class of look-up-table profiles; 0 keeps 'scnr'
    uint32_t deviceAttributes[2];
    float pcsScaling[3]; // D50 white / 65536: turns 16-bit PCS values into XYZ

    // Tone response of red, green, blue. A count of 1: the one entry is the gamma times 1000.
    uint32_t trcCount[3];
    uint16_t* trc[3];

    float mediaWhite[3]; // XYZ, 1.0 = the PCS white
    float mediaBlack[3];
    float colorants[3][3]; // XYZ of red, green, blue
    float matrix[9];       // device RGB to XYZ, row order
    double modelMatrix[9]; // fitted device RGB (0 to 1) to XYZ (1.0 = white), row order

    // 1: no colorant and tone-curve tags, as the model needs more than a matrix between curves
    // and its table alone describes it.
    uint8_t omitMatrixTags;

    LutAtoBRecord lutAtoB[2]; // written as A2B0 and A2B1
    uint8_t lutAtoBUsed[2];
    // A2B0 and A2B1 when no lutAtoB record is used; the third a copy. The look-up-table builder
    // leaves its spectral table, when it makes one, in the second (marked spectral, not used).
    LutRecord lut[3];
    // Exponent e of each RGB input table of a look-up-table profile: the table gives x^(1/e),
    // the grid's node v stands for the device value v^e. 0 leaves the tables to the gammas.
    float inputShaping[3];
    uint8_t lutUsed[3];

    char* targetText; // 'targ' text, or null

    // Builder state, reset by ProfileWriter::init.
    uint8_t builderFlags[4];
    uint16_t maxValues[2];
    int32_t counters[4];
};

// Releases every table, grid and the target text held by `data` and nulls the pointers.
void FreeProfileTables(ProfileData* data);

// Releases the tables of one record (and their pointer arrays) and nulls the pointers.
void FreeLutAtoBRecord(LutAtoBRecord* record);
void FreeLutRecord(LutRecord* record);
// Releases the input and output tables of a lut record and keeps its grid.
void FreeLutTables(LutRecord* record);

// Sets the PCS scalings: the D50 white 96.422, 100, 82.521 each divided by 65536.
void SetPcsScaling(ProfileData* data);

// Makes the three tone curves one-entry curves holding `entry` (gamma x 1000), replacing earlier
// tables. 0, or -108 when memory runs out.
int16_t SetGammaCurves(ProfileData* data, uint16_t entry);
