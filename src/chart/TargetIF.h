#pragma once

#include "colorimetry/csContext.h"

#include <QString>

class PatchIF;
class kRYN_BezierLut;
class kRYN_Spline1;

// One colour chart as the profiling run knows it: columns by rows of patches with their
// reference colours, per-channel factors and a scale. Patches are held by pointer and never
// deleted by the chart. Nothing here throws except std::bad_alloc.
class TargetIF {
public:
    enum statusE {
        Ok = 0,
        // The parser refused the text; definitionErrorText() holds its message.
        ParseFailed = 5,
        EmptyReference = 6,
        EmptyDefinition = 7,
        // The definition's coded patches differ in number from the reference's data sets.
        PatchCountMismatch = 9,
        // The reference has no usable colour columns, or the load index is neither 1 nor 2.
        NoReferenceColours = 10,
        // A reference value is not a finite number of sensible size or is missing;
        // definitionErrorText() names its data row, field and text.
        BadReferenceValue = 11,
    };

    // The device values a profiling run gives the engine: the photograph's (set A) through the
    // device-value chain, or the Capture One TIFF's (set B) as Capture One will give them to the
    // profile, on the 0..255 scale and nothing else.
    enum class DeviceValues { Photograph, CaptureOneTiff };

    virtual ~TargetIF() = default;

    // Writes the chart's reference colours and its photographed device values (set A, on the
    // 0..255 scale after the illumination correction or the channel factors, the tone curve and
    // the scaling to targetMaximum; or set B as it is, see DeviceValues) as the engine's two
    // CGATS files. startNew creates both files; otherwise the rows are appended, CONTROL "N"
    // standing for primaries; finishData closes the data blocks. setCount numbers the rows across
    // the calls of one run, and the two positions are the offsets behind "NUMBER_OF_SETS\t" that
    // the first call found; the caller keeps the three between calls. Numbers are written in the C
    // locale. Each file is replaced whole or not at all: on false both files and the three counters
    // are as they were. suspiciousData is set on every return: true when a device value was NaN or
    // none was above 0. False when no patch holds values, a grid position has no patch or more
    // values than the first patch holding values, the run would reach 1,000,000 rows, the files of
    // an appending call are not the ones the positions describe, or a file cannot be written.
    // illuminant 0 takes illuminantFile (missing or unreadable: D50); toneLut, toneSpline may
    // be null, the spline shaping the values when both are given; gamma 0 or 1 and
    // targetMaximum 0 change nothing. Where a patch holds film values (PatchIF::filmValue) they
    // stand for its values through the factors and the spline, when the chain takes that road.
    virtual bool saveForProfile(const QString& referencePath, const QString& measurementPath,
                                bool startNew, bool finishData, unsigned long& setCount,
                                unsigned long& referenceSetsPosition,
                                unsigned long& measurementSetsPosition,
                                csContext::Observer observer, csContext::Illuminant illuminant,
                                const QString& illuminantFile, bool& suspiciousData,
                                bool applyFactors, const kRYN_BezierLut* toneLut,
                                const kRYN_Spline1* toneSpline, double gamma, double targetMaximum,
                                bool noSpectra, DeviceValues deviceValues) = 0;
    // True when the text contains "BEGIN_DATA".
    virtual bool hasBeginData(const QString& text) const = 0;
    // Index 1 counts the reference's data sets (the expected patch count); index 2 gives the
    // patches their reference colours.
    virtual statusE loadReferenceFromISO12642(const QString& text, unsigned index) = 0;
    // Builds the patches from a chart definition; the caller owns the new Patch objects.
    virtual statusE loadDefFromISO12642(const QString& text) = 0;
    // Lifts the reference lightness of every measured patch along a fixed curve through L* 0,
    // 127/2.55 -> 150/2.55 and 100; "I" patches and patches without a colour stay.
    virtual void adjustReferenceLightness() = 0;
    virtual void setRows(int rows) = 0;
    virtual int rows() const = 0;
    virtual void setColumns(int columns) = 0;
    virtual int columns() const = 0;
    virtual int expectedPatchCount() const = 0;
    virtual int controlPatchCount() const = 0;
    // The patch at index columns * y + x (an x past the columns reaches into the next row);
    // null when that index lies outside the patches.
    virtual PatchIF* patch(unsigned x, unsigned y) const = 0;
    // Null when i lies outside the patches.
    virtual PatchIF* patchAt(int i) const = 0;
    virtual const QString& definitionErrorText() const = 0;
    // Growing keeps the factors and adds zeros; shrinking keeps the storage, so factors beyond
    // the count come back with their values when it grows again.
    virtual void setFactorCount(unsigned n) = 0;
    // Ignored without storage or for i at or past the count.
    virtual void setFactor(unsigned i, double v) = 0;
    virtual void clearFactors() = 0;
    virtual unsigned factorCount() const = 0;
    // False without storage or for n past the count; otherwise true when each of the first n
    // factors is above 0.0 (so always for n = 0).
    virtual bool factorsValid(unsigned n) const = 0;
    // 0.0 without storage or for i at or past the count.
    virtual double factor(unsigned i) const = 0;
    virtual void setScale(double scale) = 0;
    virtual void resetScale() = 0;
    virtual double scale() const = 0;
};
