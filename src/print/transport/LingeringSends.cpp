/*
 * Keeps unfinished deliveries by queue name in one map for the whole process, with Add and Take
 * each holding its lock throughout.
 */
#include "print/transport/LingeringSends.h"

#include <map>
#include <mutex>

namespace daduz {

namespace {

struct Lingering {
    std::mutex lock;
    std::map<std::string, SendTask> sends;
};

Lingering& Map() {
    static Lingering map;
    return map;
}

}  // namespace

void LingeringSends::Add(const std::string& queue, const SendTask& send) {
    Lingering& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    const auto it = map.sends.find(queue);
    if (it != map.sends.end() && !it->second.Done()) {
        // Plain replacement would lose sight of the earlier delivery, which is still running.
        it->second = SendTask::Both(it->second, send);
    } else {
        map.sends.insert_or_assign(queue, send);
    }
}

std::optional<SendTask> LingeringSends::Take(const std::string& queue) {
    Lingering& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    const auto it = map.sends.find(queue);
    if (it == map.sends.end()) {
        return std::nullopt;
    }
    SendTask send = it->second;
    // Erased before the check, so a finished delivery does not stay in the map.
    map.sends.erase(it);
    if (send.Done()) {
        return std::nullopt;
    }
    return send;
}

}  // namespace daduz
