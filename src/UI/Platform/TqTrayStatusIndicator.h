#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <memory>

#include "UI/Platform/TqStatusIndicator.h"

class QMenu;
class QSystemTrayIcon;

// The status item as the desktop's tray icon. Trays show no text beside an
// icon, so the title (the unread total) is painted onto the picture and
// written in the tooltip. A left click activates (it opens no menu); a
// right click offers the preferences and quit, since this desktop has no
// application menu to quit from. Without a tray host nothing breaks: the
// item is simply not seen, and a second start brings the window back.
class TqTrayStatusIndicator final : public QObject, public TqStatusIndicator {
    Q_OBJECT
public:
    // What the menu's two entries do; the preferences entry is greyed out
    // while there is nothing to show.
    struct MenuActions {
        std::function<void()> showPreferences;
        std::function<void()> quit;
    };

    explicit TqTrayStatusIndicator(MenuActions actions);
    ~TqTrayStatusIndicator() override;

    void create(const QImage& image) override;
    void remove() override;
    bool exists() const override;
    void setImage(const QImage& image) override;
    void setTitle(const QString& title) override;
    void setActivated(std::function<void()> activated) override;

    // The icon with `count` painted on it (the picture alone when empty).
    static QImage pictureWithCount(const QImage& image, const QString& count);
    // The tooltip: the application's name, and the count when there is one.
    static QString toolTipOf(const QString& count);

    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* menu() const { return menu_; }

private:
    void refresh();

    MenuActions actions_;
    std::function<void()> activated_;
    QImage image_;
    QString title_;
    QSystemTrayIcon* tray_ = nullptr;
    // Owned: made by create(), deleted later by remove().
    QMenu* menu_ = nullptr;
    QPointer<QMenu> retiredMenu_;
};
