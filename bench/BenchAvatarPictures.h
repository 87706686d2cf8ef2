/*
 * Both sources answer, if at all, inside the call itself, with no disk or network behind them. The
 * first encodes one flat picture when it is built and gives those same bytes to every request by
 * resource id, so a benchmark pays for the encoding once. The second drops the image callback, so
 * a cell that asks waits for good. Either one reports resource info as absent and leaves requests
 * by URL unanswered.
 */
#pragma once

// Avatar sources for the benchmarks of lists that show people: one picture
// for everybody answered at once, or pictures that never come (the cells
// keep their default ones).

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <memory>
#include <string>

#include "UI/NSUIControl/TqButtonResImage.h"

namespace tqbench {

class OneAvatarPictures final : public TqResImageSource {
public:
    OneAvatarPictures() {
        QImage picture(96, 96, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(52, 115, 214));
        QByteArray png;
        QBuffer buffer(&png);
        // The buffer writes straight into png, which is declared first so that it outlives the
        // buffer.
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // Copied out because png ends with the constructor, while later answers still need the
        // bytes.
        bytes_ = std::make_shared<const tq::Bytes>(png.begin(), png.end());
    }
    void getImageByResId(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback cb) override {
        TqResourceImage image;
        image.bytes = bytes_;
        // Runs before getImageByResId returns, so the asking cell must be ready for its picture
        // while still asking.
        cb(image);
    }
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}

private:
    std::shared_ptr<const tq::Bytes> bytes_;
};

class NoAvatarPictures final : public TqResImageSource {
public:
    void getImageByResId(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback) override {}
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}
};

}  // namespace tqbench
