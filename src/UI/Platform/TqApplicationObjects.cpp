#include "UI/Platform/TqApplicationObjects.h"

#include <utility>
#include <vector>

namespace {

struct ApplicationObject {
    const void* key;
    std::shared_ptr<void> object;
};

std::vector<ApplicationObject>& applicationObjects() {
    // The list itself is never destroyed; what it holds ends in
    // endApplicationObjects().
    static auto* objects = new std::vector<ApplicationObject>;
    return *objects;
}

}  // namespace

namespace tq::detail {

void* findApplicationObject(const void* key) {
    for (const ApplicationObject& entry : applicationObjects()) {
        if (entry.key == key) {
            return entry.object.get();
        }
    }
    return nullptr;
}

void addApplicationObject(const void* key, std::shared_ptr<void> object) {
    applicationObjects().push_back({key, std::move(object)});
}

}  // namespace tq::detail

namespace tq {

void endApplicationObjects() {
    // One at a time: an ending object may still ask for the others (and
    // finds itself gone).
    auto& objects = applicationObjects();
    while (!objects.empty()) {
        std::shared_ptr<void> last = std::move(objects.back().object);
        objects.pop_back();
        last.reset();
    }
}

}  // namespace tq
