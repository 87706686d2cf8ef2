/*
 * Gives derived reporters an event sink that drops what it receives.
 */
#include "TqLogger/TqLoggerReporting.h"

TqLoggerReporting::~TqLoggerReporting() = default;

void TqLoggerReporting::collectEvent(const TqModelStatDataEvent&) {}
