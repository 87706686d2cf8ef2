#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class LocalOrganization;

// The global search popup as the search panel uses it: made once per
// panel, given the organisation it searches in, its view laid by the host
// over its own list, told every change of the panel's text and the Return
// key. The application installs the popup's maker with install(); until
// then createFTSView() makes none, and a panel shows no results. GUI
// thread only.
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

    // A new popup from the installed maker; none while none is installed.
    static std::unique_ptr<TqFTSResultView> createFTSView();
    // The popup's maker from now on (none: no popup).
    static void install(Maker maker);
};
