#pragma once

#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class LocalOrganization;
class TqBadgeView;
class TqPlatformOrgServices;
class TqPlatformTabView;
class TqScrollView;
class TqStateButton;
class TqUnreadRelay;

// What the host of the organisation tab bar (the main window) hears. Every
// operation is optional. The organisation is null when its account has
// gone meanwhile.
class TqPlatformTabViewDelegate {
public:
    // A tab was selected by the user's press, or took the place of the
    // selected tab that was removed.
    virtual void platformTabViewDidSelecedAtIndex(TqPlatformTabView& bar, int index,
                                                  const std::shared_ptr<LocalOrganization>& org);
    virtual void platformTabViewWillRemoveTabAtIndex(TqPlatformTabView& bar, int index,
                                                     const std::shared_ptr<LocalOrganization>& org);
    virtual void platformTabViewDidRemoveTabAtIndex(TqPlatformTabView& bar, int index,
                                                    const std::shared_ptr<LocalOrganization>& org);

protected:
    ~TqPlatformTabViewDelegate() = default;
};

// One organisation's tab: its name centred (cut at the end), its unread
// total in a badge just right of the name, a rounded top and a right edge
// that slants out to meet the next tab. Light when selected, a faint grey
// otherwise; no look of its own for hover or press. It reacts on the press
// of the left button, not on the release.
//
// It holds its organisation account weakly: once the account is gone the
// tab draws nothing and places no badge until its host removes it.
class TqPlatformTabItem final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTextInset = 25;

    explicit TqPlatformTabItem(std::shared_ptr<TqPlatformOrgServices> services,
                               QWidget* parent = nullptr);
    ~TqPlatformTabItem() override;

    std::shared_ptr<LocalOrganization> svrOrg() const { return svrOrg_.lock(); }
    // Shows the organisation and registers the badge for its unread total.
    void setSvrOrg(const std::shared_ptr<LocalOrganization>& org);
    // Whether the tab holds exactly this account object (also once the
    // tab's account has gone: then nothing matches).
    bool holds(const std::shared_ptr<LocalOrganization>& org) const;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    TqBadgeView* unreadBadge() const { return unreadBadge_; }
    void onUnreadNumChanged(std::uint64_t count);

    // The tab's outline in a w × h tab, y growing downwards.
    static QPainterPath outline(qreal w, qreal h);

signals:
    void tabPressed(TqPlatformTabItem* tab);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateUnreadFrame();

    std::shared_ptr<TqPlatformOrgServices> services_;
    std::weak_ptr<LocalOrganization> svrOrg_;
    bool selected_ = false;
    TqBadgeView* unreadBadge_ = nullptr;
    std::shared_ptr<TqUnreadRelay> unreadRelay_;
};

// The organisation tab bar across the top of the main window's content: one
// tab per organisation the window has opened, left to right in the order
// they were added. Tabs are 156 wide while they all fit, else 126; when
// even those overflow the strip scrolls (no scroll bars) and two arrows
// over its ends scroll it by one tab. The host adds, selects and removes
// tabs; the bar reports presses and removals to its delegate. It knows
// nothing of switching organisations.
class TqPlatformTabView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kScrollInset = 12;
    static constexpr int kRoomyTabWidth = 156;
    static constexpr int kCrowdedTabWidth = 126;
    static constexpr int kArrowWidth = 20;
    static constexpr int kArrowHeight = 28;

    // The width rule for `count` tabs in a strip `visibleWidth` wide: the
    // tab width, whether they overflow, and the width of the page they lie
    // on (one slot more, less the part of the last slot already in view,
    // when they overflow).
    struct Widths {
        int tabWidth = kRoomyTabWidth;
        bool overflow = false;
        int pageWidth = 0;
    };
    static Widths widthRule(int visibleWidth, int count);

    explicit TqPlatformTabView(std::shared_ptr<TqPlatformOrgServices> services,
                               QWidget* parent = nullptr);
    ~TqPlatformTabView() override;

    TqPlatformTabViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TqPlatformTabViewDelegate* delegate) { delegate_ = delegate; }

    // --- what the host calls ---
    // Appends a tab, unless one holds this very account object already. It
    // is not selected.
    void addTabWithOrg(const std::shared_ptr<LocalOrganization>& org);
    // Selects the account's tab without a report; nothing without one.
    void selectTabWithOrg(const std::shared_ptr<LocalOrganization>& org);
    // Removes the account's tab; nothing without one.
    void removeTabWithOrg(const std::shared_ptr<LocalOrganization>& org);

    std::size_t numberOfTabs() const { return tabsArray_.size(); }
    int selectedTabIndex() const { return selectedTabIndex_; }
    const std::vector<TqPlatformTabItem*>& tabsArray() const { return tabsArray_; }
    int tabWidth() const { return tabWidth_; }

    // --- inside the bar, open for tests and the host ---
    int indexOfTabWithOrg(const std::shared_ptr<LocalOrganization>& org) const;
    // Out of range: nothing, no report. `animated` has no effect.
    void setSelectedTabIndex(int index, bool animated, bool notify);
    void removeTabAtIndex(int index, bool animated);
    void checkTabWidthWithCount(int count);
    void setTabWidth(int width);
    void handleTabItemClicked(TqPlatformTabItem* tab);
    void onBtnPathLeftClicked();
    void onBtnPathRightClicked();

    TqScrollView* scrollView() const { return scrollView_; }
    QWidget* pageView() const { return pageView_; }
    // Null until the tabs first overflow.
    TqStateButton* btnPathLeft() const { return btnPathLeft_; }
    TqStateButton* btnPathRight() const { return btnPathRight_; }
    // The x of the page's visible part.
    int scrollPosition() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void createTabArrowButton();
    void caculateFrame();
    void placeParts();
    void scrollPageTo(int x);
    int visibleWidth() const;

    std::shared_ptr<TqPlatformOrgServices> services_;
    TqPlatformTabViewDelegate* delegate_ = nullptr;
    std::vector<TqPlatformTabItem*> tabsArray_;
    TqScrollView* scrollView_ = nullptr;
    QWidget* pageView_ = nullptr;
    // Children of the bar, made once and kept for its life.
    TqStateButton* btnPathLeft_ = nullptr;
    TqStateButton* btnPathRight_ = nullptr;
    int tabWidth_ = kRoomyTabWidth;
    int selectedTabIndex_ = -1;
};
