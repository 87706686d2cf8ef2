#pragma once

#include <functional>
#include <memory>

#include "UI/NSUIControl/TqViewController.h"

// The "全部收藏" page of the favourites tab: the list of all favourites
// installs its maker with install(); until then createSubAllfavView()
// makes the stand-in, a page saying that the list comes in a later
// version. The tab gives the page its organisation before asking for its
// view. GUI thread only.
class TqSubAllfavViewFactory {
public:
    using Maker = std::function<std::unique_ptr<TqViewController>()>;

    // A new page from the installed maker, or the stand-in.
    static std::unique_ptr<TqViewController> createSubAllfavView();
    // The page's maker from now on (none: the stand-in again).
    static void install(Maker maker);
};
