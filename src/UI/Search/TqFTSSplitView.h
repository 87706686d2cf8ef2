#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

#include "UI/NSUIControl/TqTableCellView.h"

class QLabel;
class QPushButton;

// Told when a header's button opens or closes its section.
class TqFTSSplitViewDelegate {
public:
    virtual void onViewAllClick(bool open, const QString& key) = 0;

protected:
    ~TqFTSSplitViewDelegate() = default;
};

// The header of a section: its title at the left, at the right the button
// that opens ("查看全部") or closes ("收起") it. The table's selected look
// never reaches it.
class TqFTSSplitView final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqFTSSplitView";
    static inline const QColor kButtonColour{6, 124, 235};

    explicit TqFTSSplitView(QWidget* parent = nullptr);
    ~TqFTSSplitView() override;

    void showData(const QString& title, const QString& key, bool open, bool more);
    // The button: the state toggled and told to the delegate.
    void onViewAllClick();

    TqFTSSplitViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TqFTSSplitViewDelegate* delegate) { delegate_ = delegate; }
    bool isOpen() const { return isOpen_; }
    const QString& spliteKey() const { return spliteKey_; }
    QLabel* title() const { return title_; }
    QPushButton* viewAll() const { return viewAll_; }
    QLabel* tmp() const { return tmp_; }

    void setBackgroundStyle(int style) override;

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutHeader();

    QLabel* title_ = nullptr;
    QPushButton* viewAll_ = nullptr;
    QLabel* tmp_ = nullptr;
    QString spliteKey_;
    bool isOpen_ = false;
    TqFTSSplitViewDelegate* delegate_ = nullptr;
};
