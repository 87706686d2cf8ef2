/*
 * Serves one client of the dev server: bytes read are gathered in an inbox and cut into
 * length-prefixed frames, which are answered here or passed to the handler, while outgoing frames
 * are encoded, queued in an outbox and written with one write in flight at a time. Sending,
 * closing and changes of key or login state move to the connection's strand, so its socket,
 * buffers and flags need no lock. The mutex guards the fault script, the counters and the closing
 * reason, which other threads read. The object must be owned by a shared_ptr before start(),
 * because pending handlers keep it alive through shared_from_this().
 */
#include "TqDevConnection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

#include "TqDevCommands.h"
#include "TqProtocol/Util/QrLog.h"

using json = nlohmann::ordered_json;
namespace asio = boost::asio;

namespace {

// What an idle connection keeps of the buffer its largest frame needed.
constexpr std::size_t kKeptInboxCapacity = 256u << 10;

// Whole seconds print without decimals and others with three significant digits: 30000 ms gives
// "30 s", 1500 ms gives "1.5 s".
std::string secondsText(TqClock::Duration duration) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    char text[32];
    std::snprintf(text, sizeof text, millis % 1000 == 0 ? "%.0f s" : "%.3g s",
                  static_cast<double>(millis) / 1000);
    return text;
}

}  // namespace

TqDevConnection::TqDevConnection(std::uint64_t id, TqDevListenerInfo listener, Tcp::socket socket,
                                 asio::ssl::context* tls, TqIoLoop& loop,
                                 TqDevFrameHandler& handler, TqDevFrameLog& log, TqDevFaults faults,
                                 TqDevConnectionLimits limits, std::shared_ptr<void> slot)
    : id_(id),
      listener_(std::move(listener)),
      queue_(std::make_shared<TqStrandQueue>("TqDevConnection", loop)),
      handler_(handler),
      log_(log),
      limits_(limits),
      slot_(std::move(slot)),
      faults_(std::move(faults)) {
    // The client may already be gone here; with an error code the lookup yields "?" instead of
    // throwing out of the constructor. It has to come before the socket is moved away below.
    boost::system::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    peer_ =
        ec ? std::string("?") : remote.address().to_string() + ":" + std::to_string(remote.port());
    // Turns off Nagle's delay so that small frames leave at once. A failure is ignored, since the
    // connection works without it.
    socket.set_option(Tcp::no_delay(true), ec);
    // Exactly one of tls_ and plain_ takes the socket; the other stays empty. The read, write and
    // close paths choose their branch by testing tls_.
    if (tls) {
        tls_ = std::make_unique<asio::ssl::stream<Tcp::socket>>(std::move(socket), *tls);
    } else {
        plain_.emplace(std::move(socket));
    }
}

TqDevConnection::~TqDevConnection() = default;

// The TCP socket beneath either transport, which lets closeNow() shut the connection down in one
// way for both.
TqDevConnection::Tcp::socket& TqDevConnection::lowest() {
    return tls_ ? tls_->next_layer() : *plain_;
}

// Completes when the whole buffer is written or an error occurs. The bytes are not copied, so the
// caller must keep them in place until the handler has run; pump() does so by leaving them at the
// head of outbox_.
template <class Buffers, class Handler>
void TqDevConnection::asyncWrite(const Buffers& buffers, Handler handler) {
    if (tls_) {
        asio::async_write(*tls_, buffers, queue_->wrap(std::move(handler)));
    } else {
        asio::async_write(*plain_, buffers, queue_->wrap(std::move(handler)));
    }
}

void TqDevConnection::start() {
    TQLOG_INFO("connection %llu accepted on %s from %s", static_cast<unsigned long long>(id_),
               listener_.name.c_str(), peer_.c_str());
    queue_->post([self = shared_from_this()] {
        // Both times must be set before armWatch(), which computes the first deadline from them.
        self->accepted_ = self->lastRead_ = TqClock::shared().now();
        self->armWatch();
        if (!self->tls_) {
            self->readMore();
            return;
        }
        self->tls_->async_handshake(asio::ssl::stream_base::server,
                                    self->queue_->wrap([self](const boost::system::error_code& ec) {
                                        // The watch timer may have closed the connection during
                                        // the handshake. The handler then still runs, and must not
                                        // report a second failure.
                                        if (self->closed_) {
                                            return;
                                        }
                                        if (ec) {
                                            self->closeNow("TLS handshake failed: " + ec.message());
                                            return;
                                        }
                                        self->tlsDone_ = true;
                                        self->readMore();
                                    }));
    });
}

// Tells armWatch() and watch() whether the short handshake deadline still applies. Over TLS,
// neither a key nor a login counts until the TLS handshake is done.
bool TqDevConnection::handshaken() const {
    if (tls_ && !tlsDone_) {
        return false;
    }
    // An organisation that sends plain packets has no key handshake: there
    // only a session (login, reconnection or binding) shows a client, so
    // that silent connections cannot hold every place for the idle time.
    return loggedIn_ || (listener_.keyHandshake && key_);
}

// Arms the timer for the nearer of the two deadlines. With the default limits a new connection is
// due after 30 s, and one that has shaken hands 600 s after its last read. The timer holds a weak
// pointer, so it does not keep a finished connection alive.
void TqDevConnection::armWatch() {
    auto due = lastRead_ + limits_.idleTimeout;
    if (!handshaken()) {
        due = std::min(due, accepted_ + limits_.handshakeTimeout);
    }
    watchTimer_ = TqClock::shared().scheduleAt(due, queue_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->watch();
        }
    });
}

// Reads do not move the timer; they just update lastRead_, and the timer checks on firing. If a
// client with a finished handshake was last read at 500 s, a timer set for 600 s finds the idle
// deadline at 1100 s and arms again.
void TqDevConnection::watch() {
    if (closed_) {
        return;
    }
    const auto now = TqClock::shared().now();
    if (!handshaken() && now >= accepted_ + limits_.handshakeTimeout) {
        closeNow("no handshake within " + secondsText(limits_.handshakeTimeout));
    } else if (now >= lastRead_ + limits_.idleTimeout) {
        closeNow("nothing read for " + secondsText(limits_.idleTimeout));
    } else {
        armWatch();
    }
}

// Keeps one read outstanding: the handler processes its chunk and then calls back here. If
// handling the chunk closed the connection, the check at the top ends the chain.
void TqDevConnection::readMore() {
    if (closed_) {
        return;
    }
    auto onRead = [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
        if (self->closed_) {
            return;
        }
        if (ec) {
            // Plain TCP, or TLS ended properly, reports eof; a TCP close without the TLS closing
            // message reports stream_truncated. Both mean that the client left, so they are worded
            // apart from real read errors.
            self->closeNow(ec == asio::error::eof ? "closed by the client"
                           : ec == asio::ssl::error::stream_truncated
                               ? "closed by the client (without ending TLS)"
                               : "read failed: " + ec.message());
            return;
        }
        self->lastRead_ = TqClock::shared().now();
        // The inbox may already hold the start of a frame from earlier reads, so the new bytes are
        // appended rather than handled on their own.
        self->inbox_.insert(self->inbox_.end(), self->readBuffer_.begin(),
                            self->readBuffer_.begin() + static_cast<long>(n));
        self->cutFrames();
        self->readMore();
    };
    if (tls_) {
        tls_->async_read_some(asio::buffer(readBuffer_), queue_->wrap(std::move(onRead)));
    } else {
        plain_->async_read_some(asio::buffer(readBuffer_), queue_->wrap(std::move(onRead)));
    }
}

// The four-byte prefix does not count itself, so a frame takes size + 4 bytes. With 21 bytes
// holding a frame of size 10 and the start of one of size 8, the first 14 are handled and the
// other 7 wait, as 12 are needed.
void TqDevConnection::cutFrames() {
    std::size_t offset = 0;
    while (!closed_ && inbox_.size() - offset >= 4) {
        const std::uint64_t size = readFrameSize(inbox_.data() + offset);
        // Chosen again for each frame, so a login that takes effect during one frame raises the
        // limit for the next. The size is checked as soon as the prefix is in, before its body is
        // waited for.
        const std::size_t limit = loggedIn_ ? limits_.maxFrameSize : limits_.maxLoginFrameSize;
        if (size > limit) {
            TQLOG_WARN("connection %llu: frame of %llu bytes is over the limit of %zu%s, closing",
                       static_cast<unsigned long long>(id_), static_cast<unsigned long long>(size),
                       limit, loggedIn_ ? "" : " before login");
            closeNow("oversized frame");
            return;
        }
        if (inbox_.size() - offset < size + 4) {
            break;
        }
        handleFrame(inbox_.data() + offset, static_cast<std::size_t>(size + 4));
        offset += static_cast<std::size_t>(size + 4);
    }
    // Erased once after the loop, so the pointers given to handleFrame() stay valid and the rest
    // moves a single time. A prefix left over here has passed the limit check above, which bounds
    // the reserve below.
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<long>(offset));
    if (closed_) {
        // Swapping with an empty buffer releases the memory, which clear() would keep for as long
        // as a pending handler holds the object.
        tq::Bytes().swap(inbox_);
    } else if (inbox_.size() >= 4) {
        // Room for exactly the frame under way, so that a large one does
        // not leave twice its size behind.
        inbox_.reserve(std::size_t{readFrameSize(inbox_.data())} + 4);
    } else if (inbox_.capacity() > kKeptInboxCapacity) {
        tq::Bytes(inbox_).swap(inbox_);
    }
}

// Takes a whole frame including its prefix. The checks run in order: heartbeat, echo, bad tag,
// scripted drop, scripted silence, scripted state code, and last the handler.
void TqDevConnection::handleFrame(const std::uint8_t* data, std::size_t size) {
    TqDevFaults faults;
    bool drop = false;
    {
        // The script is copied under the same lock that counts the frame, so a setFaults() from
        // another thread cannot change the decisions halfway through.
        std::lock_guard lock(mutex_);
        faults = faults_;
        ++framesIn_;
        // Zero turns this off. Heartbeats count too: with 3, a heartbeat as the third frame is
        // logged and closes the connection unanswered. Comparing with >= also catches a number set
        // below the count already reached.
        drop = faults.dropAfterFrames != 0 && framesIn_ >= faults.dropAfterFrames;
    }
    // A prefix alone, with size 0, is a heartbeat; there is nothing to decode.
    if (size == 4) {
        log_.addHeartbeat(id_, listener_.name, true);
        if (drop) {
            closeNow("dropped after " + std::to_string(faults.dropAfterFrames) + " frames");
        } else {
            enqueue(heartbeatFrame());
        }
        return;
    }
    // Before login a small body could unpack to a huge one, so the output is capped: 16 times 64
    // KiB is 1 MiB with the default limits. After login 0 is passed instead.
    TqDevDecoded decoded =
        decodeFrame(data, size, key_, loggedIn_ ? 0 : 16 * limits_.maxLoginFrameSize);
    if (decoded.issue == TqDevDecodeIssue::none && !drop && !faults.silent &&
        decoded.frame.msgAction == TqDevFrame::kActionRequest &&
        decoded.frame.ptclModelType == tqdev::kEcho) {
        // Neither logged nor handed on: as cheap as an answer can be.
        answer(decoded.frame, {{"stateCode", 0}});
        return;
    }
    // Logged before the checks below, so that frames which are then dropped or left unanswered
    // still show up.
    log_.addFrame(id_, listener_.name, true, decoded.frame, decoded.issue);
    if (decoded.issue == TqDevDecodeIssue::badTag) {
        TQLOG_WARN("connection %llu: frame of %zu bytes without the packet tag, dropped",
                   static_cast<unsigned long long>(id_), size);
        return;
    }
    // Issues other than a bad tag are just reported. The frame goes on, and the handler gets the
    // issue to decide on.
    if (decoded.issue != TqDevDecodeIssue::none) {
        TQLOG_WARN("connection %llu: frame %u seq %u: %s", static_cast<unsigned long long>(id_),
                   decoded.frame.ptclModelType, decoded.frame.seq, toString(decoded.issue));
    }
    if (drop) {
        closeNow("dropped after " + std::to_string(faults.dropAfterFrames) + " frames");
        return;
    }
    TqDevFrame& frame = decoded.frame;
    // Remembers the mode the client last enciphered a request with, so that push() can use the
    // same one.
    if (frame.msgAction == TqDevFrame::kActionRequest && frame.ptclEncrypt >= 2 && key_) {
        lastEncrypt_ = frame.ptclEncrypt;
    }
    // Tested before the scripted state code, so silence wins when both apply to a command.
    if (frame.msgAction == TqDevFrame::kActionRequest &&
        faults.leavesUnanswered(frame.ptclModelType)) {
        return;
    }
    if (frame.msgAction == TqDevFrame::kActionRequest &&
        faults.answersWithStateCode(frame.ptclModelType)) {
        json body = {{"stateCode", *faults.stateCode}};
        if (!faults.stateDesc.empty()) {
            body["stateDesc"] = faults.stateDesc;
        }
        answer(frame, std::move(body));
        return;
    }
    handler_.onFrame(shared_from_this(), std::move(frame), decoded.issue);
}

// Encoding happens on the strand, where key_ may be read. A frame that cannot be encoded is logged
// as an error and dropped, and the connection stays open.
void TqDevConnection::send(TqDevFrame frame) {
    queue_->dispatch([self = shared_from_this(), frame = std::move(frame)]() mutable {
        if (self->closed_) {
            return;
        }
        if (frame.ptclEncrypt >= 2 && !self->key_) {
            frame.ptclEncrypt = 0;  // nothing to encipher with before the handshake
        }
        frame.time = static_cast<std::uint64_t>(TqClock::shared().wallMillis());
        auto bytes = encodeFrame(frame, self->key_);
        if (!bytes) {
            TQLOG_ERROR("connection %llu: cannot encode frame %u",
                        static_cast<unsigned long long>(self->id_), frame.ptclModelType);
            return;
        }
        // The log takes the frame by move, so it has to come after encoding. Echo answers are left
        // out, as their requests are.
        if (frame.ptclModelType != tqdev::kEcho) {
            self->log_.addFrame(self->id_, self->listener_.name, false, std::move(frame),
                                TqDevDecodeIssue::none);
        }
        self->enqueue(std::move(*bytes));
    });
}

// Copies the request's encryption mode as well, so the client gets its answer in the form it used.
void TqDevConnection::answer(const TqDevFrame& request, json body, tq::Bytes attachment) {
    TqDevFrame frame;
    frame.attachment = std::move(attachment);
    frame.msgAction = TqDevFrame::kActionResponse;
    frame.seq = request.seq;
    frame.ptclModelType = request.ptclModelType;
    frame.ptclEncrypt = request.ptclEncrypt;
    frame.body = std::move(body);
    send(std::move(frame));
}

// The number is taken on the calling thread so that it can be returned at once. A count of 0 gives
// 1, 65534 gives 65535 and 65535 gives 1 again. On a closed connection a number is still returned,
// but send() discards the frame.
std::uint16_t TqDevConnection::push(std::uint32_t command, json body) {
    // Numbers run 1 to 65535 and wrap to 1: 0 is never used.
    const auto seq = static_cast<std::uint16_t>(pushCount_.fetch_add(1) % 0xffff + 1);
    queue_->dispatch([self = shared_from_this(), command, seq, body = std::move(body)]() mutable {
        TqDevFrame frame;
        frame.msgAction = TqDevFrame::kActionRequest;
        frame.seq = seq;
        frame.ptclModelType = command;
        frame.ptclEncrypt = self->lastEncrypt_;
        frame.body = std::move(body);
        self->send(std::move(frame));
    });
    return seq;
}

// A frame is encoded with the key held at that moment, so a handshake answer that must go out
// without the new key has to be sent before this call.
void TqDevConnection::setPacketKey(const tqdev::Key16& key) {
    queue_->dispatch([self = shared_from_this(), key] { self->key_ = key; });
}

// Affects three things: the frame size limit, the cap on unpacked bodies and, through
// handshaken(), the deadline in force.
void TqDevConnection::setLoggedIn(bool loggedIn) {
    queue_->dispatch([self = shared_from_this(), loggedIn] { self->loggedIn_ = loggedIn; });
}

// Strand only. Under the silent fault the frame vanishes here before it is counted, so framesOut_
// covers just the frames that were queued.
void TqDevConnection::enqueue(tq::Bytes bytes) {
    const TqDevFaults faults = this->faults();
    if (faults.silent) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        ++framesOut_;
    }
    // The delay in force now is fixed for this frame. Since pump() looks at the front first, a
    // later frame with a shorter delay still waits behind it, which keeps the order.
    outbox_.push_back({std::move(bytes), TqClock::shared().now() + faults.delay});
    pump();
}

// Called after queueing, after a write and from the wait timer. An extra call does no harm,
// because it checks the state afresh and returns while a write is in flight.
void TqDevConnection::pump() {
    if (writing_ || closed_ || outbox_.empty()) {
        return;
    }
    const auto now = TqClock::shared().now();
    if (outbox_.front().notBefore > now) {
        waitTimer_ = TqClock::shared().scheduleAt(outbox_.front().notBefore, queue_,
                                                  [weak = weak_from_this()] {
                                                      if (auto self = weak.lock()) {
                                                          self->pump();
                                                      }
                                                  });
        return;
    }
    const TqDevFaults faults = this->faults();
    // Splitting and closing mid-frame work on single frames, so merging is skipped for them. No
    // write is in flight here, so the head's bytes may be reallocated.
    if (headWritten_ == 0 && !faults.closeMidFrame && faults.splitChunk == 0 &&
        outbox_.size() > 1 && outbox_[1].notBefore <= now) {
        // Frames already due go out in one write, as a busy server sends them.
        Outgoing merged = std::move(outbox_.front());
        outbox_.pop_front();
        while (!outbox_.empty() && outbox_.front().notBefore <= now) {
            merged.bytes.insert(merged.bytes.end(), outbox_.front().bytes.begin(),
                                outbox_.front().bytes.end());
            outbox_.pop_front();
        }
        outbox_.push_front(std::move(merged));
    }
    Outgoing& head = outbox_.front();
    const std::size_t remaining = head.bytes.size() - headWritten_;
    std::size_t piece = remaining;
    bool closeAfter = false;
    // Sends up to the middle of the frame and then closes: 50 bytes of 100. If splitting has
    // already sent 60 of them, one more byte goes out.
    if (faults.closeMidFrame) {
        const std::size_t half = std::max<std::size_t>(1, head.bytes.size() / 2);
        piece = half > headWritten_ ? half - headWritten_ : 1;
        closeAfter = true;
    } else if (faults.splitChunk != 0) {
        // With a chunk of 10, a frame of 25 bytes goes out as 10, 10 and 5.
        piece = std::min(remaining, faults.splitChunk);
    }
    // Until the handler clears this, the front element must stay untouched, since the write points
    // into it. Frames pushed at the back of a deque do not move it.
    writing_ = true;
    asyncWrite(asio::buffer(head.bytes.data() + headWritten_, piece),
               [self = shared_from_this(), closeAfter, gap = faults.splitGap](
                   const boost::system::error_code& ec, std::size_t written) {
                   self->writing_ = false;
                   if (self->closed_) {
                       return;
                   }
                   if (ec) {
                       self->closeNow("write failed: " + ec.message());
                       return;
                   }
                   if (closeAfter) {
                       self->closeNow("closed mid-frame as scripted");
                       return;
                   }
                   self->headWritten_ += written;
                   Outgoing& front = self->outbox_.front();
                   // A finished frame leaves the queue and the offset starts again at 0. Otherwise
                   // the gap moves the front's due time, and the pump() below waits for it before
                   // sending the next piece.
                   if (self->headWritten_ >= front.bytes.size()) {
                       self->outbox_.pop_front();
                       self->headWritten_ = 0;
                   } else if (gap.count() > 0) {
                       front.notBefore = TqClock::shared().now() + gap;
                   }
                   self->pump();
               });
}

void TqDevConnection::close(const std::string& reason) {
    queue_->dispatch([self = shared_from_this(), reason] { self->closeNow(reason); });
}

// Strand only. The first reason wins, and later calls return at once, so the handler hears of the
// closing once.
void TqDevConnection::closeNow(const std::string& reason) {
    if (closed_) {
        return;
    }
    closed_ = true;
    waitTimer_.cancel();
    watchTimer_.cancel();
    // Gives the place back now, because pending handlers may keep this object alive for a while
    // longer.
    slot_.reset();
    {
        std::lock_guard lock(mutex_);
        closedReason_ = reason;
    }
    TQLOG_INFO("connection %llu on %s closed: %s", static_cast<unsigned long long>(id_),
               listener_.name.c_str(), reason.c_str());
    boost::system::error_code ignored;
    // Errors are ignored, as the client may have gone first. Closing the socket makes pending
    // reads and writes complete with an error, and their handlers then see closed_.
    lowest().shutdown(Tcp::socket::shutdown_both, ignored);
    lowest().close(ignored);
    // Called last and without the mutex held, so the handler may call describe() or faults() from
    // here.
    handler_.onClosed(id_);
}

// The counters are not reset: after 10 frames in, a dropAfterFrames of 5 closes the connection on
// the next frame.
void TqDevConnection::setFaults(TqDevFaults faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
}

TqDevFaults TqDevConnection::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

// Reads faults_ directly, because faults() would lock the same non-recursive mutex again. The
// "closed" entry appears once a reason has been stored.
json TqDevConnection::describe() const {
    std::lock_guard lock(mutex_);
    json out = {{"id", id_},
                {"listener", listener_.name},
                {"peer", peer_},
                {"tls", listener_.tls},
                {"framesIn", framesIn_},
                {"framesOut", framesOut_},
                {"faults", faults_.toJson()}};
    if (!closedReason_.empty()) {
        out["closed"] = closedReason_;
    }
    return out;
}
