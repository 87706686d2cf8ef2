#pragma once

#include <functional>
#include <memory>

#include "UI/NSUIControl/TqViewController.h"

// The "全部收藏" page of the favourites tab: the list of all favourites
// over the business manager, or what an installed maker makes (the tab's
// tests put a page of their own there). The tab gives the page its
// organisation before asking for its view. GUI thread only.
class TqSubAllfavViewFactory {
public:
    using Maker = std::function<std::unique_ptr<TqViewController>()>;

    // A new page from the installed maker, or the list of all favourites.
    static std::unique_ptr<TqViewController> createSubAllfavView();
    // The page's maker from now on (none: the list of all favourites).
    static void install(Maker maker);
};
