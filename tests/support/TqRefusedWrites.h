#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TqDB/Base/TqDBConnection.h"
#include "TqDB/Base/TqDBQueue.h"

// While it lives, the engine refuses the writes named (e.g. "INSERT",
// "UPDATE", "DELETE") on a table of the store, as a full disk or a broken
// file would: the statement fails and its transaction rolls back.
class TqRefusedWrites {
public:
    TqRefusedWrites(std::shared_ptr<TqDBQueue> queue, const std::string& table,
                    std::initializer_list<const char*> events)
        : queue_(std::move(queue)) {
        queue_->updateDatabase([&](TqDBConnection& db) {
            for (const char* event : events) {
                names_.push_back("refuse_" + table + "_" + event);
                ASSERT_TRUE(db.executeUpdate("CREATE TRIGGER " + names_.back() + " BEFORE " +
                                             event + " ON " + table +
                                             " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            }
        });
    }
    ~TqRefusedWrites() {
        queue_->updateDatabase([&](TqDBConnection& db) {
            for (const auto& name : names_) {
                db.executeUpdate("DROP TRIGGER IF EXISTS " + name);
            }
        });
    }
    TqRefusedWrites(const TqRefusedWrites&) = delete;
    TqRefusedWrites& operator=(const TqRefusedWrites&) = delete;

private:
    std::shared_ptr<TqDBQueue> queue_;
    std::vector<std::string> names_;
};
