/*
 * Keeps one maker for the whole process in a function-local static; install() replaces it and
 * createFTSView() calls it, answering null while it is empty.
 */
#include "UI/Contacts/TqFTSResultView.h"

#include <utility>

namespace {

TqFTSResultView::Maker& installedFtsMaker() {
    static TqFTSResultView::Maker maker;
    return maker;
}

}  // namespace

std::unique_ptr<TqFTSResultView> TqFTSResultView::createFTSView() {
    if (const auto& maker = installedFtsMaker()) {
        return maker();
    }
    return nullptr;
}

void TqFTSResultView::install(Maker maker) { installedFtsMaker() = std::move(maker); }
