#pragma once

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/TqExport.h"
#include "UI/Rules/TqUIRules.h"

class LocalOrganization;
class QWidget;

// What many windows need: the application's display name and the
// full-size window style, text measuring, the default picture of a
// conversation, the file open, folder and save panels, and opening links
// and activities with the organisation's authorisation. The rules that
// need no window (summaries, error texts, the password rule, file kinds,
// menus) come from TqUIRules and are reached here too. Class operations
// only, on the GUI thread.
class TQ_PROGRAM_EXPORT TqUIUtils : public TqUIRules {
public:
    TqUIUtils() = delete;

    // The name users see, "Tuqora".
    static QString appDisplayName();

    // The full-size window style of this desktop: a frameless window whose
    // content covers it, moved by a left press on its background (a press
    // that no child took) through the window system's move request. The
    // window draws its own buttons.
    static void setFullSizeContentViewWindow(QWidget* window);
    // Fills the widget's background with the colour, so that it covers what
    // lies below it.
    static void fillBackground(QWidget* widget, const QColor& colour);

    // Text measuring, in the kit's fonts (pixel size = point size).
    // The bounding size of the text wrapped at `maxWidth` (up to 9999 high),
    // unrounded; the zero size for no text.
    static QSizeF textSizeWithFont(const QFont& font, const QString& text, qreal maxWidth);
    static QSizeF textSizeWithFontSize(qreal size, const QString& text, qreal maxWidth);
    // The height of a line of the font.
    static qreal fontHeightWithFont(const QFont& font);
    static qreal fontHeightWithFontSize(qreal size);
    // The width a one-line label needs for the text, at most `maxWidth`.
    static qreal getTextFieldContentWidth(const QString& text, qreal maxWidth, const QFont& font);

    // The default picture of a conversation by its dialog type: 0 group, 1
    // mass sending, 3 and 4 public accounts, -3 notices, a person otherwise.
    static const QImage& defaultImageByDialogType(std::int32_t dialogType);

    // Panels. Each runs window-modal on `window` (the application's active
    // window in the forms without one) and answers on the GUI thread when it
    // ends. A panel given no folder starts in the folder the last accepted
    // panel of the process showed, else in the download folder.
    // Files (several may be chosen; folders cannot); with `types` (file-name
    // extensions) only files of those types are offered and handed on. A
    // cancel calls nothing.
    static void openPanelWithTypes(const std::vector<std::string>& types,
                                   std::function<void(std::vector<std::string>)> handler,
                                   QWidget* window);
    static void openPanelWithTypes(const std::vector<std::string>& types,
                                   std::function<void(std::vector<std::string>)> handler);
    // One folder, starting in `folder` when one is given; the confirm
    // button reads "选择". The handler gets the folder, or nothing on a
    // cancel.
    static void openChooseFolderPanel(const std::optional<std::string>& folder,
                                      std::function<void(std::optional<std::string>)> handler,
                                      QWidget* window);
    static void openChooseFolderPanel(const std::optional<std::string>& folder,
                                      std::function<void(std::optional<std::string>)> handler);
    // A file to save, its name field holding `name`. A cancel calls nothing.
    static void savePanelWithNameField(const std::string& name,
                                       std::function<void(std::string)> handler, QWidget* window);
    static void savePanelWithNameField(const std::string& name,
                                       std::function<void(std::string)> handler);

    // Opens a link for the organisation. The address is authorised for it
    // (URLHelper signs only for the organisation's own servers); a web file
    // goes to the system browser (http and https only), anything else (an
    // empty address too) to the in-app browser (TqInAppBrowser). Answers
    // true only when the page shows in the application. Sources: 0 account
    // pages, 1 links of rich-media and mail messages (with the message), 2
    // activities.
    static bool openLinkByBrowser(const std::string& url,
                                  const std::shared_ptr<LocalOrganization>& org,
                                  std::int32_t source,
                                  const std::optional<TqModelUserMessage>& message);
    // The organisation's activity page, signed for it, in the browser.
    static void openActivity(const std::shared_ptr<LocalOrganization>& org,
                             const std::string& recordDomain, std::int32_t category,
                             std::int64_t activityId);
    // An authorisation link, signed afresh for the organisation, in the
    // system browser (http and https only).
    static void openAuthLink(const std::string& url, const std::shared_ptr<LocalOrganization>& org,
                             bool bForceAuth, bool encoding);
};
