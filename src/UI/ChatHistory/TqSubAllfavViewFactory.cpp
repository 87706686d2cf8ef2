#include "UI/ChatHistory/TqSubAllfavViewFactory.h"

#include <utility>

#include "Controls/TqKit.h"
#include "UI/Main/TqModulePlaceholders.h"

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
    return std::make_unique<TqModulePlaceholderViewController>(tq::uiText("全部收藏"));
}

void TqSubAllfavViewFactory::install(Maker maker) { installedAllfavMaker() = std::move(maker); }
