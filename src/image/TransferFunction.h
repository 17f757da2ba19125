#pragma once

#include "TransferFunctionIF.h"

// The one implementation of TransferFunctionIF; owns deep copies of its tables.
class TransferFunction : public TransferFunctionIF {
public:
    // The channel count follows from the tables given: 0 without red, 1 without green, else 2,
    // plus 1 with blue. With no channel or entries <= 0 the function is empty. Empty also when
    // the tables cannot be allocated.
    explicit TransferFunction(int entries = 0, const uint16_t* red = nullptr,
                              const uint16_t* green = nullptr, const uint16_t* blue = nullptr);
    TransferFunction(const TransferFunction& other);
    TransferFunction& operator=(TransferFunction other);
    ~TransferFunction() override;
    void swap(TransferFunction& other);

    void clear() override;
    int channelCount() const override { return channelCount_; }
    int entryCount() const override { return entryCount_; }
    const uint16_t* channelTable(int i) const override;

private:
    int channelCount_ = 0;
    int entryCount_ = 0;
    uint16_t** tables_ = nullptr;
};
