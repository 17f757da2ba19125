#pragma once

#include <QString>

// A spectral power distribution read from an illuminant file: equally spaced values from start
// to end nm, the mean of the file's data rows, with a display name that the caller sets.
// Nothing here throws except std::bad_alloc.
class IlluminantIF {
public:
    enum LoadError {
        NoError = 0,
        // Missing, unreadable, not a regular file or beyond 4 MiB.
        CannotOpen = 1,
        // The error text receives the parser's message.
        ParseFailed = 2,
        NoData = 3,
        NoSpectralColumns = 4,
        // The error text lists the missing column names, each after a blank.
        MissingSpectralColumns = 5,
        // A value is not a finite number of sensible size; the error text names the file, data
        // row, field and text.
        BadValue = 6,
    };

    // A new, empty illuminant; the caller owns it.
    static IlluminantIF* create();

    virtual ~IlluminantIF() = default;

    virtual void range(int* start, int* end, int* step) const = 0;
    // 0.0 for an index outside the range or without values.
    virtual double value(int i) const = 0;
    // 0 without values.
    virtual int start() const = 0;
    virtual int end() const = 0;
    virtual int step() const = 0;
    virtual const QString& name() const = 0;
    virtual void setName(const QString& name) = 0;
    // A failure leaves the values, range and name as they were.
    virtual LoadError loadFromFile(const QString& path, QString& errorText) = 0;
};
