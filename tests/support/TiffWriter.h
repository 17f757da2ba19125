/*
 * Makes small TIFF files of many kinds for tests: a case changes a default TiffLayout through
 * layout(), and writeTiff() turns the result into tags and pixel data. Stored values come from the
 * layout's own pixel function or, without one, from sampleValue(), which depends on nothing but
 * its arguments, so a test can compute what the loader must find. Only the strip path with 8 or
 * more bits stores such values; tiles hold zeros and samples below 8 bits a constant byte pattern.
 */
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// A TIFF written through libtiff for the loader to read back.
struct TiffLayout {
    uint32_t width = 30, height = 20;
    uint16_t samples = 3, bits = 8, format = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint32_t rowsPerStrip = 0; // 0: all rows in one strip
    uint16_t compression = COMPRESSION_NONE;
    bool bigEndian = false;
    // One plane per sample, each written whole, instead of interleaved samples.
    bool planar = false;
    bool tiled = false;
    // How many of the `samples` channels are declared as extra ones; they are part of that count,
    // not added to it.
    uint16_t extraSamples = 0;
    std::vector<uint8_t> icc;
    bool transferFunction = false;
    // The transfer function's one table for all channels (2^bits entries); empty: a made-up one.
    std::vector<uint16_t> transferTable;
    // The stored value of sample c of pixel (x, y); empty: sampleValue's pattern.
    std::function<double(uint32_t x, uint32_t y, int c)> pixel;
    // Null leaves the tag out of the file; the same holds for the model.
    const char* make = nullptr;
    const char* model = nullptr;
};

// The default layout with the changes a case makes.
template <typename Change> inline TiffLayout layout(Change change) {
    TiffLayout s;
    change(s);
    return s;
}

// The stored value of sample c of pixel (x, y), in range for its depth.
inline double sampleValue(const TiffLayout& layout, uint32_t x, uint32_t y, int c) {
    // Unsigned arithmetic wraps, and the shift leaves a 24-bit number. Pixel (1, 0), sample 0
    // gives 16147269: 69 as 8-bit unsigned, 69 - 128 = -59 as 8-bit signed, 0.7269 as floating
    // point.
    const uint32_t v = (x * 131 + y * 977 + uint32_t(c) * 4099) * 2654435761u >> 8;
    if (layout.format == SAMPLEFORMAT_IEEEFP)
        return (v % 10000) / 10000.0;
    if (layout.format == SAMPLEFORMAT_INT)
        return double(int32_t(v % (1u << layout.bits)) - int32_t(1u << (layout.bits - 1)));
    // Shifting a 32-bit one by 32 is undefined, so 32 bits and more take a fixed divisor.
    return double(v % (layout.bits >= 32 ? 0xFFFFFFFFu : (1u << layout.bits)));
}

// Returns false when the file cannot be opened or a tile or row write fails.
inline bool writeTiff(const std::string& path, const TiffLayout& layout) {
    // The letter after "w" sets the file's byte order; samples are handed over in the machine's
    // own order and libtiff swaps them where needed.
    TIFF* tif = TIFFOpen(path.c_str(), layout.bigEndian ? "wb" : "wl");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (layout.extraSamples > 0) {
        std::vector<uint16_t> kinds(layout.extraSamples, EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, layout.extraSamples, kinds.data());
    }
    if (layout.photometric == PHOTOMETRIC_SEPARATED && layout.samples > 4) {
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_MULTIINK);
        TIFFSetField(tif, TIFFTAG_NUMBEROFINKS, layout.samples);
    }
    if (!layout.icc.empty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(layout.icc.size()), layout.icc.data());
    std::vector<uint16_t> curves[3];
    if (layout.transferFunction) {
        for (int c = 0; c < 3; ++c) {
            // One entry for each possible sample value, 256 at 8 bits. A transferTable of another
            // length is passed over for the made-up curve, where entry 200 of the third channel is
            // 600.
            curves[c].resize(size_t(1) << layout.bits);
            for (size_t i = 0; i < curves[c].size(); ++i)
                curves[c][i] = layout.transferTable.size() == curves[c].size()
                                   ? layout.transferTable[i]
                                   : uint16_t(i * (c + 1) % 65536);
        }
        TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, curves[0].data(), curves[1].data(),
                     curves[2].data());
    }
    if (layout.make)
        TIFFSetField(tif, TIFFTAG_MAKE, layout.make);
    if (layout.model)
        TIFFSetField(tif, TIFFTAG_MODEL, layout.model);

    const int bytes = layout.bits / 8;
    // Stores one sample at `out`, which need not be aligned, hence memcpy. Integers pass through
    // int64_t because converting a negative double straight to an unsigned type is undefined; this
    // way -59 becomes the byte 197.
    auto fill = [&](uint8_t* out, uint32_t x, uint32_t y, int c) {
        const double v = layout.pixel ? layout.pixel(x, y, c) : sampleValue(layout, x, y, c);
        if (layout.format == SAMPLEFORMAT_IEEEFP && layout.bits == 32) {
            const float f = float(v);
            std::memcpy(out, &f, 4);
        } else if (layout.format == SAMPLEFORMAT_IEEEFP && layout.bits == 64) {
            std::memcpy(out, &v, 8);
        } else if (layout.bits == 8) {
            *out = uint8_t(int64_t(v));
        } else if (layout.bits == 16) {
            const uint16_t w = uint16_t(int64_t(v));
            std::memcpy(out, &w, 2);
        } else {
            const uint32_t w = uint32_t(int64_t(v));
            std::memcpy(out, &w, 4);
        }
    };
    bool ok = true;
    if (layout.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        // The tile size follows from the tags, so the tile's width and length must be set first.
        // The default 30 x 20 picture takes four tiles, those at the right and bottom reaching
        // past its edge.
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)));
        for (uint32_t ty = 0; ty < layout.height; ty += 16)
            for (uint32_t tx = 0; tx < layout.width; tx += 16)
                ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
    } else if (layout.bits < 8) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.height);
        // Rows are padded to whole bytes: 30 pixels of 3 one-bit samples are 90 bits, thus 12
        // bytes.
        std::vector<uint8_t> row(size_t((layout.width * layout.samples * layout.bits + 7) / 8),
                                 0x5A);
        for (uint32_t y = 0; y < layout.height; ++y)
            ok = ok && TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     layout.rowsPerStrip ? layout.rowsPerStrip : layout.height);
        const int planes = layout.planar ? layout.samples : 1;
        // In a planar file a row holds a single sample per pixel, and the plane number takes the
        // place of the channel.
        const int perPixel = layout.planar ? 1 : layout.samples;
        std::vector<uint8_t> row(size_t(layout.width) * perPixel * bytes);
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < layout.height; ++y) {
                for (uint32_t x = 0; x < layout.width; ++x)
                    for (int c = 0; c < perPixel; ++c)
                        fill(&row[(size_t(x) * perPixel + c) * bytes], x, y,
                             layout.planar ? plane : c);
                ok = ok && TIFFWriteScanline(tif, row.data(), y, uint16_t(plane)) >= 0;
            }
    }
    // Also reached after a failed write, as closing frees the handle.
    TIFFClose(tif);
    return ok;
}
