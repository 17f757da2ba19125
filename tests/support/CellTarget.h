/*
 * Stands in for a full chart where only the grid's shape and its patches matter. The constructor
 * makes the patches once and keeps them in a single row-by-row list, which patch() and patchAt()
 * look into. The remaining overrides give fixed, neutral answers: loading reports Ok without
 * reading anything, there are no factors, and the scale stays 1.
 */
#pragma once

#include "Patch.h"
#include "TargetIF.h"

#include <memory>
#include <vector>

// A chart of columns x rows patches, nothing else: what the grid asks of a target.
class CellTarget : public TargetIF {
public:
    CellTarget(int columns, int rows) : columns_(columns), rows_(rows) {
        for (int i = 0; i < columns * rows; ++i)
            patches_.push_back(std::make_unique<Patch>());
    }
    bool hasBeginData(const QString&) const override { return false; }
    statusE loadReferenceFromISO12642(const QString&, unsigned) override { return Ok; }
    statusE loadDefFromISO12642(const QString&) override { return Ok; }
    // Changes the reported size only; the patches made by the constructor stay as they are, and so
    // does expectedPatchCount().
    void setRows(int rows) override { rows_ = rows; }
    int rows() const override { return rows_; }
    void setColumns(int columns) override { columns_ = columns; }
    int columns() const override { return columns_; }
    int expectedPatchCount() const override { return int(patches_.size()); }
    int controlPatchCount() const override { return 0; }
    PatchIF* patch(unsigned x, unsigned y) const override {
        // Rows lie one after another: with 6 columns, x = 2 and y = 1 give index 8.
        return patchAt(int(y * unsigned(columns_) + x));
    }
    PatchIF* patchAt(int i) const override {
        // An index outside the list gives null. The target keeps ownership, so the pointer is good
        // only while the target lives.
        return i >= 0 && i < int(patches_.size()) ? patches_[size_t(i)].get() : nullptr;
    }
    // Returns a reference, so the empty text has to be a member and not a temporary.
    const QString& definitionErrorText() const override { return empty_; }
    void setFactorCount(unsigned) override {}
    void setFactor(unsigned, double) override {}
    void clearFactors() override {}
    unsigned factorCount() const override { return 0; }
    bool factorsValid(unsigned) const override { return true; }
    double factor(unsigned) const override { return 0.0; }
    void setScale(double) override {}
    void resetScale() override {}
    double scale() const override { return 1.0; }
    bool saveForProfile(const QString&, const QString&, bool, bool, unsigned long&, unsigned long&,
                        unsigned long&, csContext::Observer, csContext::Illuminant, const QString&,
                        bool&, bool, const kRYN_BezierLut*, const kRYN_Spline1*, double, double,
                        bool, DeviceValues) override {
        // Reports that nothing was saved and leaves the output arguments untouched.
        return false;
    }
    void adjustReferenceLightness() override {}

private:
    int columns_, rows_;
    std::vector<std::unique_ptr<Patch>> patches_;
    QString empty_;
};
