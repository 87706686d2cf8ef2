#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMessageBox>

#include <functional>
#include <memory>
#include <vector>

#include "Platform/TqExport.h"

// Information and confirmation alerts with the application's fixed button
// texts. The six class operations may be called from any thread: the alert
// is always made and shown on the main thread, at once when called there,
// else later (the call then returns at once). A modal call made on the main
// thread returns after the alert was answered and its block ran.
//
// Confirmations put "确定" first and "取消" second, so a block receives
// 1000 for "确定" and 1001 for "取消" and acts on 1000.
//
// The message and informative texts are often a server's (a forced
// logout's reason, an error's description): both are shown as plain text,
// and no link in them is ever opened.
class TQ_PROGRAM_EXPORT TqAlert : public QMessageBox {
    Q_OBJECT

public:
    // The answer of the first button; the n-th answers kFirstButton + n - 1.
    static constexpr int kFirstButton = 1000;
    static constexpr int kSecondButton = 1001;
    // The answer of an alert closed without a click that has no escape
    // button: the cancel code of every window (TqWindowController's -1000).
    static constexpr int kCancelled = -1000;

    using Block = std::function<void(int response)>;

    // A new information alert, not shown: its message is `message`, or the
    // application's display name when that is empty; its informative text
    // is `info`. Main thread only.
    static std::unique_ptr<TqAlert> alertInfoWithMessage(const QString& message,
                                                         const QString& info);

    // "确定" alone, modal.
    static void alertInfoRunModal(const QString& message, const QString& info);
    // "确定" alone, window-modal on the active window.
    static void alertInfoSheetModal(const QString& message, const QString& info);
    // "确定" and "取消", modal; `block` gets the answer.
    static void confirmInfoRunModal(const QString& message, const QString& info, Block block);
    // "确定" and "取消", window-modal on the active window.
    static void confirmInfoSheetModal(const QString& message, const QString& info, Block block);
    // "确定" and "取消", window-modal on `sheetWindow`.
    static void confirmInfoSheetModal(const QString& message, const QString& info,
                                      QWidget* sheetWindow, Block block);

    explicit TqAlert(QWidget* parent = nullptr);
    ~TqAlert() override;

    void addOKButton();
    void addCancelButton();
    // Buttons answer in the order they were added.
    QPushButton* addButtonWithTitle(const QString& title);

    // Shows the alert modally; answers the chosen button's number.
    int runModal();
    // Shows the alert window-modal on `window` and hands the answer to
    // `completion` once chosen; with no window (none is active) the alert is
    // application-modal instead. The alert deletes itself afterwards.
    void beginSheetModal(QWidget* window, Block completion);

    // The number a button answers. None (the alert was closed without a
    // click) answers as cancelled: the escape button's number, or
    // kCancelled without one; never the first, affirmative button's.
    int responseOf(QAbstractButton* button) const;

protected:
    // The message box makes its informative label only when that text is
    // first set: every label it adds is made plain as it comes.
    void childEvent(QChildEvent* event) override;

private:
    std::vector<QAbstractButton*> buttons_;
};
