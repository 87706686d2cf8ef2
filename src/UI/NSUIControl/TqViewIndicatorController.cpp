/*
 * Passes start and stop requests to one indicator slot; destruction stops it too, so an indicator
 * placed in another view does not outlive its controller.
 */
#include "UI/NSUIControl/TqViewIndicatorController.h"

TqViewIndicatorController::TqViewIndicatorController(QObject* parent) : TqViewController(parent) {}

TqViewIndicatorController::~TqViewIndicatorController() { stopLoadingIndicator(); }

void TqViewIndicatorController::startLoadingIndicator(QWidget* view) {
    indicator_.start(view, TqPin{TqPin::Vertical::centre, 0});
}

void TqViewIndicatorController::stopLoadingIndicator() { indicator_.stop(); }

#include "moc_TqViewIndicatorController.cpp"
