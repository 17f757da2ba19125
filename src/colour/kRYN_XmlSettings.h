#pragma once

#include <QSettings>

class QIODevice;

// The "xml" settings format: the flat key map of a QSettings object as nested XML elements, one
// element per key part, the value as the text of the innermost element. Parts that are whole
// decimal numbers become "arrayElement_" + the number, since element names cannot start with a
// digit. Every value reads back as a string. A map whose keys do not share one first part is
// wrapped in one "kRYN_XmlSettings" element so that the file stays a well-formed document; the
// reader removes that wrapper again. Nothing here throws.

// Writes the map as an XML document. False, with nothing written, when a key part cannot be an
// element name or a value holds a character XML cannot carry; false also when the device fails.
bool kRYN_writeXmlSettings(QIODevice& device, const QSettings::SettingsMap& map);

// Adds the keys of the document to the map. False when the document is not well formed or the
// device cannot be read; the keys read before the fault stay in the map. An empty device is an
// empty map.
bool kRYN_readXmlSettings(QIODevice& device, QSettings::SettingsMap& map);

// The format value of "xml" (keys case-sensitive), registered with QSettings on the first call;
// later calls, from any thread, return the same value.
QSettings::Format kRYN_xmlSettingsFormat();
