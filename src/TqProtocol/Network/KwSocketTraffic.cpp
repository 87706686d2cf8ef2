// The traffic side of KwSocket: sending, reading and framing, sequence
// numbers, and the heartbeat.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/error.hpp>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Base/TqLogTime.h"
#include "TqProtocol/Base/TqPtclHeartBeat.h"
#include "TqProtocol/Base/TqRequestPackage.h"
#include "TqProtocol/Base/TqResponsePackage.h"
#include "TqProtocol/Base/TqSendPackageTask.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Network/KwSocket.h"
#include "TqProtocol/Network/KwSocketAttempt.h"
#include "TqProtocol/Network/TqSocketDelegate.h"
#include "TqProtocol/Util/QrLog.h"
#include "TqProtocol/Util/TqQueue.h"

namespace asio = boost::asio;

namespace {

// Answers that are no news: their request's body is not logged with them.
constexpr std::int32_t kStateNothingNew = 803;

tq::TqLogTimeText nowForLog() {
    return tq::formatLogTime(static_cast<std::uint64_t>(TqClock::shared().wallMillis()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Sending.

void KwSocket::sendPackage(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block) {
    if (!package) {
        return;
    }
    const bool ready = state_ == kStateConnected && (!isBindSocket() || bindConnectBuilded_) &&
                       (!isSecureSocket() || secureConnectBuilded_);
    if (!ready) {
        TQLOG_ERROR("kwsocket sendPackage:%d, type:%u, domain:%s", package->getHeaderSeq(),
                    package->getPtclModelType(), domain_.c_str());
        // Nothing will ever write it here: the caller learns so at once.
        block.answer(TqResponsePackage::makeState(tq::kStateTimeout, tq::kStateTimeoutText));
        return;
    }
    package->setEncrypType(static_cast<std::uint8_t>(encryptType_));
    sendTask(std::move(package), std::move(block));
}

void KwSocket::sendTask(std::shared_ptr<TqRequestPackage> package, TqResponseBlock block) {
    // A package without a free sequence number gets no task; its block,
    // dropped unanswered, answers -12.
    if (auto task =
            sendingTasks_.registerTask(std::move(package), std::move(block), weak_from_this())) {
        task->startSendTimer();
    }
}

std::uint16_t KwSocket::getSeq() { return sendingTasks_.getSeq(); }

std::shared_ptr<TqSendPackageTask> KwSocket::removeMessage(std::uint16_t seq,
                                                           const TqSendPackageTask* expected) {
    return sendingTasks_.removeMessage(seq, expected);
}

void KwSocket::notifyAllFailure() { sendingTasks_.notifyAllFailure(); }

void KwSocket::writeData(const std::shared_ptr<TqRequestPackage>& package) {
    checkSocketBlock();
    if (tools_.packetKey) {
        package->pack(*tools_.packetKey);
    } else {
        package->pack();
    }
    const auto& bytes = package->packageData();
    if (bytes.empty()) {
        return;  // nothing could be encoded; the send task's time-out answers
    }
    if (!innersocket_ || closed_) {
        TQLOG_ERROR("kwsocket write without connection seq:%d, type:%u, domain:%s",
                    package->getHeaderSeq(), package->getPtclModelType(), domain_.c_str());
        return;
    }
    outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
    writeNext();
}

void KwSocket::writeNext() {
    if (writeBusy_ || closed_ || !innersocket_) {
        return;
    }
    if (written_ >= writing_.size()) {
        written_ = 0;
        writing_.clear();
        if (outbox_.empty()) {
            return;
        }
        // What waits goes out in one write.
        writing_.swap(outbox_);
        // A burst's room is not kept for ever.
        constexpr std::size_t kKept = 256u << 10;
        if (outbox_.capacity() > kKept) {
            tq::Bytes().swap(outbox_);
        }
    }
    writeBusy_ = true;
    auto attempt = innersocket_;
    std::weak_ptr<KwSocket> weak = weak_from_this();
    attempt->asyncWriteSome(
        asio::buffer(writing_.data() + written_, writing_.size() - written_),
        maintainerQueue_->wrap(
            [weak, attempt](const boost::system::error_code& error, std::size_t written) {
                auto self = weak.lock();
                if (!self || attempt->closed) {
                    return;
                }
                self->writeBusy_ = false;
                if (error) {
                    self->onInnerDisconnected("write: " + error.message());
                    return;
                }
                self->written_ += written;
                if (self->written_ < self->writing_.size()) {
                    // A long write that makes progress keeps the connection alive.
                    self->checkTimeOut();
                }
                self->writeNext();
            }));
}

// ---------------------------------------------------------------------------
// Reading.

void KwSocket::readNext() {
    auto attempt = innersocket_;
    if (!attempt || closed_) {
        return;
    }
    std::weak_ptr<KwSocket> weak = weak_from_this();
    attempt->asyncReadSome(
        asio::buffer(attempt->readBuffer),
        maintainerQueue_->wrap([weak, attempt](const boost::system::error_code& error,
                                               std::size_t size) {
            auto self = weak.lock();
            if (!self || attempt->closed) {
                return;
            }
            if (error) {
                self->onInnerDisconnected(error == asio::error::eof ? "closed by the server"
                                                                    : "read: " + error.message());
                return;
            }
            self->checkTimeOut();
            boost::system::error_code failure;
            size += attempt->readBuffered(size, failure);
            self->onRead(attempt->readBuffer.data(), size);
            if (failure) {
                self->onInnerDisconnected("read: " + failure.message());
                return;
            }
            self->readNext();
        }));
}

std::size_t KwSocket::Attempt::readBuffered(std::size_t used, boost::system::error_code& error) {
    if (!stream) {
        return 0;  // a plain read already takes all the socket holds
    }
    SSL* ssl = stream->native_handle();
    std::size_t added = 0;
    // The stream touches its engine only on this queue's one thread, and no
    // read of its own is under way while its completion runs here. What TLS
    // answers to a record read here (a key update's answer) waits in the
    // engine for the stream's next write, which carries it ahead of our next
    // record as TLS 1.3 asks; the alert of a record that fails is not sent,
    // the connection closing at once.
    while (used + added < readBuffer.size() &&
           (SSL_pending(ssl) > 0 || BIO_ctrl_pending(SSL_get_rbio(ssl)) > 0)) {
        ERR_clear_error();
        const int n = SSL_read(ssl, readBuffer.data() + used + added,
                               static_cast<int>(readBuffer.size() - used - added));
        if (n > 0) {
            added += static_cast<std::size_t>(n);
            continue;
        }
        // The stream's words for the failures it would have met itself; a
        // partial record, the peer's close and the rest are left to its
        // next read.
        const int why = SSL_get_error(ssl, n);
        const auto code = static_cast<int>(ERR_get_error());
        if (why == SSL_ERROR_SSL || (why == SSL_ERROR_SYSCALL && code != 0)) {
            error = boost::system::error_code(code, asio::error::get_ssl_category());
        } else if (why == SSL_ERROR_SYSCALL) {
            error = asio::ssl::error::unspecified_system_error;
        }
        ERR_clear_error();
        break;
    }
    return added;
}

void KwSocket::failFromReader(const std::string& why) {
    reader_->failed = true;
    TQLOG_ERROR("didReadData exception:%s, domain:%s, s:%s, st:%d", why.c_str(), domain_.c_str(),
                tag().c_str(), type_);
    std::weak_ptr<KwSocket> weak = weak_from_this();
    maintainerQueue_->post([weak] {
        if (auto self = weak.lock()) {
            self->closeSocketWithError(tq::kStateNetworkError, std::nullopt);
        }
    });
}

void KwSocket::onRead(const std::uint8_t* data, std::size_t size) {
    // Small frames, the answers of nearly every request, cost less to
    // decode than a hand-off to another queue; a large one would hold up
    // this queue's writes and timers, and goes to the read queue. While
    // reads wait there, later ones follow them, so that frames keep their
    // order.
    if (readQueuePending_.load(std::memory_order_acquire) == 0 &&
        reader_->splitter.largestFrameWith(data, size) <= kInlineDecodeLimit) {
        onReceiveData(data, size);
        return;
    }
    readQueuePending_.fetch_add(1, std::memory_order_relaxed);
    std::weak_ptr<KwSocket> weak = weak_from_this();
    readQueue().post([weak, bytes = tq::Bytes(data, data + size)] {
        if (auto socket = weak.lock()) {
            socket->onReceiveData(bytes.data(), bytes.size());
            socket->readQueuePending_.fetch_sub(1, std::memory_order_release);
        }
    });
}

void KwSocket::onReceiveData(const std::uint8_t* data, std::size_t size) {
    if (reader_->failed) {
        return;
    }
    // One read often carries many frames: their answers reach the response
    // and connection queues as one task each, not one wake-up per frame.
    TqExecutor::PostBatch batch;
    try {
        const auto status = reader_->splitter.append(
            data, size, [this](tq::Bytes frame) { onFrame(std::move(frame)); });
        if (status != TqFrameSplitter::Status::Ok && !reader_->failed) {
            failFromReader("frame over the size limit");
        }
    } catch (const std::exception& e) {
        failFromReader(e.what());
    }
}

void KwSocket::onFrame(tq::Bytes frame) {
    if (reader_->failed) {
        return;
    }
    auto package = std::make_shared<TqResponsePackage>();
    const std::size_t size = frame.size();
    if (!package->parsePackageHeader(std::move(frame))) {
        TQLOG_ERROR("frame without tag dropped, size:%zu, domain:%s, s:%s, st:%d", size,
                    domain_.c_str(), tag().c_str(), type_);
        return;
    }
    if (package->isMalformed()) {
        failFromReader("malformed frame of " + std::to_string(size) + " bytes");
        return;
    }
    onMessage(package);
}

std::optional<std::string> KwSocket::parseBody(TqResponsePackage& package) const {
    if (tools_.packetKey) {
        return package.parsePackageBody(*tools_.packetKey);
    }
    // Without a key an encrypted body does not read.
    return package.parsePackageBodyWithKey({});
}

void KwSocket::onMessage(const std::shared_ptr<TqResponsePackage>& package) {
    const auto action = package->getHeaderAction();
    const auto seq = package->getHeaderSeq();
    const auto command = package->getPtclModelType();
    if (action == TqPackageHeader::kActionResponse) {
        auto task = removeMessage(seq, nullptr);
        if (!task) {
            TQLOG_ERROR("Task empty seq:%d, type:%u, domain:%s, s:%s, st:%d", seq, command,
                        domain_.c_str(), tag().c_str(), type_);
            return;
        }
        const auto text = parseBody(*package);
        if (package->isMalformed()) {
            task->onResponse(package);
            failFromReader("malformed body of frame seq " + std::to_string(seq));
            return;
        }
        const auto& request = task->requset();
        const std::int32_t code = package->stateCode();
        TQLOG_INFO("parse type:%u, seq:%d, orgId:%lld, time:%s, domain:%s, code:%d, desc:%s\n",
                   command, seq, static_cast<long long>(request ? request->orgId : 0),
                   nowForLog().c_str(), domain_.c_str(), code,
                   package->stateDesc().value_or("").c_str());
        if (code != tq::kStateSuccess && code != kStateNothingNew && request && request->body()) {
            // Through the body log, which hides the secrets a request carries.
            TQLOG_BODY("sendbody: " + request->body()->dump());
        }
        if (text) {
            TQLOG_BODY(*text);
        }
        task->onResponse(package);
        return;
    }
    if (action == TqPackageHeader::kActionRequest) {
        const auto text = parseBody(*package);
        const auto owner = delegate();
        TQLOG_INFO("parse type:%u, seq:%d, orgId:%lld, time:%s, domain:%s, code:%d, desc:%s\n",
                   command, seq, static_cast<long long>(owner ? owner->getOrgId() : 0),
                   nowForLog().c_str(), domain_.c_str(), package->stateCode(),
                   package->stateDesc().value_or("").c_str());
        if (text) {
            TQLOG_BODY(*text);
        }
        std::weak_ptr<KwSocket> weak = weak_from_this();
        TqQueue::dispatchOnPtclRespQueue([weak, package] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            package->setEncrypType(static_cast<std::uint8_t>(self->encryptType_));
            if (auto receiver = self->delegate()) {
                receiver->onNotifyData(package, self);
            }
        });
        return;
    }
    TQLOG_ERROR("frame with action:%u dropped, type:%u, seq:%d, domain:%s, s:%s, st:%d", action,
                command, seq, domain_.c_str(), tag().c_str(), type_);
}

// ---------------------------------------------------------------------------
// Heartbeat. One timer serves the schedule: a read only moves the due time
// later, and the timer, when it fires early, waits on for the rest, so that
// a busy connection does not re-arm a timer for every read.

void KwSocket::checkTimeOut() { startNextHeartBeatTimer(0); }

void KwSocket::checkSocketBlock() {
    if (timeOutIndex_ == 1) {
        startNextHeartBeatTimer(1);
    }
}

void KwSocket::startNextHeartBeatTimer(std::int32_t index) {
    if (!heartBeat_ || closed_ || index < 0 ||
        static_cast<std::size_t>(index) >= std::size(kHeartBeatTimeouts)) {
        return;
    }
    timeOutIndex_ = index + 1;
    heartBeatDue_ =
        TqClock::shared().now() + std::chrono::duration_cast<TqClock::Duration>(
                                      std::chrono::duration<double>(kHeartBeatTimeouts[index]));
    armHeartBeatTimer();
}

void KwSocket::armHeartBeatTimer() {
    if (heartBeatTimer_.isScheduled() && heartBeatArmedAt_ <= heartBeatDue_) {
        return;
    }
    heartBeatArmedAt_ = heartBeatDue_;
    std::weak_ptr<KwSocket> weak = weak_from_this();
    heartBeatTimer_ = TqClock::shared().scheduleAt(heartBeatDue_, maintainerQueue_, [weak] {
        auto self = weak.lock();
        if (!self || self->closed_) {
            return;
        }
        if (TqClock::shared().now() < self->heartBeatDue_) {
            self->armHeartBeatTimer();
            return;
        }
        self->doHeartBeatTimeout();
    });
}

void KwSocket::doHeartBeatTimeout() {
    endHeartBeatTimer();
    const std::int32_t index = timeOutIndex_;
    if (index >= static_cast<std::int32_t>(std::size(kHeartBeatTimeouts))) {
        closeSocketWithError(tq::kStateTimeout, std::nullopt);
        return;
    }
    sendHeartBeatMsg();
    startNextHeartBeatTimer(index);
}

void KwSocket::endHeartBeatTimer() { heartBeatTimer_.cancel(); }

void KwSocket::sendHeartBeatMsg() { writeData(std::make_shared<TqPtclHeartBeat>()); }
