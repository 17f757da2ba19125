#pragma once

// Renders the target text file `textFile` (CGATS text with RGB device values of a chart's
// patches) as a synthetic chart photograph at `tiffFile`: a 16-bit RGB TIFF, LZW-compressed, one
// square of pixelsPerPatch pixels per patch on a 20-pixel black frame, white where the chart has
// no record. The text may carry "DataRange=" and "MaxValue=" (full scale, 255 by default),
// "CameraMake=", "CameraModel=", "UniqueCameraModel=", the words "TOP_LEFT" and "BY_COLUMNS"
// (records in column order), and after "BEGIN_COMMENT" a line whose leading number is the
// column count. Numbers are read in the C locale.
//
// Returns 0 when the TIFF was written completely, non-zero otherwise; then no file is left at
// `tiffFile` (an earlier one stays as it was). Refused: a text that cannot be read, holds no
// records or no RGB records; columns or pixels per patch below 1; a picture wider or higher
// than 65535 pixels; device values that are missing or not finite. Nothing here throws.
int RenderChartTiff(const char* textFile, const char* tiffFile, int columns, int rows,
                    int pixelsPerPatch);
