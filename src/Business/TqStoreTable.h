#pragma once

#include <string>

#include "TqDB/TqPlatMgr.h"
#include "TqDB/TqPlatform.h"
#include "TqProtocol/Util/QrLog.h"

// A table of an organisation's store for the buses, or null (logged) while
// the organisation has no open store.
template <class Table>
Table* tqStoreTable(TqPlatMgr& platMgr, const std::string& domain) {
    auto platform = platMgr.platformWithDomain(domain);
    auto* table = platform ? platform->dbWithClass<Table>() : nullptr;
    if (!table) {
        TQLOG_ERROR("no %s for domain:%s", std::string(Table::getName()).c_str(), domain.c_str());
    }
    return table;
}
