#pragma once

#include "data/ProfileData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The fixed start of every look-up-table camera profile (version 2.0, one 'mft2' A2B0 element):
// header, tag table, colorants, tone curves, white point, description slot and the 52-byte
// 'mft2' header. A profile is this, patched from its ProfileData, followed by the 16-bit tables
// and grid of the record's first lut record and the trailing text elements.
class LutProfileTemplate {
public:
    static constexpr size_t kSize = 2444;
    // The template before patching: RGB data, PCS XYZ, creator 'kRYN', ten tags, zero values.
    LutProfileTemplate();

    uint8_t bytes[kSize];
};

// Patches `copy` for `data`: header, tag table (cprt, then Exif, wofl and 'targ' when present),
// colorants, tone curves, white point and description (cut to 177 characters, with a
// diagnostic, when longer). `cprt` null counts as empty. Returns 0; -32766 for a data space other
// than 'RGB ', 'Lab ' and 'CMYK'.
int16_t patchLutTemplate(LutProfileTemplate* copy, const ProfileData* data, const char* cprt,
                         const char* exif, const char* wofl);

// Bytes of the trailing text elements (cprt, Exif, wofl, target text), each padded to 4 bytes.
uint32_t lutTemplateTextSize(const ProfileData* data, const char* cprt, const char* exif,
                             const char* wofl);

// Size of the whole profile: the template, the tables and grid of the first lut record, the two
// bytes that keep the text elements 4-byte aligned, and the text elements.
uint32_t lutProfileSize(const ProfileData* data, const char* cprt, const char* exif,
                        const char* wofl);

// Writes the profile into `block` of `capacity` bytes. 0; 1 (with a diagnostic, nothing written)
// when it does not fit; -32766 for an unsupported data space; -1 when the first lut record does
// not match the template ('mft2', 4096-entry tables, 33 grid points for RGB and Lab, 17 for CMYK,
// three outputs, every table and the grid present).
int16_t writeLutProfileToMemory(uint8_t* block, uint32_t capacity, const ProfileData* data,
                                const char* cprt, const char* exif, const char* wofl);

// Assembles the profile and writes it to `file` in one call: 0, 1 when the write fails, -108
// when memory runs out, or a code of writeLutProfileToMemory.
int16_t writeLutProfileToFile(FILE* file, const ProfileData* data, const char* cprt,
                              const char* exif, const char* wofl);

// ReadTargetTextFile into the record: 0 (also when the file does not open), -1, -108.
int16_t loadTargetTextLut(ProfileData* data, const char* path);
