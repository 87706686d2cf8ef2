#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <memory>
#include <vector>

#include "UI/ChatHistory/TqChatImageHistory.h"
#include "UI/NSUIControl/TqTableCellView.h"

class LocalOrganization;
class QLabel;
class TqButtonResImage;
class TqResImageSource;

// One row of a conversation's picture history: the day's date over the
// thumbnails of every picture of its messages, four to a line.
//
//   date line  12 px font, (17, 17, 17), 100 x 17 at (40, 10): "yyyy/MM/dd"
//              of the first message's local calendar date
//   picture k  110 x 110 at (40 + 120 * (k mod 4), 37 + 120 * (k div 4)),
//              tag k, the resource's "_300" thumbnail through the shared
//              thumbnail cache (never decoded here), "pictureview_default"
//              until it is there
//
// A recycled cell keeps its thumbnail buttons and shows as many as the
// day has pictures. Each click on one is reported with the button.
class TqChatImageTableCellView : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqChatImageTableCellView";
    static constexpr int kColumns = 4;
    static constexpr int kThumbnailSide = 110;
    static constexpr int kPitch = 120;
    static constexpr int kLeft = 40;
    static constexpr int kHeader = 37;

    // The picture source of the thumbnails (the standard one unless set;
    // not owned).
    explicit TqChatImageTableCellView(TqResImageSource* images = nullptr);
    ~TqChatImageTableCellView() override;

    // The height of a day of `pictures` pictures: 120 a line of four, plus
    // the date line's 37.
    static int heightForPictureCount(int pictures);
    // The frame of picture `k` in the row.
    static QRect thumbnailFrame(int k);

    void loadView(const TqChatImageDay& day, const std::shared_ptr<LocalOrganization>& org);

    QLabel* dateLabel() const { return date_; }
    // The thumbnails shown now, in tag order.
    std::vector<TqButtonResImage*> thumbnails() const;

signals:
    void thumbnailClicked(TqButtonResImage* thumbnail);

protected:
    void setUp() override;

private:
    TqButtonResImage* makeThumbnail(int k);

    TqResImageSource* images_ = nullptr;
    QLabel* date_ = nullptr;
    std::vector<QPointer<TqButtonResImage>> buttons_;
    int shown_ = 0;
};
