#pragma once

// Profiles and folders for the colour tests: profiles made by Little CMS, hand-assembled ICC
// bytes for broken cases, and a home folder of our own.

#include "TempDir.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <lcms2.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace colourtest {

// Whether xmllint finds the file well formed; no value when xmllint is not installed.
inline std::optional<bool> xmllintAccepts(const std::string& path) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        return std::nullopt;
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

inline quint32 sig(const char* code) {
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) |
           (quint32(quint8(code[2])) << 8) | quint32(quint8(code[3]));
}

// Saves and closes a profile that Little CMS made.
inline QByteArray savedAndClosed(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

inline void putBE32(QByteArray& bytes, int offset, quint32 v) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(quint8(v >> (24 - 8 * i)));
}

inline QByteArray be32(quint32 v) {
    QByteArray bytes(4, '\0');
    putBE32(bytes, 0, v);
    return bytes;
}

inline QByteArray s15(double v) {
    return be32(quint32(qint32(v * 65536.0 + 0.5)));
}

inline QByteArray xyzTag(double x, double y, double z) {
    return be32(sig("XYZ ")) + be32(0) + s15(x) + s15(y) + s15(z);
}

inline QByteArray textTag(const QByteArray& text) {
    return be32(sig("text")) + be32(0) + text + QByteArray(1, '\0');
}

// A version 2 'desc' tag; `count` overrides the stored ASCII count.
inline QByteArray descTag(const QByteArray& ascii, std::optional<quint32> count = {}) {
    QByteArray tag = be32(sig("desc")) + be32(0) + be32(count ? *count : ascii.size() + 1) + ascii +
                     QByteArray(1, '\0');
    return tag + QByteArray(4 + 4 + 2 + 1 + 67, '\0'); // empty Unicode and ScriptCode parts
}

// A version 4 'mluc' tag with one en-US record.
inline QByteArray mlucTag(const QString& text) {
    QByteArray utf16;
    for (QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return be32(sig("mluc")) + be32(0) + be32(1) + be32(12) + QByteArray("enUS") +
           be32(quint32(utf16.size())) + be32(28) + utf16;
}

inline QByteArray sf32Tag(const std::vector<double>& values) {
    QByteArray tag = be32(sig("sf32")) + be32(0);
    for (double v : values)
        tag += s15(v);
    return tag;
}

using Tags = std::vector<std::pair<quint32, QByteArray>>;

// An ICC profile assembled byte by byte, so that any tag can be made as broken as a test needs.
inline QByteArray assembleIcc(const Tags& tags, quint32 deviceClass = sig("mntr"),
                              quint32 colorSpace = sig("RGB ")) {
    QByteArray header(128, '\0');
    putBE32(header, 8, 0x02100000);
    putBE32(header, 12, deviceClass);
    putBE32(header, 16, colorSpace);
    putBE32(header, 20, sig("XYZ "));
    putBE32(header, 36, sig("acsp"));
    putBE32(header, 68, 0x0000F6D6); // D50
    putBE32(header, 72, 0x00010000);
    putBE32(header, 76, 0x0000D32D);
    QByteArray table = be32(quint32(tags.size()));
    QByteArray data;
    const int dataStart = 128 + 4 + 12 * int(tags.size());
    for (const auto& [signature, bytes] : tags) {
        table +=
            be32(signature) + be32(quint32(dataStart + data.size())) + be32(quint32(bytes.size()));
        data += bytes;
        while (data.size() % 4)
            data += '\0';
    }
    QByteArray icc = header + table + data;
    putBE32(icc, 0, quint32(icc.size()));
    return icc;
}

// An RGB profile of the given class and description with sRGB-like colorants.
inline QByteArray rgbProfile(quint32 deviceClass, const QByteArray& description) {
    Tags tags{{sig("rXYZ"), xyzTag(0.4361, 0.2225, 0.0139)},
              {sig("gXYZ"), xyzTag(0.3851, 0.7169, 0.0971)},
              {sig("bXYZ"), xyzTag(0.1431, 0.0606, 0.7141)}};
    if (!description.isEmpty())
        tags.emplace_back(sig("desc"), descTag(description));
    return assembleIcc(tags, deviceClass, sig("RGB "));
}

// Points HOME and the XDG folders at a private folder while it lives.
class ScopedHome {
public:
    ScopedHome() {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("HOME", dir_.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    }
    ~ScopedHome() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    const TempDir& dir() const { return dir_; }
    std::string colorDirectory() const { return (dir_.path() / "data" / "icc").string() + "/"; }

private:
    TempDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace colourtest
