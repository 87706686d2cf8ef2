#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

#include <memory>
#include <string>

#include "UI/NSUIControl/TqViewController.h"
#include "UI/Settings/TqHotkeyTextField.h"

class TqSettingsServices;

// The hot-key page of the settings window: which key sends a message, and
// the two global hot keys (show or hide the main window, screen capture).
// A hot key is typed into its field; the main window registers it, and only
// a registered text is stored. A refused one raises an alert and leaves the
// stored text and the registered hot key as they were.
class TqSettingsHotkeyViewController : public TqViewController {
    Q_OBJECT

public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 190;

    explicit TqSettingsHotkeyViewController(std::shared_ptr<TqSettingsServices> services,
                                            QObject* parent = nullptr);
    ~TqSettingsHotkeyViewController() override;

    QComboBox* btnSendKey() const { return btnSendKey_; }
    TqHotkeyTextField* tfOpenChatKey() const { return tfOpenChatKey_; }
    TqHotkeyTextField* tfSnapKey() const { return tfSnapKey_; }
    QPushButton* btnClearOpenChatKey() const { return btnClearOpenChatKey_; }
    QPushButton* btnClearSnapKey() const { return btnClearSnapKey_; }
    QWidget* viewBackground() const { return viewBackground_; }

    void btnSendKeyClicked();
    void tfOpenChatKeyClicked();
    void tfSnapKeyClicked();
    void clearTfOpenChatKeyClicked();
    void clearTfSnapKeyClicked();
    void backgroundViewClicked();
    void controlTextDidEndEditing(TqHotkeyTextField* field);

    // A field waits for a press while its placeholder asks for one.
    static bool isInCaptureMode(const TqHotkeyTextField* field);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enterCaptureMode(TqHotkeyTextField* field);
    void clearField(TqHotkeyTextField* field);
    void leaveCaptureMode(TqHotkeyTextField* field);
    std::string storedText(const TqHotkeyTextField* field) const;
    QPushButton* clearButtonOf(const TqHotkeyTextField* field) const;

    std::shared_ptr<TqSettingsServices> services_;
    QPointer<QComboBox> btnSendKey_;
    QPointer<TqHotkeyTextField> tfOpenChatKey_;
    QPointer<TqHotkeyTextField> tfSnapKey_;
    QPointer<QPushButton> btnClearOpenChatKey_;
    QPointer<QPushButton> btnClearSnapKey_;
    QPointer<QWidget> viewBackground_;
};
