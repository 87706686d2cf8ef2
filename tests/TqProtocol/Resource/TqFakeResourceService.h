/*
 * Answers resource calls from a map in memory, so that transfer code can run without a server. A
 * call works out its answer against the store at once and passes it to one common delivery step,
 * which applies the test's twist, notes the call and then queues, holds or directly runs the
 * callback. One mutex guards the store, the call list, the held answers and the twist; it is not
 * recursive, so callbacks and the twist function run outside it. Uploaded parts share the map with
 * whole resources, under ids such as R@0.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Resource/TqReqResource.h"
#include "TqProtocol/Util/EncryptUtils.h"
#include "TqProtocol/Util/TqQueue.h"
#include "support/TqNoRouteResourceService.h"

// The resource packets as the workers see them, answered by a small
// resource store of its own (on the protocol-response queue, as the real
// service answers): descriptions by id or digest (800 when missing), parts
// with 804 once nothing is left, posts of whole files and parts, part
// lists, joins of parts 0, 1, 2 … in order, copies (801 for an id taken)
// and plain keys. Every call is noted ("8104 R 0+1048576"); a test may
// twist an answer or hold it back.
class TqFakeResourceService final : public TqNoRouteResourceService {
public:
    // What a test changes of one answer.
    struct Twist {
        // Replaces the state after the answer was worked out, so a copy or join reported as failed
        // has still changed the store. A post is the exception: with a code set, even 0, it stores
        // nothing.
        std::optional<std::int32_t> code;  // answer this state code instead
        // Looked at by getPartResource only; the state code stays as it was, so a part can report
        // success and carry no bytes.
        bool emptyPart = false;            // a part answer without its bytes
        // Wins over inside when both are set.
        bool hold = false;                 // keep the answer until releaseHeld()
        // The callback then runs on the caller's thread before the call returns, so the caller
        // must not hold a lock that the callback takes.
        bool inside = false;               // answer inside the call, as a closed connection does
    };

    // Stores a resource: its description (id, names, plain size and digest,
    // cipher) and the bytes as stored (the cipher text of an enciphered
    // one, whose stored size and digest are filled in here).
    void put(TqModelResourceInfo info, const tq::Bytes& stored, std::string key = {}) {
        std::lock_guard lock(mutex_);
        // For an enciphered resource the plain size and digest must come from the caller, as they
        // cannot be read off the cipher text. With 5 plain bytes stored as 16, fileSize becomes 16
        // and size stays as given.
        if (info.isEncrypted) {
            info.fileSize = stored.size();
            info.fileMd5 = md5Hex(stored);
        } else {
            info.size = stored.size();
            info.md5 = md5Hex(stored);
        }
        // Copied out first because info is moved in the next statement. An entry already stored
        // under this id is replaced.
        const std::string id = info.resourceId.value_or("");
        store_[id] = {std::move(info), stored, std::move(key)};
    }
    // Changes the description of a stored resource.
    void edit(const std::string& id, const std::function<void(TqModelResourceInfo&)>& change) {
        // The change runs with the lock held, so it must not call back into this object. An
        // unknown id throws from at(). The bytes and the map key stay as they are, so a test can
        // make a description disagree with its content, but cannot rename a resource this way.
        std::lock_guard lock(mutex_);
        change(store_.at(id).info);
    }
    // Returns a copy, and nullopt for an unknown id, which keeps it apart from a resource stored
    // with no bytes.
    std::optional<tq::Bytes> stored(const std::string& id) const {
        std::lock_guard lock(mutex_);
        const auto found = store_.find(id);
        return found == store_.end() ? std::nullopt : std::optional(found->second.bytes);
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls that begin with `prefix` ("8104").
    std::vector<std::string> callsOf(const std::string& prefix) const {
        // Compares plain text, so the prefix "8104 R" also finds calls for R2; end it with a space
        // to mean one id.
        std::vector<std::string> out;
        for (const auto& call : calls()) {
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }
    // For parts and posts the twist is asked twice per call, once while the answer is made and
    // once on delivery. It should therefore depend on the call text and not count its own runs.
    // Answers already held are not affected by a new twist.
    void setTwist(std::function<Twist(const std::string& call)> twist) {
        std::lock_guard lock(mutex_);
        twist_ = std::move(twist);
    }
    // Delivers the answers held back, in order.
    void releaseHeld() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(mutex_);
            // Empties the list under the lock and posts the answers outside it. An answer held
            // back after this point waits for the next release.
            held.swap(held_);
        }
        for (auto& answer : held) {
            TqQueue::dispatchOnPtclRespQueue(std::move(answer));
        }
    }
    std::size_t heldCount() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

    static std::string md5Hex(const tq::Bytes& bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        for (auto b : EncryptUtils::getDataMD5Data(bytes)) {
            // High half first, in small letters: the byte 0x5d becomes "5d". Digests are compared
            // as exact text, so the letter case matters.
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        }
        return out;
    }

    // --- Packets ---
    void queryResourceInfo(const std::optional<std::string>& resourceId,
                           const std::optional<std::string>& md5, const std::string&,
                           TqRespCallback<TqRespQueryResourceInfo> cb) override {
        auto answer = std::make_shared<TqRespQueryResourceInfo>();
        std::string call = "8103 ";
        {
            std::lock_guard lock(mutex_);
            // Points into store_, so it is valid only under this lock; the description is copied
            // into the answer before the block ends.
            const Stored* found = nullptr;
            if (resourceId) {
                call += *resourceId;
                const auto it = store_.find(*resourceId);
                // A digest given along with the id must match too; otherwise the resource counts
                // as missing.
                found = it != store_.end() && (!md5 || it->second.info.md5 == md5) ? &it->second
                                                                                   : nullptr;
            } else {
                call += "md5:" + md5.value_or("");
                for (const auto& [id, entry] : store_) {
                    // Parts are left out, so a part with the same digest is never offered as the
                    // whole resource. If several resources match, the last one in id order wins.
                    if (id.find('@') == std::string::npos && entry.info.md5 == md5) {
                        found = &entry;
                    }
                }
            }
            setState(*answer, found ? 0 : kNoSuchResource);
            if (found) {
                answer->resourceInfo = found->info;
            }
        }
        deliver(call, answer, std::move(cb));
    }

    void getPartResource(const std::string& resourceId, std::uint64_t position,
                         std::uint64_t length, const std::string&,
                         TqRespCallback<TqRespGetPartResource> cb) override {
        auto answer = std::make_shared<TqRespGetPartResource>();
        auto package = std::make_shared<TqResponsePackage>();
        {
            std::lock_guard lock(mutex_);
            const auto it = store_.find(resourceId);
            if (it == store_.end()) {
                setState(*answer, kNoSuchResource);
            } else if (position >= it->second.bytes.size()) {
                // With 5 bytes stored, position 5 answers 804 and position 6 answers 805. An empty
                // resource answers 804 at position 0.
                setState(*answer, position == it->second.bytes.size() ? 804 : 805);
            } else {
                const auto& bytes = it->second.bytes;
                // Cuts the last part short: of 5 bytes, a request for 4+4 gets the single byte
                // that is left.
                const auto end = std::min<std::uint64_t>(bytes.size(), position + length);
                package->setAttachData(tq::Bytes(bytes.begin() + static_cast<long>(position),
                                                 bytes.begin() + static_cast<long>(end)));
                setState(*answer, 0);
            }
        }
        const std::string call =
            "8104 " + resourceId + " " + std::to_string(position) + "+" + std::to_string(length);
        if (twistOf(call).emptyPart) {
            package->setAttachData({});
        }
        // Failed answers get a package as well, only without attached bytes.
        answer->setPackage(package);
        deliver(call, answer, std::move(cb));
    }

    void saveAsResourceFromResourceId(const std::string& from, const std::string& to,
                                      const std::optional<std::string>& toFileName,
                                      const std::optional<std::string>& toAppId, const std::string&,
                                      TqRespCallback<TqRespSaveAsResource> cb) override {
        auto answer = std::make_shared<TqRespSaveAsResource>();
        {
            std::lock_guard lock(mutex_);
            const auto source = store_.find(from);
            // The target id is tested first, so a taken id gives 801 even when the source is
            // missing too.
            if (store_.count(to)) {
                setState(*answer, 801);
            } else if (source == store_.end()) {
                setState(*answer, kNoSuchResource);
            } else {
                // Takes over the bytes, the cipher fields and the key, so an enciphered copy can
                // still be opened. The file name and provider are replaced as passed, which clears
                // them when they are nullopt.
                Stored copy = source->second;
                copy.info.resourceId = to;
                copy.info.fileName = toFileName;
                copy.info.provider = toAppId;
                store_[to] = copy;
                answer->resourceInfo = copy.info;
                setState(*answer, 0);
            }
        }
        deliver("8107 " + from + ">" + to, answer, std::move(cb));
    }

    void postResourceData(tq::Bytes data, const TqModelResourceInfo& resInfo, const std::string&,
                          TqRespCallback<TqRespPostResource> cb) override {
        const std::string id = resInfo.resourceId.value_or("");
        auto answer = std::make_shared<TqRespPostResource>();
        // Must be built before data is moved into the store, as it notes the size.
        const std::string call = "8101 " + id + " " + std::to_string(data.size());
        if (!twistOf(call).code) {
            TqModelResourceInfo info = resInfo;
            // Size and digest come from the bytes received and override whatever resInfo claims.
            info.size = data.size();
            info.md5 = md5Hex(data);
            answer->resourceInfo = info;
            std::lock_guard lock(mutex_);
            store_[id] = {info, std::move(data), {}};
        }
        setState(*answer, 0);
        deliver(call, answer, std::move(cb));
    }

    void queryPartsResourceInfo(const std::string& resourceId, const std::string&,
                                TqRespCallback<TqRespQueryPartsResourceInfo> cb) override {
        auto answer = std::make_shared<TqRespQueryPartsResourceInfo>();
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, entry] : store_) {
                // The @ belongs to the prefix, so parts of R12 are not listed for R1. The list
                // follows the text order of the map, with R@10 before R@2, and is empty with state
                // 0 when there are no parts.
                if (id.rfind(resourceId + "@", 0) == 0) {
                    answer->resourceInfoList.push_back(entry.info);
                }
            }
        }
        setState(*answer, 0);
        deliver("8106 " + resourceId, answer, std::move(cb));
    }

    void completePartResource(const TqModelResourceInfo& resInfo,
                              std::vector<std::string> partResIds, const std::string&,
                              TqRespCallback<TqRespCompletePartResource> cb) override {
        // The check below expects part n at index n, so the order must be by number: R@2 before
        // R@10. The noted call shows the sorted ids, as in "8105 R R@0,R@1".
        TqReqResource::sortPartResourceIds(partResIds);
        const std::string id = resInfo.resourceId.value_or("");
        std::string call = "8105 " + id + " ";
        for (std::size_t n = 0; n < partResIds.size(); ++n) {
            call += (n ? "," : "") + partResIds[n];
        }
        auto answer = std::make_shared<TqRespCompletePartResource>();
        {
            std::lock_guard lock(mutex_);
            tq::Bytes whole;
            bool complete = true;
            for (std::size_t n = 0; n < partResIds.size(); ++n) {
                const auto part = store_.find(partResIds[n]);
                // Catches gaps and foreign parts: for R@0 and R@2 the loop stops at n = 1, where
                // R@1 is expected.
                if (partResIds[n] != id + "@" + std::to_string(n) || part == store_.end()) {
                    complete = false;
                    break;
                }
                whole.insert(whole.end(), part->second.bytes.begin(), part->second.bytes.end());
            }
            // 803 means the parts do not form a full row, 802 that the joined bytes have another
            // digest than resInfo gives. Without a digest in resInfo the join is accepted
            // unchecked.
            if (!complete || (resInfo.md5 && *resInfo.md5 != md5Hex(whole))) {
                setState(*answer, complete ? 802 : 803);
            } else {
                TqModelResourceInfo info = resInfo;
                info.size = whole.size();
                info.md5 = md5Hex(whole);
                // Size and digest are taken above, before whole is moved away. The parts stay in
                // the store after the join.
                store_[id] = {info, std::move(whole), {}};
                answer->resourceInfo = info;
                setState(*answer, 0);
            }
        }
        deliver(call, answer, std::move(cb));
    }

    void queryResouceKey(const std::string& resourceId, const std::string&,
                         TqRespCallback<TqRespQueryResourceKey> cb) override {
        auto answer = std::make_shared<TqRespQueryResourceKey>();
        {
            std::lock_guard lock(mutex_);
            const auto it = store_.find(resourceId);
            setState(*answer, it == store_.end() ? kNoSuchResource : 0);
            if (it != store_.end()) {
                // An entry without a key still answers 0, with an empty key. Posted and joined
                // resources have none; only put and copies bring one.
                answer->cipherKey = it->second.key;
            }
        }
        deliver("8108 " + resourceId, answer, std::move(cb));
    }

    static constexpr std::int32_t kNoSuchResource = 800;

private:
    struct Stored {
        TqModelResourceInfo info;
        tq::Bytes bytes;
        std::string key;
    };

    static void setState(TqRespDataBase& answer, std::int32_t code) {
        answer.setStateCode(code, code == 0 ? std::nullopt : std::optional<std::string>("refused"));
    }

    Twist twistOf(const std::string& call) const {
        std::function<Twist(const std::string&)> twist;
        {
            std::lock_guard lock(mutex_);
            // Copied under the lock and called outside it, so a twist may itself use calls() or
            // heldCount().
            twist = twist_;
        }
        return twist ? twist(call) : Twist{};
    }

    template <class Response>
    void deliver(const std::string& call, std::shared_ptr<Response> answer,
                 TqRespCallback<Response> cb) {
        const Twist twist = twistOf(call);
        if (twist.code) {
            setState(*answer, *twist.code);
        }
        std::function<void()> send = [answer, cb = std::move(cb)] {
            if (cb) {
                cb(answer);
            }
        };
        {
            std::lock_guard lock(mutex_);
            // Noted before the answer can go out, so a test woken by the callback already finds
            // the call in the list.
            calls_.push_back(call);
            if (twist.hold) {
                held_.push_back(std::move(send));
                return;
            }
        }
        // Runs after the lock is released, because the callback may start the next call at once,
        // and that call locks the same mutex.
        if (twist.inside) {
            send();
            return;
        }
        TqQueue::dispatchOnPtclRespQueue(std::move(send));
    }

    mutable std::mutex mutex_;
    std::map<std::string, Stored> store_;
    std::vector<std::string> calls_;
    std::vector<std::function<void()>> held_;
    std::function<Twist(const std::string&)> twist_;
};
