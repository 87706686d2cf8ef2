#pragma once

#include <QtGui/QImage>

#include <string>

// Draws a text as a QR code for a phone to scan: error correction level M
// over the text's UTF-8 bytes, a quiet zone of four modules around the
// symbol, every module the same whole number of pixels (the largest that
// lets the whole image fit the width), hard edges and only black and white
// pixels. Stateless; callable from any thread.
class TqQrCodeRenderer {
public:
    static constexpr int kQuietZoneModules = 4;

    TqQrCodeRenderer() = delete;

    // The code of `text` in a square of at most `width` pixels; a null
    // image when the text is empty, cannot be encoded, or its modules do
    // not fit one pixel each.
    static QImage generateQRCodeWidth(double width, const std::string& text);
};
