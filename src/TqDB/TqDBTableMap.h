#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TqDBBase;
class TqDBQueue;

// One table class of an organisation's database: its name (the key of the
// platform's map, its getName()) and how to make it on a queue.
struct TqDBTableClass {
    std::string_view name;
    std::function<std::unique_ptr<TqDBBase>(std::shared_ptr<TqDBQueue>)> make;

    template <class Table>
    static TqDBTableClass of() {
        return {Table::getName(),
                [](std::shared_ptr<TqDBQueue> queue) -> std::unique_ptr<TqDBBase> {
                    return std::make_unique<Table>(std::move(queue));
                }};
    }
};

// The table classes of the database, in the order in which the platform
// creates them and runs their creation and upgrades. The database holds the
// tables of these classes and no others.
const std::vector<TqDBTableClass>& tqDBTableMap();
