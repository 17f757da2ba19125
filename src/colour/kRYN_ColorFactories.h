#pragma once

#include "kRYN_ProfileLists.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <set>

class kRYN_ColorImageIF;
class kRYN_ColorMatchIF;
class kRYN_ColorProfileIF;
class kRYN_ColorWorldIF;

// The colour core's entry points. Every object returned belongs to the caller, who deletes it
// through its virtual destructor. Nothing here throws or prints; a null result is the only
// failure report.

// A conversion between two profiles (copies of them); null only when memory runs out. Whether
// the profiles can be used shows in the conversions themselves.
kRYN_ColorMatchIF* kRYN_createColorMatch(kRYN_ColorProfileIF* source,
                                         kRYN_ColorProfileIF* destination, int renderingIntent);
// A colour transform between two ICC profiles; null when either is missing, not valid or a
// camera profile, or when no transform can be made between them.
kRYN_ColorWorldIF* kRYN_createColorWorld(kRYN_ColorProfileIF* source,
                                         kRYN_ColorProfileIF* destination, int renderingIntent);

// Set once at start-up, before any profile is opened: every later ICC profile is read-only.
void kRYN_setProfileReadOnly(bool readOnly);

// ICC profiles, and DNG camera profiles from bytes starting "IIRC" (more than four bytes) or
// from paths ending ".dcp" in any letter case; big-endian camera profiles open only by path.
kRYN_ColorProfileIF* kRYN_openColorProfileFromData(const QByteArray& bytes);
kRYN_ColorProfileIF* kRYN_openColorProfile(const QString& path);
kRYN_ColorProfileIF* kRYN_copyColorProfile(const kRYN_ColorProfileIF* profile);
kRYN_ColorProfileIF* kRYN_openGenericXYZProfile();
kRYN_ColorProfileIF* kRYN_openGenericLabProfile();
// The primary screen's profile; null when the screen has none or it does not open.
kRYN_ColorProfileIF* kRYN_openDisplayProfile();

bool kRYN_isNColorSpace(quint32 signature);
// 0 for colour spaces whose channel count the core does not know.
int kRYN_channelCountOfColorSpace(quint32 signature);

// The subfolder of the colour directory for a kind of profile (0 all of the maker's, 1 monitor,
// 2 camera, 3 scanner, 4 printer, 5 colour space) when it exists, else the colour directory;
// "/"-separated with a trailing "/".
QString kRYN_getProfileFolder(int kind);
QString kRYN_getColorDirectory();
QString kRYN_getSRGBProfilePath();
kRYN_ProfileList kRYN_getInputProfileList(const std::set<quint32>& colorSpaces);

// Rounds halves away from zero.
double kRYN_round(double x);

// An image owning its buffer; null when memory runs out.
kRYN_ColorImageIF* kRYN_createColorImage(int width, int height, quint32 colorSpace,
                                         int bitsPerSample, int channels, int extraChannels,
                                         bool reversedChannelOrder);
// A view on the caller's buffer, which must outlive it; `data` is channel 0 of the first pixel.
kRYN_ColorImageIF* kRYN_createColorImageOnBuffer(void* data, int width, int height,
                                                 quint32 colorSpace, int bitsPerSample,
                                                 int channels, int extraChannels,
                                                 bool reversedChannelOrder);
// An R, G, B view on a 32-bit QImage (RGB32, ARGB32, ARGB32_Premultiplied), which must outlive
// it; null for any other format or a null image.
kRYN_ColorImageIF* kRYN_createColorImageOnQImage(QImage& image, quint32 colorSpace);
