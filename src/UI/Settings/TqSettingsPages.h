#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>
#include <string>

#include "Controls/TqKitControl.h"
#include "UI/NSUIControl/TqButtonResImage.h"
#include "UI/NSUIControl/TqViewController.h"

class TqSettingsServices;

// The account page: who is logged in, sign-out, the change-password link,
// and an unmarked area whose triple click opens the diagnostic window.
class TqSettingsAccountViewController : public TqViewController {
    Q_OBJECT

public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 235;
    // The unmarked area in page coordinates (y down): 266, 10 from the
    // bottom left, 120 × 30.
    static QRect diagnosticArea() { return {266, kHeight - 10 - 30, 120, 30}; }

    explicit TqSettingsAccountViewController(std::shared_ptr<TqSettingsServices> services,
                                             QObject* parent = nullptr);
    ~TqSettingsAccountViewController() override;

    TqButtonResImage* btnHeader() const { return btnHeader_; }
    QLabel* lblName() const { return lblName_; }
    QLabel* lblPosition() const { return lblPosition_; }
    QPushButton* btnExit() const { return btnExit_; }
    QPushButton* modifyPasswordButton() const { return btnModifyPassword_; }

    void showAccountSettings();
    void btnExitClicked();
    void btnModifyPassword();
    // A press on the page at `position` (page coordinates) that is the
    // `clickCount`-th of a multiple click.
    void mouseDown(QPoint position, std::int64_t clickCount);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<TqSettingsServices> services_;
    QPointer<TqButtonResImage> btnHeader_;
    QPointer<QLabel> lblName_;
    QPointer<QLabel> lblPosition_;
    QPointer<QPushButton> btnExit_;
    QPointer<QPushButton> btnModifyPassword_;
    TqKitClickCounter clicks_;
};

// Told of the download folder the user chose on the general page.
class TqSettingsGeneralDelegate {
public:
    virtual ~TqSettingsGeneralDelegate() = default;
    virtual void chooseNewDownloadPath(const std::string& path) = 0;
};

// The general page: the download folder, with "其他..." to choose another.
class TqSettingsGeneralViewController : public TqViewController {
    Q_OBJECT

public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 120;

    explicit TqSettingsGeneralViewController(std::shared_ptr<TqSettingsServices> services,
                                             QObject* parent = nullptr);
    ~TqSettingsGeneralViewController() override;

    TqSettingsGeneralDelegate* delegate() const { return delegate_; }
    void setDelegate(TqSettingsGeneralDelegate* delegate) { delegate_ = delegate; }
    QComboBox* btnModifyFilePath() const { return btnModifyFilePath_; }

    void btnFilePathClicked();

    // The folder's name as the pop-up shows it ("/a/b/" → "b").
    static QString lastPathComponent(const std::string& path);

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<TqSettingsServices> services_;
    TqSettingsGeneralDelegate* delegate_ = nullptr;
    QPointer<QComboBox> btnModifyFilePath_;
};

// The notification page: the message sound. (The link to the desktop's
// notification settings has no place to open here and is left out.)
class TqSettingsNoticeViewController : public TqViewController {
    Q_OBJECT

public:
    static constexpr int kWidth = 430;
    static constexpr int kHeight = 170;

    explicit TqSettingsNoticeViewController(std::shared_ptr<TqSettingsServices> services,
                                            QObject* parent = nullptr);
    ~TqSettingsNoticeViewController() override;

    QCheckBox* btnMsgIncommingSound() const { return btnMsgIncommingSound_; }
    void btnMsgIncommingSoundClicked();

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<TqSettingsServices> services_;
    QPointer<QCheckBox> btnMsgIncommingSound_;
};
