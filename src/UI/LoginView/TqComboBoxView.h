#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "UI/NSUIControl/TqTableCellView.h"
#include "UI/NSUIControl/TqTableView.h"
#include "UI/NSUIControl/TqWindowController.h"

class QLabel;
class TqArrowKeySwallower;
class TqBubbleBackgroudImageView;
class TqKitButton;
class TqKitImageView;

// The rows of an organisation combo box and the row the user picks (the
// password pane). Each row is a dictionary whose "orgName" is shown.
class TqComboBoxTableViewDelegate {
public:
    using Row = std::map<std::string, std::string>;

    virtual ~TqComboBoxTableViewDelegate() = default;
    virtual std::int64_t numberOfRowsInTableView() = 0;
    // Nothing for a row the delegate does not have.
    virtual std::optional<Row> dataForTableColumn(std::int64_t row) = 0;
    // The user picked the row (a click, Return or Enter); the host selects
    // it (selectItemAtIndex) and closes the list (hidePopupWindow).
    virtual void selectedSectionChanged(std::int64_t /*row*/) {}
};

// One row of the list: a tick for the chosen row, the name; blue with white
// text and the hover tick while the pointer is over it.
class TqComboBoxTableViewNormalCell final : public TqTableCellView {
    Q_OBJECT

public:
    static constexpr const char* kIdentifier = "TqComboBoxTableViewNormalCell";
    static constexpr int kHeight = 30;

    explicit TqComboBoxTableViewNormalCell(QWidget* parent = nullptr);

    // Shows the row's "orgName"; without one the text stays.
    void loadData(const std::optional<TqComboBoxTableViewDelegate::Row>& data);
    void normalHover();
    void normalUnHover();
    // Style 1 (the chosen row) shows the tick, any other hides it.
    void setBackgroundStyle(int style) override;

    QLabel* textField() const { return mTextField_; }
    TqKitImageView* tickView() const { return mImageView_; }
    bool isHovered() const { return hovered_; }

protected:
    void setUp() override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TqKitImageView* mImageView_ = nullptr;
    QLabel* mTextField_ = nullptr;
    bool hovered_ = false;
};

// The drop-down list: a frameless window over the nine-part bubble, child
// of the host's window, showing at most maxItemNum rows of 30 (more scroll).
// It closes as soon as it stops being the active window.
class TqComboBoxListWindowController final : public TqWindowController,
                                             public TqTableViewDataSource,
                                             public TqTableViewDelegate {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 30;
    static constexpr int kSideInset = 13;
    static constexpr int kTopInset = 13;
    static constexpr int kBottomInset = 23;

    TqComboBoxListWindowController();
    ~TqComboBoxListWindowController() override;

    // Shows the list under the point `below` (global, Qt coordinates: the
    // relative view's bottom-left corner), `width` wide, above `parent`.
    void showWindow(QPoint below, int width, TqComboBoxTableViewDelegate* delegate,
                    QWidget* parent);
    // The list's frame for those values and n rows shown.
    static QRect frameFor(QPoint below, int width, int rows);

    void selectIndex(std::int64_t row);
    void reload();
    // 1 while the stored value is below 2, else the smaller of it and the
    // delegate's row count.
    std::int64_t maxItemNum() const;
    void setMaxItemNum(std::int64_t count) { maxItemNum_ = count; }

    TqTableView* tableView() const { return tableView_; }
    bool isOpen() const;

    // --- table ---
    int numberOfRows(TqTableView& table) override;
    int heightOfRow(TqTableView& table, int row) override;
    TqTableCellView* viewForRow(TqTableView& table, int row) override;
    void clickRow(TqTableView& table, int row) override;

signals:
    void willClose();

protected:
    void windowWillClose() override;

private:
    TqComboBoxTableViewDelegate* mDelegate_ = nullptr;
    TqBubbleBackgroudImageView* bgImageView_ = nullptr;
    TqTableView* tableView_ = nullptr;
    std::int64_t maxItemNum_ = 0;
};

// The combo box line: the chosen name and an arrow; a click on either drops
// the list below `relativeView` (whose width it takes) while pull-down is
// enabled. While the list is open, up and down arrows aimed at it are
// swallowed and every other key passes.
class TqComboBoxView final : public QWidget {
    Q_OBJECT

public:
    TqComboBoxView(const QRect& frame, QWidget* relativeView, QWidget* parent = nullptr);
    ~TqComboBoxView() override;

    TqComboBoxTableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TqComboBoxTableViewDelegate* delegate) { delegate_ = delegate; }
    QWidget* relativeView() const { return relativeView_; }
    std::int64_t selectedItem() const { return selectedItem_; }
    bool isEnablePullDown() const { return isEnablePullDown_; }

    // Sets whether a click drops the list; hides the arrow either way.
    void enablePullDown(bool enable);
    // Reloads the list; the arrow shows from two rows on.
    void reloadData();
    void selectItemAtIndex(std::int64_t row);
    void refreshSelection(std::int64_t row);
    void hidePopupWindow();
    void dragList();

    TqKitButton* textField() const { return textField_; }
    TqKitButton* imageButton() const { return imageButton_; }
    TqComboBoxListWindowController* dragedWindow() const { return dragedWindow_.get(); }
    bool hasKeyboardMonitor() const { return keyboradMonitor_ != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addKeyBoardListener();
    void removeKeyBoardListener();
    void layoutParts();

    QPointer<QWidget> relativeView_;
    TqKitButton* textField_ = nullptr;
    TqKitButton* imageButton_ = nullptr;
    std::unique_ptr<TqComboBoxListWindowController> dragedWindow_;
    std::unique_ptr<TqArrowKeySwallower> keyboradMonitor_;
    TqComboBoxTableViewDelegate* delegate_ = nullptr;
    std::int64_t selectedItem_ = -1;
    bool isEnablePullDown_ = false;
};
