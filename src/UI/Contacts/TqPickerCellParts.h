#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>
#include <string>

class LocalOrganization;
class QLabel;
class TqButtonResImage;
class TqKitLabelView;
class TqResImageSource;
class TqTableRowView;
class TqTableView;

// A picture stretched over the whole view (the check image, the
// outside-organisation flag); it lets the pointer through to the row.
class TqPickerImageView final : public QWidget {
    Q_OBJECT

public:
    explicit TqPickerImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// What the picker's cells share: the avatar with its "未注册" badge, the name
// field, and the outside-organisation flag placed after the name's text.
// Built once into a cell (its set-up), filled for each row, laid out by the
// cell. Texts from the server are plain text.
class TqPickerCellParts {
public:
    // Builds the parts into `cell`: an avatar `avatarSize` wide with rounded
    // corners of 2 that hands presses to the row, the badge preset for that
    // width (hidden), a name field in the kit's font `nameFontSize`, the
    // flag (hidden). Avatars from `images` (null: the resource bus).
    void build(QWidget* cell, int avatarSize, qreal nameFontSize, TqResImageSource* images);

    TqButtonResImage* avatar() const { return avatar_; }
    TqKitLabelView* badge() const { return badge_; }
    QLabel* name() const { return name_; }
    TqPickerImageView* flag() const { return flag_; }

    // The avatar's picture: the resource with "_96" over `defaultImage`.
    void setAvatar(const std::string& photoResId, const QImage& defaultImage,
                   const std::shared_ptr<LocalOrganization>& org);
    // The avatar shows `image` and asks for nothing.
    void setAvatarImage(const QImage& image);
    // The name ("..." for an empty one); `flagged` shows the flag after it.
    void setName(const QString& shownName, bool flagged);
    void setBadgeVisible(bool visible);
    const QString& fullName() const { return fullName_; }
    bool isFlagged() const { return flagged_; }

    // Places the avatar, and the name in `nameField` with the flag after its
    // text when the row is flagged (the name then cut before the flag).
    void layout(const QRect& avatarFrame, const QRect& nameField);

private:
    void placeName();

    TqButtonResImage* avatar_ = nullptr;
    TqKitLabelView* badge_ = nullptr;
    QLabel* name_ = nullptr;
    TqPickerImageView* flag_ = nullptr;
    QString fullName_;
    bool flagged_ = false;
    QRect nameField_;
};

namespace tq::pickerCell {

// The row view of a picker row in `state`: the selected background of the
// contacts pages, or none for a fixed row (tq::pickerRow).
TqTableRowView* rowView(TqTableView& table, std::int32_t state);

}  // namespace tq::pickerCell
