#pragma once

#include <QString>

#include <cstdint>

// The operating system of the support request: the system's name, kernel version numbers and
// bitness. There is no classification by edition here: the version code stays 0, whose line
// names the system by its own product name.
class SystemInfo {
public:
    SystemInfo();
    virtual ~SystemInfo() = default;

    // The first three numbers of the kernel version; missing ones are 0.
    uint32_t majorVersion() const { return major_; }
    uint32_t minorVersion() const { return minor_; }
    uint32_t buildNumber() const { return build_; }
    // Copies the service-pack text (the kernel version with its build and a line feed), at most
    // 127 characters and a terminator; nothing when `out` is null.
    void servicePack(wchar_t* out) const;
    bool is64Bit() const { return is64Bit_; }
    int32_t versionCode() const { return versionCode_; }
    // The system's product name, in place of the word "Windows" of the line.
    QString productName() const { return productName_; }

    static constexpr int kServicePackLength = 128;

private:
    int32_t versionCode_ = 0;
    wchar_t servicePack_[kServicePackLength] = {};
    uint32_t major_ = 0;
    uint32_t minor_ = 0;
    uint32_t build_ = 0;
    bool is64Bit_ = false;
    QString productName_;
};
