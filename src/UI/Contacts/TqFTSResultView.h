#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class LocalOrganization;
class TqChatHistoryBlankViewController;

// The global search popup as the search panel uses it: made once per
// panel, given the organisation it searches in, its view laid by the host
// over its own list, told every change of the panel's text and the Return
// key. The popup itself (its results and their data source) installs its
// maker with install(); until then createFTSView() makes the stand-in,
// which shows the empty state for any text. GUI thread only.
class TqFTSResultView {
public:
    using Org = std::shared_ptr<LocalOrganization>;
    using Maker = std::function<std::unique_ptr<TqFTSResultView>()>;

    virtual ~TqFTSResultView() = default;

    virtual const Org& svrOrg() const = 0;
    virtual void setSvrOrg(Org org) = 0;
    // The root view, made on the first call; its owner places it.
    virtual QWidget* view() = 0;
    // Drops the previous results; a non-empty text starts the search in
    // the organisation and shows the result area.
    virtual void searchText(const QString& text) = 0;
    // Opens the highlighted hit (the text is not used).
    virtual void onEnterClick(const QString& text) = 0;

    // A new popup from the installed maker, or the stand-in.
    static std::unique_ptr<TqFTSResultView> createFTSView();
    // The popup's maker from now on (none: the stand-in again).
    static void install(Maker maker);
};

// The popup until the real one installs itself: the kit's empty state with
// "暂无搜索结果" over its whole view while there is text.
class TqFTSStandInView final : public TqFTSResultView {
public:
    TqFTSStandInView();
    ~TqFTSStandInView() override;

    const Org& svrOrg() const override { return org_; }
    void setSvrOrg(Org org) override { org_ = std::move(org); }
    QWidget* view() override;
    void searchText(const QString& text) override;
    void onEnterClick(const QString& text) override;

    // The empty state; null until a first text.
    TqChatHistoryBlankViewController* blank() const { return blank_.get(); }
    bool isBlankShown() const;

private:
    Org org_;
    // The host's pane may take the view and end it first.
    QPointer<QWidget> view_;
    std::unique_ptr<TqChatHistoryBlankViewController> blank_;
};
