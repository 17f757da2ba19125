#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Why a chart picture could not be loaded, in words for the person who chose the file: what is
// wrong with it and what to do. The loaders log their own diagnostics beside these.
namespace LoadFailure {

// Why the file at `path` (in the file system's encoding) cannot be handed to a reader: missing,
// unreadable, not a regular file, empty or larger than `limit` bytes. Empty when it can.
QString ofFile(const QByteArray& path, std::size_t limit);
// Why a file named as camera raw data is none: what its first bytes show it to be.
QString notRaw(const QByteArray& path);
// Whether the file begins as the raw files of cameras do (a TIFF header, or another raw
// format's own); one that does but cannot be read was cut short or damaged, one that does not
// is no raw photograph.
bool beginsAsRawData(const QByteArray& path);

// The file stops before its picture data do.
QString truncated();
// The picture data are damaged.
QString damaged();
// Memory ran out while decoding.
QString noMemory();
// A camera raw file the decoder knows but cannot decode.
QString undecodable();
// A TIFF, JPEG, PNG or BMP file the readers cannot decode.
QString unreadablePicture();
// The loader's `failure` for a Capture One TIFF, which is exported again from Capture One, not
// copied from the camera, and is a TIFF, not any kind of picture.
QString ofCaptureOneTiff(const QString& failure);
// A profile or target text without chart data that can be drawn.
QString noChartData();

} // namespace LoadFailure
