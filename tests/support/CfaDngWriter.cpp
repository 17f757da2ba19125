/*
 * Writes an uncompressed 16-bit colour filter mosaic as a little-endian DNG: header, main
 * directory, EXIF directory, then all pixels in a single strip. Directory entries are first
 * gathered as value bytes; ifdSize measures them so that the offsets are known before serializeIfd
 * lays them out, and the two must agree byte for byte. The pixels come from rawValue, which picks
 * the mosaic's channel at a position and scales the scene or patch colour between the black and
 * white levels. patchGrid supplies patches for such a picture, and writeSideFile lists them as
 * text.
 */
#include "CfaDngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// The TIFF codes of the field types, written to the file as they are.
enum FieldType : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kUndefined = 7,
    kSRational = 10
};

// `count` is the number of values, not of bytes: two shorts have count 2 and four bytes, one
// rational has count 1 and eight.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::string bytes; // little-endian value bytes
};

// Low byte first whatever the host's order, so 42 becomes 2A 00.
void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

Entry shorts(uint16_t tag, std::vector<uint16_t> values) {
    Entry e{tag, kShort, static_cast<uint32_t>(values.size()), {}};
    for (uint16_t v : values)
        put16(e.bytes, v);
    return e;
}

Entry longs(uint16_t tag, std::vector<uint32_t> values) {
    Entry e{tag, kLong, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values)
        put32(e.bytes, v);
    return e;
}

// Fits only types of one byte per value, because the byte count serves as the value count.
Entry bytes(uint16_t tag, uint16_t type, std::string values) {
    return Entry{tag, type, static_cast<uint32_t>(values.size()), std::move(values)};
}

// TIFF text ends in a zero byte, which belongs to the count.
Entry ascii(uint16_t tag, const std::string& text) {
    return bytes(tag, kAscii, text + '\0');
}

// Every value becomes a fraction over 10000, so four decimals survive: -0.3 is stored as
// -3000/10000. Going through int32_t keeps the sign bits for kSRational; with kRational the values
// must not be negative.
Entry rationals(uint16_t tag, uint16_t type, const std::vector<double>& values) {
    Entry e{tag, type, static_cast<uint32_t>(values.size()), {}};
    for (double v : values) {
        put32(e.bytes, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 10000))));
        put32(e.bytes, 10000);
    }
    return e;
}

Entry rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
    Entry e{tag, kRational, 1, {}};
    put32(e.bytes, numerator);
    put32(e.bytes, denominator);
    return e;
}

// Bytes of an IFD placed at offset, followed by its values that do not fit in an entry.
size_t ifdSize(const std::vector<Entry>& entries) {
    // Two bytes of entry count, 12 per entry and four for the next directory's offset. Values of
    // more than four bytes are added at an even size, so a 5-byte text takes 6.
    size_t size = 2 + 12 * entries.size() + 4;
    for (const Entry& e : entries)
        if (e.bytes.size() > 4)
            size += (e.bytes.size() + 1) & ~size_t(1);
    return size;
}

std::string serializeIfd(std::vector<Entry> entries, uint32_t offset) {
    // TIFF wants the entries in ascending order of tag, so callers may list them in any order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::string out, overflow;
    // Offsets count from the start of the file, hence the directory's own position is included.
    uint32_t overflowOffset = offset + static_cast<uint32_t>(2 + 12 * entries.size() + 4);
    put16(out, static_cast<uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        // Up to four bytes sit in the entry itself, at its front, with zeros behind; longer values
        // leave an offset there instead.
        if (e.bytes.size() <= 4) {
            std::string value = e.bytes;
            value.resize(4, '\0');
            out += value;
        } else {
            put32(out, overflowOffset + static_cast<uint32_t>(overflow.size()));
            overflow += e.bytes;
            // Keeps the next value at an even offset, and matches the rounding in ifdSize.
            if (overflow.size() % 2)
                overflow += '\0';
        }
    }
    // A zero offset: no directory is chained after this one.
    put32(out, 0);
    return out + overflow;
}

// The pattern holds the 2 x 2 cell row by row and repeats over the picture. With "RGGB", x = 3 and
// y = 2 give index 1, a G and so channel 1. Any letter other than R and G counts as blue; write()
// lets no others in.
int channelAt(const std::string& pattern, int x, int y) {
    switch (pattern[static_cast<size_t>((y & 1) * 2 + (x & 1))]) {
    case 'R':
        return 0;
    case 'G':
        return 1;
    default:
        return 2;
    }
}

} // namespace

// The grid fills about the middle two thirds of the picture, in whole pixels. A width of 600 with
// 6 columns gives a pitch of 66 and a left edge of 102; the first patch starts at 110 and is 50
// wide, the next starts at 176.
std::vector<CfaDngPatch> CfaDngWriter::patchGrid(int width, int height, int columns, int rows,
                                                 const std::vector<std::vector<double>>& rgb) {
    std::vector<CfaDngPatch> patches;
    const int pitchX = width * 2 / 3 / columns, pitchY = height * 2 / 3 / rows;
    const int left = (width - pitchX * columns) / 2, top = (height - pitchY * rows) / 2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            CfaDngPatch patch;
            // A gap of an eighth of the pitch keeps the patches apart like a chart's frame.
            patch.x = left + c * pitchX + pitchX / 8;
            patch.y = top + r * pitchY + pitchY / 8;
            patch.width = pitchX - pitchX / 4;
            patch.height = pitchY - pitchY / 4;
            // The colours start over when there are fewer than patches. The list must not be
            // empty, and each colour needs three values.
            const std::vector<double>& colour =
                rgb[static_cast<size_t>(r * columns + c) % rgb.size()];
            std::copy(colour.begin(), colour.begin() + 3, patch.rgb);
            patches.push_back(patch);
        }
    return patches;
}

// A scene, if set, replaces surround and patches altogether. Without one, the last patch in the
// list that covers the pixel wins.
uint16_t CfaDngWriter::rawValue(const CfaDngSettings& settings, int x, int y) {
    const int channel = channelAt(settings.pattern, x, y);
    double value = settings.surround[channel];
    if (settings.scene) {
        value = settings.scene(x, y, channel);
    } else {
        for (const CfaDngPatch& patch : settings.patches)
            if (x >= patch.x && x < patch.x + patch.width && y >= patch.y &&
                y < patch.y + patch.height)
                value = patch.rgb[channel];
    }
    value = std::clamp(value, 0.0, 1.0);
    // With black at 1000 and white at 16000, a value of 0.5 becomes 1000 + 0.5 * 15000 = 8500.
    const double range = static_cast<double>(settings.whiteLevel) - settings.blackLevel;
    return static_cast<uint16_t>(std::lround(settings.blackLevel + value * range));
}

bool CfaDngWriter::write(const std::string& path, const CfaDngSettings& settings) {
    const std::string pattern = settings.pattern;
    // These checks carry the code below: channelAt indexes four letters, the scaling needs white
    // above black, and a sample has 16 bits.
    if (settings.width <= 0 || settings.height <= 0 || pattern.size() != 4 ||
        pattern.find_first_not_of("RGB") != std::string::npos ||
        settings.whiteLevel <= settings.blackLevel || settings.whiteLevel > 65535)
        return false;
    const uint32_t width = static_cast<uint32_t>(settings.width);
    const uint32_t height = static_cast<uint32_t>(settings.height);
    // Multiplied in 64 bits so that a huge picture cannot wrap round before the check; the strip's
    // size goes into a 32-bit entry.
    const uint64_t stripBytes = uint64_t(width) * height * 2;
    if (stripBytes > 0xFFFFFFF0u)
        return false;

    std::string cfa;
    // The same numbering as channelAt, so the mosaic declared in the file agrees with the samples
    // written.
    for (char colour : pattern)
        cfa += static_cast<char>(colour == 'R' ? 0 : colour == 'G' ? 1 : 2);
    std::vector<Entry> exif = {bytes(36864, kUndefined, "0230")};
    // Tenths over 10 keep the value exact: 28 stands for f/2.8.
    if (settings.exposureData) {
        exif.push_back(rational(33434, settings.exposureNumerator, settings.exposureDenominator));
        exif.push_back(rational(33437, settings.fNumberTenths, 10));
        exif.push_back(shorts(34855, {settings.iso}));
        exif.push_back(rational(37386, settings.focalLengthTenths, 10));
    }
    // What converters that drop the exposure data leave: APEX shutter speed and aperture 0.
    const double noApex = 0.0;
    // Written if a value is given or the exposure data is left out; otherwise the entry is absent.
    if (settings.apexShutterSpeed || !settings.exposureData)
        exif.push_back(rationals(37377, kSRational, {settings.apexShutterSpeed.value_or(noApex)}));
    if (settings.apexAperture || !settings.exposureData)
        exif.push_back(rationals(37378, kRational, {settings.apexAperture.value_or(noApex)}));
    // Tags 273 and 34665 start as zeros because their offsets depend on this directory's size. One
    // long takes the same room whatever its value, so ifdSize is right already.
    std::vector<Entry> main = {
        longs(254, {0}),
        longs(256, {width}),
        longs(257, {height}),
        shorts(258, {16}),
        shorts(259, {1}),
        shorts(262, {32803}),
        ascii(271, settings.make),
        ascii(272, settings.model),
        longs(273, {0}),
        shorts(274, {settings.orientation}),
        shorts(277, {1}),
        longs(278, {height}),
        longs(279, {static_cast<uint32_t>(stripBytes)}),
        shorts(284, {1}),
        shorts(33421, {2, 2}),
        bytes(33422, kByte, cfa),
        longs(34665, {0}),
        bytes(50706, kByte, std::string("\x01\x04\x00\x00", 4)),
        bytes(50707, kByte, std::string("\x01\x01\x00\x00", 4)),
        ascii(50708, settings.uniqueCameraModel),
        longs(50714, {settings.blackLevel}),
        longs(50717, {settings.whiteLevel}),
        // A plausible sRGB-like camera matrix (XYZ to camera) under D65; LibRaw needs one to
        // accept the file but does not apply it with raw colour output.
        rationals(50721, kSRational, {1.0, -0.3, -0.1, -0.4, 1.3, 0.1, -0.05, 0.2, 0.6}),
        rationals(
            50728, kRational,
            {settings.asShotNeutral[0], settings.asShotNeutral[1], settings.asShotNeutral[2]}),
        shorts(50778, {21}),
    };
    // The header takes 8 bytes: the order mark, the number 42 and this offset.
    const uint32_t mainOffset = 8;
    const uint32_t exifOffset = mainOffset + static_cast<uint32_t>(ifdSize(main));
    const uint32_t stripOffset = exifOffset + static_cast<uint32_t>(ifdSize(exif));
    // Puts the real offsets in place of the zeros; the size of the directory must not change any
    // more.
    for (Entry& e : main) {
        if (e.tag == 273)
            e = longs(273, {stripOffset});
        else if (e.tag == 34665)
            e = longs(34665, {exifOffset});
    }

    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    std::string head = "II";
    put16(head, 42);
    put32(head, mainOffset);
    // Must follow the order in which the offsets were added up, with the strip directly after the
    // EXIF directory.
    out << head << serializeIfd(main, mainOffset) << serializeIfd(exif, exifOffset);
    std::vector<uint16_t> row(width);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x)
            row[x] = rawValue(settings, static_cast<int>(x), static_cast<int>(y));
        // The samples go out in the host's byte order, which matches the "II" of the header on a
        // little-endian machine.
        out.write(reinterpret_cast<const char*>(row.data()),
                  static_cast<std::streamsize>(width * 2));
    }
    // A failed write leaves the stream in error, so this one test after the flush covers the whole
    // file.
    return static_cast<bool>(out.flush());
}

// One line per patch: position, size and the three linear values. A scene is not described here,
// only the patches.
bool CfaDngWriter::writeSideFile(const std::string& path, const CfaDngSettings& settings) {
    std::ofstream out(path);
    // Decimal points whatever the global locale, so a reader can parse the numbers.
    out.imbue(std::locale::classic());
    for (const CfaDngPatch& p : settings.patches)
        out << "patch " << p.x << ' ' << p.y << ' ' << p.width << ' ' << p.height << ' ' << p.rgb[0]
            << ' ' << p.rgb[1] << ' ' << p.rgb[2] << '\n';
    return static_cast<bool>(out.flush());
}
