#pragma once

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UI/NSUIControl/TqButtonResImage.h"

// Picture requests are noted and never answered: the views keep their
// default pictures. A file's information is answered as unknown.
class TqSilentImageSource final : public TqResImageSource {
public:
    void getImageByResId(const std::string& key, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback) override {
        asked.push_back(key);
    }
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}

    std::vector<std::string> asked;
};

// Every picture request answered at once with what `draw` makes of its
// key, encoded as `format` ("PNG", "JPEG"); a file's information is
// answered as unknown, a picture at an address never.
class TqAnsweringImageSource final : public TqResImageSource {
public:
    TqAnsweringImageSource(std::function<QImage(const std::string& key)> draw, const char* format)
        : draw_(std::move(draw)), format_(format) {}

    void getImageByResId(const std::string& key, bool, const std::shared_ptr<LocalOrganization>&,
                         ImageCallback cb) override {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        draw_(key).save(&buffer, format_);
        TqResourceImage picture;
        picture.path = "/nowhere/" + key;
        picture.bytes = std::make_shared<const tq::Bytes>(bytes.begin(), bytes.end());
        cb(std::move(picture));
    }
    void getResourceInfo(const std::string&, const std::shared_ptr<LocalOrganization>&,
                         InfoCallback cb) override {
        cb(std::nullopt, false);
    }
    void getImageFromUrl(const std::string&, bool, const std::shared_ptr<LocalOrganization>&,
                         UrlImageCallback) override {}

private:
    std::function<QImage(const std::string&)> draw_;
    const char* format_;
};
