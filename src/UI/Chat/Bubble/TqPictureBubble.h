#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <string>

#include "UI/Chat/Bubble/TqTextBubble.h"

class TqButtonResImage;
struct TqModelAttachmentFile;

// A picture message: one picture at a size that follows it, or a grid of
// square thumbnails, below the message's text if it has one. A single
// picture whose size was not known when its row was measured re-measures
// the row once, when it has loaded.
class TqPictureBubble : public TqTextBubble {
    Q_OBJECT

public:
    // One grid thumbnail, and the size of a single picture not yet known.
    static constexpr qreal kCell = 80;
    static constexpr qreal kGap = 8;
    // A single picture is scaled down into this square, never up.
    static constexpr qreal kSingleBox = 300;
    // The resource id of a picture's server-side thumbnail ends so.
    static constexpr const char* kThumbnailSuffix = "_300";

    explicit TqPictureBubble(QWidget* parent = nullptr);
    ~TqPictureBubble() override;

    // The class's size function: the text's, then the picture area below it.
    static void calcMsgCellHeight(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                  double maxWidth, double& width, double& height,
                                  const std::shared_ptr<LocalOrganization>& org);
    // The size of the picture area of the row (measured, not cached).
    static QSizeF getNinePictureArray(const TqUserMsgUIModel& data,
                                      const std::shared_ptr<LocalOrganization>& org);
    // A picture's size fitted into the single-picture box, whole points.
    static QSizeF fitSingle(QSizeF size);
    // Columns of the grid for `count` pictures, and the grid's size.
    static int gridColumns(qsizetype count);
    static QSizeF gridSize(qsizetype count);
    // After a single picture loaded: its fitted size becomes the row's
    // display size; when that changed, the row is measured again and the
    // answer is true.
    static bool updateImageSize(QSizeF imageSize, const std::shared_ptr<TqUserMsgUIModel>& data,
                                TqBubbleDelegate* delegate);
    // The size of a picture file of this machine from its header (nothing
    // is decoded); nothing when it is missing, too large or not a picture.
    static std::optional<QSize> localPictureSize(const std::string& path);

    void genBubbleCellViewWithConversation(const Conversation& conversation,
                                           const Org& org) override;
    void reUpdateBubbleSize() override;

    // The container of the picture views; each view's tag (the
    // TqButtonResImage::kTagProperty property) is its attachment's index.
    QWidget* ninePictureView() const { return ninePictureView_; }
    // The action of every picture view: reports the view's index.
    void imageClicked(QWidget* sender);
    std::optional<int> pictureIndexAt(QPoint p) const override;

protected:
    void placeContent() override;

private:
    // `aspectFill`: a grid's square, cut from the picture.
    TqButtonResImage* createImageView(const TqModelAttachmentFile& attachment, const QRectF& rect,
                                      QWidget* superView, bool withCallback, bool aspectFill,
                                      const Org& org);

    QPointer<QWidget> ninePictureView_;
};

namespace tq {

// Puts the picture, document and voice classes into a class table.
void registerFileBubbles(TqBubbleClasses& classes);

}  // namespace tq
