#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <memory>

#include "UI/Conversation/TqChatSelection.h"
#include "UI/NSUIControl/TqViewController.h"

class QLabel;
class TqBackgroundColorView;
class TqChatDetailViewController;
class TqChatPaneServices;

// The frame of every chat pane: a header strip 50 points high, drawn by
// the subclasses, over the body (message table and input area), to which
// the pane's life events and a few requests are passed on. A frame
// without a conversation (the welcome pane) has no body, and then the
// forwarding does nothing. svrOrg is set before the view is first asked
// for. GUI thread only.
class TqBaseChatViewController : public TqViewController, public TqChatPane {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 50;
    // The header's name: its left edge, the margin right of the header's
    // controls, its font size.
    static constexpr int kHeaderMargin = 20;
    static constexpr qreal kNameFontSize = 16;

    // `services` empty: the business manager's.
    explicit TqBaseChatViewController(TqConversationItem entry,
                                      std::shared_ptr<TqChatPaneServices> services = {});
    ~TqBaseChatViewController() override;

    const TqConversationItem& cvsUIModel() const override { return cvsUIModel_; }
    TqChatDetailViewController* detailViewController() const { return detail_.get(); }

    void setCurrentChat() override;
    void killCurrentChat(const std::shared_ptr<LocalOrganization>& org) override;
    // The subclasses refresh their header.
    void updateHeaderAndName() override {}
    void onEndCapture(const QImage& image, const QByteArray& data);
    void setInputMessage(const std::string& text) override;
    void conversationRemoved() override;

    // The header strip; the subclasses put their controls into it.
    QWidget* header() const { return header_; }

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;
    TqChatPaneServices& services() const { return *services_; }
    // The header's name label and the line under the header.
    QLabel* makeNameLabel();
    TqBackgroundColorView* makeHeaderLine();
    // The name shown: the conversation's, "..." when it has none.
    QString shownName() const;

private:
    TqConversationItem cvsUIModel_;
    std::shared_ptr<TqChatPaneServices> services_;
    std::unique_ptr<TqChatDetailViewController> detail_;
    QWidget* header_ = nullptr;
};
