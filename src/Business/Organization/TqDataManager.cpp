#include "Business/Organization/TqDataManager.h"

TqDataManager& TqDataManager::instance() {
    // Thread-safe creation; never destroyed, as windows may ask until exit.
    static auto* manager = new TqDataManager();
    return *manager;
}
