/*
 * Makes the page by asking the installed maker first, and falls back to the built-in list when
 * none is installed or the maker returns null; a later `install` replaces the earlier maker.
 */
#include "UI/ChatHistory/TqSubAllfavViewFactory.h"

#include <utility>

#include "UI/ChatHistory/TqSubAllfavViewController.h"

namespace {

TqSubAllfavViewFactory::Maker& installedAllfavMaker() {
    static TqSubAllfavViewFactory::Maker maker;
    return maker;
}

}  // namespace

std::unique_ptr<TqViewController> TqSubAllfavViewFactory::createSubAllfavView() {
    if (const auto& maker = installedAllfavMaker()) {
        if (auto made = maker()) {
            return made;
        }
    }
    return std::make_unique<TqSubAllfavViewController>();
}

void TqSubAllfavViewFactory::install(Maker maker) { installedAllfavMaker() = std::move(maker); }
