/*
 * Holds the tables as separate heap arrays behind one pointer array. The first constructor does
 * all the copying; the copy constructor delegates to it, and assignment swaps with a copy. The
 * three members change together: null tables_ with both counts 0 is the empty state, to which a
 * failed allocation also returns.
 */
#include "TransferFunction.h"

#include <algorithm>
#include <new>
#include <utility>

TransferFunction::TransferFunction(int entries, const uint16_t* red, const uint16_t* green,
                                   const uint16_t* blue) {
    const uint16_t* given[3] = {red, green, blue};
    // Blue counts only after green: red and blue without green give one channel.
    const int channels = !red ? 0 : !green ? 1 : blue ? 3 : 2;
    if (channels == 0 || entries <= 0)
        return;
    // The pointers start as null, so clear can run when a later table fails to allocate. It also
    // needs channelCount_, which is therefore set before the loop.
    tables_ = new (std::nothrow) uint16_t*[channels]();
    if (!tables_)
        return;
    channelCount_ = channels;
    entryCount_ = entries;
    for (int c = 0; c < channels; ++c) {
        tables_[c] = new (std::nothrow) uint16_t[static_cast<size_t>(entries)];
        if (!tables_[c]) {
            clear();
            return;
        }
        std::copy(given[c], given[c] + entries, tables_[c]);
    }
}

TransferFunction::TransferFunction(const TransferFunction& other)
    : TransferFunction(other.entryCount_, other.channelTable(0), other.channelTable(1),
                       other.channelTable(2)) {}

TransferFunction& TransferFunction::operator=(TransferFunction other) {
    std::swap(channelCount_, other.channelCount_);
    std::swap(entryCount_, other.entryCount_);
    std::swap(tables_, other.tables_);
    return *this;
}

TransferFunction::~TransferFunction() {
    clear();
}

// Exchanges contents through deep copies, so pointers obtained earlier from channelTable of either
// object become invalid.
void TransferFunction::swap(TransferFunction& other) {
    TransferFunction mine(*this);
    TransferFunction theirs(other);
    *this = theirs;
    other = mine;
}

void TransferFunction::clear() {
    if (tables_) {
        for (int c = 0; c < channelCount_; ++c)
            delete[] tables_[c];
        delete[] tables_;
    }
    tables_ = nullptr;
    channelCount_ = 0;
    entryCount_ = 0;
}

const uint16_t* TransferFunction::channelTable(int i) const {
    if (!tables_ || i < 0 || i >= channelCount_)
        return nullptr;
    return tables_[i];
}
