#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

#include <string>
#include <vector>

// The shared image catalogue: one accessor per picture name,
// tq::images::imgLoginQrcode() and so on, generated at build time from
// resources/images/catalogue.txt (the shared catalogue) and
// resources/images/application.txt (pictures the windows name outside it),
// declared in "UI/NSUIControl/TqImages.h".
//
// Each accessor loads its picture once, under its own once-guard, the first
// time it is called from any thread, and hands out the same QImage (safe off
// the GUI thread) for the rest of the process. A name without artwork stays
// empty for the life of the process. Views call the accessors wherever they
// need a picture instead of keeping copies.
//
// The pictures are our own flat artwork, drawn at 1x and 2x by the artwork
// program (src/UI/Artwork) at build time and compiled in as Qt resources
// under ":/images/<name>.png" and ":/images/<name>@2x.png".
namespace tq::images {

// The largest picture a file may hold (pixels); larger ones are refused
// before they are decoded.
inline constexpr qint64 kMaxImagePixels = 4096 * 4096;

// The scale of the variant loaded from now on: 2x pictures (with a device
// pixel ratio of 2) from 1.5 upwards, else 1x. The application sets it on
// the GUI thread from its screens before it shows a window; 1 until then.
void setDisplayScale(qreal scale);
qreal displayScale();

// The picture of a catalogue name: its accessor's, through the load-once
// table (the same picture on every call, loaded at the first, in the
// variant of the display scale then); empty for a name without artwork or
// in no list (logged once).
QImage loadNamed(const char* name);

// What the accessors load: the artwork of a name in the variant of the
// display scale (the 1x one when the scale's is missing); empty without
// artwork. Call it through an accessor or loadNamed, never directly.
QImage loadArtwork(const char* name);

// A picture file: empty when it is missing; empty and one log line when it
// does not decode or holds more than kMaxImagePixels.
QImage loadFile(const QString& path);

// The names whose artwork was loaded so far, in the order of loading (each
// name once: the accessors load once).
std::vector<std::string> loadedNames();

}  // namespace tq::images
