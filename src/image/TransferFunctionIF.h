#pragma once

#include <cstdint>

// Up to three 16-bit look-up tables of an image's channels, all of one length.
class TransferFunctionIF {
public:
    virtual ~TransferFunctionIF() = default;
    // Frees every table; both counts become 0.
    virtual void clear() = 0;
    // 0 to 3.
    virtual int channelCount() const = 0;
    // Entries per table.
    virtual int entryCount() const = 0;
    // The table of channel i, or null when there is none.
    virtual const uint16_t* channelTable(int i) const = 0;
};
