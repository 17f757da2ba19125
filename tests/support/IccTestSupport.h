#pragma once

#include "data/ProfileData.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

// Helpers that let the independent readers (Little CMS, ArgyllCMS iccdump) judge what the writers
// produce.

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using LcmsProfile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using LcmsTransform = std::unique_ptr<void, TransformDeleter>;

struct RecordDeleter {
    void operator()(ProfileData* data) const {
        FreeProfileTables(data);
        delete data;
    }
};
// A zero-filled record whose tables are released with it.
using RecordPtr = std::unique_ptr<ProfileData, RecordDeleter>;
inline RecordPtr newRecord() {
    return RecordPtr(new ProfileData());
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t be32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}
inline uint16_t be16(const uint8_t* bytes) {
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

// The tag table of a profile: signature -> (offset, size); the first occurrence wins.
struct TagInfo {
    uint32_t offset;
    uint32_t size;
};
inline bool findTag(const std::vector<uint8_t>& profile, const char (&signature)[5],
                    TagInfo* info) {
    const uint32_t count = be32(&profile[128]);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = &profile[132 + 12 * i];
        if (be32(entry) == FourCC(signature)) {
            *info = {be32(entry + 4), be32(entry + 8)};
            return true;
        }
    }
    return false;
}

inline std::string profileDescription(cmsHPROFILE profile) {
    char text[2048] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    return text;
}

// The text elements ('text', 'desc' and 'mluc') of a profile that hold a character outside
// 7-bit ASCII, as "<tag signature>: <element as read>", read raw through Little CMS; the ASCII
// part and the ScriptCode copy of 'desc', the UTF-16 code units of 'mluc'.
inline std::vector<std::string> nonAsciiTextElements(cmsHPROFILE profile) {
    const auto fourCC = [](uint32_t value) {
        return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    };
    std::vector<std::string> found;
    for (cmsInt32Number i = 0; i < cmsGetTagCount(profile); ++i) {
        const cmsTagSignature tag = cmsGetTagSignature(profile, cmsUInt32Number(i));
        const cmsUInt32Number size = cmsReadRawTag(profile, tag, nullptr, 0);
        std::vector<uint8_t> element(size);
        if (size < 12 || cmsReadRawTag(profile, tag, element.data(), size) != size)
            continue;
        const uint32_t type = be32(element.data());
        std::vector<uint32_t> characters;
        if (type == FourCC("text")) {
            characters.assign(element.begin() + 8, element.end());
        } else if (type == FourCC("desc")) {
            const uint32_t ascii = std::min<uint32_t>(be32(&element[8]), size - 12);
            characters.assign(element.begin() + 12, element.begin() + 12 + ascii);
            const size_t unicodeCount = 12 + ascii + 4;
            const size_t script = unicodeCount + 4 + 2 * size_t(be32(&element[unicodeCount]));
            if (script + 3 + 67 <= size)
                characters.insert(characters.end(), element.begin() + long(script) + 3,
                                  element.begin() + long(script) + 3 + 67);
        } else if (type == FourCC("mluc")) {
            const uint32_t records = be32(&element[8]);
            for (uint32_t r = 0; r < records && 16 + 12 * (r + 1) <= size; ++r) {
                const uint8_t* record = &element[16 + 12 * r];
                const uint32_t length = be32(record + 4);
                const uint32_t offset = be32(record + 8);
                for (uint32_t k = 0; k + 1 < length && offset + k + 1 < size; k += 2)
                    characters.push_back(be16(&element[offset + k]));
            }
        } else {
            continue;
        }
        std::string shown;
        bool outside = false;
        for (const uint32_t c : characters) {
            outside = outside || c >= 0x80;
            shown += c >= 0x20 && c < 0x7F ? char(c) : '.';
        }
        if (outside)
            found.push_back(fourCC(uint32_t(tag)) + ": " + shown);
    }
    return found;
}

inline bool iccdumpAvailable() {
    return std::system("iccdump >/dev/null 2>&1") != 127 * 256;
}

// Runs "iccdump -v3" on the file; returns its exit status and fills its output.
inline int runIccdump(const std::string& path, std::string* output) {
    const std::string command = "iccdump -v3 '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output->append(chunk.data(), got);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// iccdump parses every tag of the file without reporting an error.
inline void expectIccdumpClean(const std::string& path) {
    std::string output;
    const int status = runIccdump(path, &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    EXPECT_EQ(output.find("arning"), std::string::npos) << output;
}
