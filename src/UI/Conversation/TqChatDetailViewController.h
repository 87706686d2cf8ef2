#pragma once

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <memory>
#include <string>

#include "UI/Conversation/TqConversationItemUIModel.h"
#include "UI/NSUIControl/TqViewController.h"

// The body of a chat pane under its header: the place of the message
// table and the input area. For now an empty white area that keeps what
// the frame hands it (whether it is the shown chat, the input text).
class TqChatDetailViewController : public TqViewController {
    Q_OBJECT

public:
    explicit TqChatDetailViewController(TqConversationItem entry);

    const TqConversationItem& cvsUIModel() const { return cvsUIModel_; }

    void setCurrentDetailView();
    void killCurrentDetailView(const std::shared_ptr<LocalOrganization>& org);
    void onEndCapture(const QImage& image, const QByteArray& data);
    void setInputMessage(const std::string& text);
    // Inserts the text into the input at its selection.
    void appendMessageContent(const std::string& text);
    // The empty place in the input's tool row that the group pane fills
    // with its do-not-disturb switch.
    QWidget* intupToolbarPlaceHold() const { return intupToolbarPlaceHold_; }

    bool isCurrentDetailView() const { return current_; }
    const std::string& inputMessage() const { return inputMessage_; }

    // The input area's height and the tool row's, until the input exists.
    static constexpr int kInputHeight = 160;
    static constexpr int kToolRowHeight = 44;

protected:
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    TqConversationItem cvsUIModel_;
    bool current_ = false;
    std::string inputMessage_;
    QWidget* intupToolbarPlaceHold_ = nullptr;
};
