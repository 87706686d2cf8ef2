#include "UI/LoginView/TqQrCodeRenderer.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "TqProtocol/Util/QrLog.h"

namespace {

struct QrCodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

QImage TqQrCodeRenderer::generateQRCodeWidth(double width, const std::string& text) {
    if (text.empty() || !(width >= 1)) {
        return {};
    }
    // Eight-bit mode over the bytes as they are: the phone reads UTF-8.
    const std::unique_ptr<QRcode, QrCodeFree> code(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    if (!code) {
        TQLOG_ERROR("QR code: %zu bytes could not be encoded", text.size());
        return {};
    }
    const int modules = code->width;
    const int total = modules + 2 * kQuietZoneModules;
    const int scale = static_cast<int>(std::floor(width)) / total;
    if (scale < 1) {
        TQLOG_ERROR("QR code: %d modules do not fit %.0f pixels", total, width);
        return {};
    }
    const int side = total * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            // Bit 0 of each byte says whether the module is dark.
            if ((code->data[row * modules + column] & 1) == 0) {
                continue;
            }
            const int top = (row + kQuietZoneModules) * scale;
            const int left = (column + kQuietZoneModules) * scale;
            for (int y = top; y < top + scale; ++y) {
                uchar* line = image.scanLine(y);
                std::fill(line + left, line + left + scale, uchar{0});
            }
        }
    }
    return image;
}
