/*
 * Opens the input as an ICC profile and calls the read methods of the profile interface on it,
 * aborting through FUZZ_CHECK when a result breaks a rule. The entry sets read-only mode once,
 * opens the bytes from memory, and gives the profile and then a copy of it to the same reading
 * function.
 */
#include "FuzzInput.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Profile = std::unique_ptr<kRYN_ColorProfileIF>;

// Every read the program makes of a profile it did not write.
void readEverything(const kRYN_ColorProfileIF& profile) {
    FUZZ_CHECK(profile.isValid());
    profile.dataColorSpace();
    profile.pcs();
    profile.deviceClass();
    profile.description();
    profile.privateData();
    profile.data();
    double red[3], green[3], blue[3], matrix[9], numbers[9];
    profile.colorants(red, green, blue);
    profile.colorantMatrix(matrix);
    profile.matrix3x3(matrix);
    QVector<double> curves[3];
    double gammas[3];
    bool isGamma[3], isIdentity[3];
    profile.evaluateTRC(curves, gammas, isGamma, isIdentity);
    profile.readNumberArrayTag(kRYN_fourCC("chad"), numbers);
    for (quint32 tag : {kRYN_fourCC("desc"), kRYN_fourCC("cprt"), kRYN_fourCC("targ"),
                        kRYN_fourCC("dmnd"), kRYN_fourCC("dmdd")}) {
        QString text;
        profile.readTextTag(tag, text);
    }
    for (quint32 tag :
         {kRYN_fourCC("wtpt"), kRYN_fourCC("bkpt"), kRYN_fourCC("rXYZ"), kRYN_fourCC("lumi")}) {
        double xyz[3];
        int error = 0;
        profile.readXYZTag(tag, xyz, &error);
    }
    for (quint32 tag : {kRYN_fourCC("targ"), kRYN_fourCC("A2B0"), kRYN_fourCC("P1MX")}) {
        quint32 size = 0;
        int error = 0;
        // The call with a null buffer only asks for the length. Tags above 16 MiB (1 << 24 bytes)
        // are passed over, which bounds the allocation below.
        if (!profile.readTag(tag, &size, nullptr, &error) || size > (1u << 24))
            continue;
        // The extra byte keeps data() a real buffer for an empty tag, since null means a length
        // query.
        std::vector<char> buffer(size + 1);
        quint32 capacity = size;
        if (profile.readTag(tag, &capacity, buffer.data(), &error))
            FUZZ_CHECK(capacity <= size);
    }
}

} // namespace

// ICC profiles through the colour core's factories, from memory as embedded profiles arrive and
// from a file as the profile folders are read. Profiles are read-only as in the program's lists.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool readOnly = (kRYN_setProfileReadOnly(true), true);
    (void)readOnly;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (Profile profile{kRYN_openColorProfileFromData(bytes)}) {
        readEverything(*profile);
        if (Profile copy{kRYN_copyColorProfile(profile.get())})
            readEverything(*copy);
    }
    // Lengths 0, 8 and 16 go through a file as well, 12 does not, so seven lengths in eight cost
    // no disk write.
    if (size % 8 == 0) {
        const std::string path = FuzzInputFile::write(data, size, "input.icc");
        if (Profile profile{kRYN_openColorProfile(QString::fromStdString(path))})
            readEverything(*profile);
    }
    return 0;
}
