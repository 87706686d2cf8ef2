#pragma once

#include <QtWebEngineWidgets/QWebEngineView>

#include <functional>

#include "UI/WebPage/BridgePage.h"

// The web view controller's page: a new window the page opens loads into
// this page, and a script alert goes to the controller's alert.
class TqWebViewPage final : public BridgePage {
public:
    using Alert = std::function<void(const QString& text)>;

    TqWebViewPage(QWebEngineProfile* profile, Alert alert, QObject* parent)
        : BridgePage(profile, parent), alert_(std::move(alert)) {}

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return this; }
    void javaScriptAlert(const QUrl&, const QString& text) override {
        if (alert_) {
            alert_(text);
        }
    }

private:
    Alert alert_;
};

// The controller's page view: its context menu is none with `menuNone`,
// else the engine's standard one without the download-image entry (none
// when nothing is left); nothing is dropped into it.
class TqWebViewWidget final : public QWebEngineView {
public:
    explicit TqWebViewWidget(QWidget* parent) : QWebEngineView(parent) { setAcceptDrops(false); }

    bool menuNone = false;
    // The menu shown last (tests look at it); null when none opened.
    QPointer<QMenu> lastMenu;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
