#pragma once

#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <atomic>
#include <memory>
#include <vector>

#include "UI/Chat/Face/TqFaceSetting.h"
#include "UI/Chat/RichText/TqHyperString.h"
#include "UI/Chat/RichText/TqHyperTextMeasurer.h"

// Fixed advances: 7 points for an ASCII character, 14 for any other; the
// unit is 14 × 20 and a text field adds 4.
class TqFakeMeasurer final : public TqHyperTextMeasurer {
public:
    static constexpr qreal kNarrow = 7;
    static constexpr qreal kWide = 14;
    static constexpr qreal kLine = 20;
    static constexpr qreal kAllowance = 4;

    qreal stringWidth(const QString& text) const override {
        ++measured;
        qreal width = 0;
        for (qsizetype i = tq::leadingNewlines(text); i < text.size(); ++i) {
            width += text[i].unicode() < 0x80 ? kNarrow : kWide;
        }
        return width;
    }
    QSizeF unitSize() const override { return {kWide, kLine}; }
    qreal fieldAllowance() const override { return kAllowance; }

    mutable int measured = 0;
};

// Face tables of one group from a word list; every face has a small
// picture except those whose file names are listed as missing. Counts the
// pictures loaded.
struct TqFakeFaces {
    explicit TqFakeFaces(const QByteArray& words = "微笑\n大哭\nOK\n",
                         QStringList missing = {QStringLiteral("em_1")}) {
        auto loads = loaded;
        std::vector<std::unique_ptr<TqFaceData>> groups;
        groups.push_back(
            std::make_unique<TqFaceData>(words, [loads, missing](const QString& fileName) {
                ++*loads;
                if (missing.contains(fileName)) {
                    return QImage();
                }
                QImage image(8, 8, QImage::Format_ARGB32);
                image.fill(Qt::red);
                return image;
            }));
        setting = std::make_unique<TqFaceSetting>(std::move(groups));
    }

    std::shared_ptr<std::atomic<int>> loaded = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<TqFaceSetting> setting;
};
