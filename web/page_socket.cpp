// The only file that uses the HTTP and WebSocket library's templates (its
// compiled parts are built once in beast_library.cpp): it is slow to
// compile, and everything else sees it through PageSocket.
#include "web/page_socket.h"

#include <signal.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string_view>

#include "console/ports.h"
#include "process/end_signals.h"
#include "web/http_routes.h"
#include "web/page_protocol.h"

namespace szamolas {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A request is a line and a few headers: anything longer is no page's.
constexpr std::uint32_t kMaxRequestHeader = 8 * 1024;
constexpr std::chrono::seconds kRequestTime{10};
constexpr std::chrono::seconds kHandshakeTime{10};
// A page that answers no ping for this long is gone.
constexpr std::chrono::seconds kIdleTime{60};
// What a page may leave unread before it counts as gone: some hundred screens.
constexpr size_t kMaxUnsentBytes = 1 << 20;
constexpr int kKernelSendBuffer = 64 * 1024;
// Keys a page may send ahead of the program; more are dropped, as a full
// keyboard buffer drops them.
constexpr size_t kMaxQueuedMessages = 4096;
constexpr std::chrono::seconds kCloseTime{1};
constexpr int kConnectionLostStatus = 128 + SIGHUP;

// Outside text in a line of the server's log: no control character reaches
// the teacher's terminal, and no line is long.
std::string printable(std::string_view text) {
    std::string shown;
    for (const char ch : text.substr(0, 200)) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte >= 0x7F || ch == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += ch;
        }
    }
    return shown;
}

// A request's target in the server's log: the query, which may hold the
// teacher's key, is never shown.
std::string shownTarget(std::string_view target) {
    const std::string_view path = requestPath(target);
    return printable(path) + (path.size() == target.size() ? "" : "?…");
}

std::optional<std::string_view> headerValue(const http::request<http::empty_body>& request,
                                            http::field field) {
    const auto found = request.find(field);
    if (found == request.end()) return std::nullopt;
    return std::string_view(found->value().data(), found->value().size());
}

class Connection final : public PageSocket {
public:
    Connection(int fd, bool ipv6) : stream_(io_) {
        for (const int signal : kEndSignals) signals_.add(signal);
        signals_.async_wait([this](const beast::error_code& error, int signal) {
            if (!error) endSignal_ = signal;
        });
        beast::error_code ignored;
        stream_.socket().assign(ipv6 ? tcp::v6() : tcp::v4(), fd, ignored);
        const auto peer = stream_.socket().remote_endpoint(ignored);
        peer_ = ignored ? std::string("?") : peer.address().to_string();
    }

    int serve(const SeatRequest& seat, const SessionRunner& session, const TeacherDesk& teacher) {
        if (!readRequest()) return endStatus(0);
        const RouteRequest asked{
            std::string_view(request_.method_string().data(), request_.method_string().size()),
            std::string_view(request_.target().data(), request_.target().size()),
            headerValue(request_, http::field::host).value_or(""),
            headerValue(request_, http::field::origin), websocket::is_upgrade(request_)};
        const Route route = szamolas::route(asked, teacher.keyMatches);
        switch (route.answer) {
            case Answer::Session:
                if (!seat()) {
                    // The wait for the seat may have been cut short by an ending signal.
                    io_.poll();
                    if (endSignal_ == 0) refuseSeat();
                    return endStatus(0);
                }
                if (!acceptSession()) return endStatus(0);
                return session(*this);
            case Answer::TeacherChannel:
                if (!acceptSession()) return endStatus(0);
                return teacher.watch(*this, route.key);
            case Answer::TeacherRecord:
                answerRecord(teacher.record());
                return endStatus(0);
            default:
                answer(route, asked);
                return endStatus(0);
        }
    }

    void send(std::string message) override {
        if (lost_) return;
        unsentBytes_ += message.size();
        outgoing_.push_back(std::move(message));
        if (unsentBytes_ > kMaxUnsentBytes) {
            log("az oldal nem olvassa, amit kap: a kapcsolat bontva");
            lose();
            return;
        }
        if (outgoing_.size() == 1) writeNext();
    }

    std::optional<std::string> receive(std::optional<MonotonicTime> deadline) override {
        for (;;) {
            io_.poll();
            if (endSignal_ != 0) {
                throw ProgramEnded("signal " + std::to_string(endSignal_), 128 + endSignal_);
            }
            if (!incoming_.empty()) {
                std::string message = std::move(incoming_.front());
                incoming_.pop_front();
                return message;
            }
            if (lost_) throw ProgramEnded("the page is gone", kConnectionLostStatus);
            if (!deadline) {
                io_.run_one();
                continue;
            }
            if (std::chrono::steady_clock::now() >= *deadline) return std::nullopt;
            io_.run_one_until(
                std::chrono::time_point_cast<std::chrono::steady_clock::duration>(*deadline));
        }
    }

    void close() override {
        if (lost_ || !socket_) return;
        const auto until = std::chrono::steady_clock::now() + kCloseTime;
        while (!outgoing_.empty() && !lost_ && endSignal_ == 0 &&
               std::chrono::steady_clock::now() < until) {
            io_.run_one_until(until);
        }
        closeWith(websocket::close_code::normal, until);
    }

    void waitReadable(int fd) override {
        asio::posix::stream_descriptor watched(io_, fd);
        bool ready = false;
        watched.async_wait(asio::posix::descriptor_base::wait_read,
                           [&ready](const beast::error_code&) { ready = true; });
        while (!ready && !lost_ && endSignal_ == 0) io_.run_one();
        // Not ready: the wait is called off, and its handler run before it goes.
        watched.cancel();
        while (!ready) io_.run_one();
        watched.release();
        if (endSignal_ != 0) {
            throw ProgramEnded("signal " + std::to_string(endSignal_), 128 + endSignal_);
        }
        if (lost_) throw ProgramEnded("the page is gone", kConnectionLostStatus);
    }

private:
    int endStatus(int status) const { return endSignal_ != 0 ? 128 + endSignal_ : status; }

    void log(const std::string& what) const {
        std::fprintf(stderr, "szamolas: %s: %s\n", printable(peer_).c_str(), what.c_str());
    }

    // Runs the loop until `done`, an ending signal, or nothing is left to do.
    void runUntil(const bool& done) {
        while (!done && endSignal_ == 0) {
            if (io_.run_one() == 0) break;
        }
    }

    // The request's time is the whole request's, however slowly it trickles
    // in; a request cut off by it is answered 408.
    bool readRequest() {
        parser_.header_limit(kMaxRequestHeader);
        requestTimer_.expires_after(kRequestTime);
        requestTimer_.async_wait([this](const beast::error_code& error) {
            if (error) return;
            requestTimedOut_ = true;
            beast::error_code ignored;
            stream_.socket().cancel(ignored);
        });
        bool done = false;
        beast::error_code failure;
        http::async_read(stream_, buffer_, parser_, [&](const beast::error_code& error, size_t) {
            failure = error;
            done = true;
            requestTimer_.cancel();
        });
        runUntil(done);
        if (!done) return false;
        if (requestTimedOut_) {
            log("408: a kérés " + std::to_string(kRequestTime.count()) +
                " másodperc alatt sem érkezett meg");
            refuse(http::status::request_timeout, "A kérés nem érkezett meg időben.\n");
            return false;
        }
        if (failure == http::error::end_of_stream) return false;  // closed before a request
        if (failure == http::error::header_limit) {
            log("431: a kérés fejléce hosszabb " + std::to_string(kMaxRequestHeader / 1024) +
                " KiB-nál");
            refuse(http::status::request_header_fields_too_large, "Hibás kérés.\n");
            return false;
        }
        if (failure) {
            log("400: " + std::string(failure == http::error::unexpected_body
                                          ? "a kérésnek nem lehet törzse"
                                          : "a kérés nem érvényes HTTP-kérés"));
            refuse(http::status::bad_request, "Hibás kérés.\n");
            return false;
        }
        request_ = parser_.release();
        return true;
    }

    void refuse(http::status status, std::string_view text) {
        http::response<http::string_body> response{status, 11};
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.body() = text;
        write(std::move(response));
    }

    // The headers of every answer: no other site's resources, frames or
    // referrers (the teacher's address holds the key), and no guessed types.
    http::response<http::string_body> freshResponse() const {
        http::response<http::string_body> response{http::status::ok, request_.version()};
        response.set(http::field::cache_control, "no-cache");
        response.set("X-Content-Type-Options", "nosniff");
        response.set(
            "Content-Security-Policy",
            "default-src 'self'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'");
        response.set("Referrer-Policy", "no-referrer");
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        return response;
    }

    // The class record, as the file holds it, to be saved rather than shown.
    void answerRecord(const std::optional<std::string>& bytes) {
        auto response = freshResponse();
        response.set(http::field::cache_control, "no-store");
        if (!bytes) {
            response.result(http::status::not_found);
            response.body() = "Még nincs napló.\n";
        } else {
            response.set(http::field::content_type, "text/csv; charset=utf-8");
            response.set(http::field::content_disposition, "attachment; filename=\"naplo.csv\"");
            response.body() = *bytes;
        }
        write(std::move(response));
    }

    void answer(const Route& route, const RouteRequest& asked) {
        auto response = freshResponse();
        switch (route.answer) {
            case Answer::File:
                response.set(
                    http::field::content_type,
                    std::string(route.file->contentType.data(), route.file->contentType.size()));
                response.body().assign(route.file->body.data(), route.file->body.size());
                break;
            case Answer::NotFound:
                response.result(http::status::not_found);
                response.body() = "Nincs ilyen oldal.\n";
                break;
            case Answer::MethodNotAllowed:
                response.result(http::status::method_not_allowed);
                response.set(http::field::allow, "GET");
                response.body() = "Csak GET kérés lehet.\n";
                break;
            case Answer::ForeignOrigin:
                response.result(http::status::forbidden);
                response.body() = "Más oldalról nem nyitható kapcsolat.\n";
                break;
            case Answer::UpgradeRequired:
                response.result(http::status::upgrade_required);
                response.set(http::field::upgrade, "websocket");
                response.body() = "Ide csak WebSocket-kapcsolat jöhet.\n";
                break;
            case Answer::WrongKey:
                response.result(http::status::forbidden);
                response.body() = "Ehhez az oldalhoz a tanár kulcsa kell.\n";
                break;
            case Answer::Session:
            case Answer::TeacherChannel:
            case Answer::TeacherRecord:
                return;
        }
        if (route.key.size() > 0) response.set(http::field::cache_control, "no-store");
        if (route.answer != Answer::File) {
            log(std::to_string(response.result_int()) + " " + printable(asked.method) + " " +
                shownTarget(asked.target));
        }
        write(std::move(response));
    }

    void write(http::response<http::string_body> response) {
        response.keep_alive(false);
        response.prepare_payload();
        stream_.expires_after(kRequestTime);
        bool done = false;
        http::async_write(stream_, response,
                          [&done](const beast::error_code&, size_t) { done = true; });
        runUntil(done);
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    bool acceptSession() {
        if (!handshake()) return false;
        socket_->text(true);
        readNext();
        return true;
    }

    // The WebSocket opened and at once closed, with the reason for the page.
    void refuseSeat() {
        if (!handshake()) return;
        closeWith(websocket::close_reason(
                      websocket::close_code::try_again_later,
                      beast::string_view(kClassFullText.data(), kClassFullText.size())),
                  std::chrono::steady_clock::now() + kCloseTime);
    }

    void closeWith(const websocket::close_reason& reason,
                   std::chrono::steady_clock::time_point until) {
        bool closed = false;
        socket_->async_close(reason, [&closed](const beast::error_code&) { closed = true; });
        while (!closed && endSignal_ == 0 && std::chrono::steady_clock::now() < until) {
            io_.run_one_until(until);
        }
    }

    bool handshake() {
        stream_.expires_never();
        socket_.emplace(std::move(stream_));
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = kHandshakeTime;
        timeouts.idle_timeout = kIdleTime;
        timeouts.keep_alive_pings = true;
        socket_->set_option(timeouts);
        socket_->read_message_max(kMaxPageMessage);
        // The kernel's share of what a page leaves unread, fixed rather than
        // grown to megabytes: with a school's sessions it adds up.
        beast::error_code ignored;
        beast::get_lowest_layer(*socket_).socket().set_option(
            asio::socket_base::send_buffer_size(kKernelSendBuffer), ignored);
        bool done = false;
        beast::error_code failure;
        socket_->async_accept(request_, [&](const beast::error_code& error) {
            failure = error;
            done = true;
        });
        runUntil(done);
        if (!done) return false;
        if (failure) {
            log("a WebSocket-kapcsolat nem jött létre (hibás kézfogás)");
            return false;
        }
        return true;
    }

    // What the page sent is checked here, at the edge: anything but one of
    // its messages is dropped, and said once.
    void readNext() {
        socket_->async_read(readBuffer_, [this](const beast::error_code& error, size_t) {
            if (error) {
                if (const std::string why = whyLost(error); !why.empty()) log(why);
                lose();
                return;
            }
            // Beyond the queue's bound a message is dropped without being
            // parsed, so that a flood of them costs as little as can be.
            if (incoming_.size() < kMaxQueuedMessages) {
                std::string message = beast::buffers_to_string(readBuffer_.data());
                if (!socket_->got_text() || !decodePageMessage(message)) {
                    sayMalformedOnce();
                } else {
                    incoming_.push_back(std::move(message));
                }
            }
            readBuffer_.consume(readBuffer_.size());
            readNext();
        });
    }

    // The line for a connection that ended badly; empty for one that ended
    // as connections end (a close, a tab shut, the connection dropped here).
    static std::string whyLost(const beast::error_code& error) {
        if (error == websocket::error::message_too_big) {
            return "túl hosszú üzenet (1009): a kapcsolat bontva";
        }
        if (error == websocket::error::bad_frame_payload) {
            return "érvénytelen UTF-8 szöveg (1007): a kapcsolat bontva";
        }
        if (error == websocket::condition::protocol_violation) {
            return "hibás WebSocket-keret (1002): a kapcsolat bontva";
        }
        if (error == beast::error::timeout) {
            return "az oldal " + std::to_string(kIdleTime.count()) +
                   " másodperce nem válaszol: a kapcsolat bontva";
        }
        return {};
    }

    void sayMalformedOnce() {
        if (malformedSaid_) return;
        malformedSaid_ = true;
        log("az oldal olyat küldött, ami nem üzenete: eldobva (a többi ilyen nem kerül ide)");
    }

    void writeNext() {
        socket_->async_write(asio::buffer(outgoing_.front()),
                             [this](const beast::error_code& error, size_t) {
                                 if (error) {
                                     lose();
                                     return;
                                 }
                                 unsentBytes_ -= outgoing_.front().size();
                                 outgoing_.pop_front();
                                 if (!outgoing_.empty()) writeNext();
                             });
    }

    // The connection is of no more use: the session ends at its next wait.
    void lose() {
        lost_ = true;
        beast::error_code ignored;
        if (socket_) beast::get_lowest_layer(*socket_).socket().close(ignored);
    }

    asio::io_context io_{1};
    // Keeps the waits waiting when nothing is pending.
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    asio::signal_set signals_{io_};
    int endSignal_ = 0;
    beast::tcp_stream stream_;
    asio::steady_timer requestTimer_{io_};
    bool requestTimedOut_ = false;
    std::string peer_;
    beast::flat_buffer buffer_;
    http::request_parser<http::empty_body> parser_;
    http::request<http::empty_body> request_;
    std::optional<websocket::stream<beast::tcp_stream>> socket_;
    beast::flat_buffer readBuffer_;
    std::deque<std::string> incoming_;
    std::deque<std::string> outgoing_;
    size_t unsentBytes_ = 0;
    bool lost_ = false;
    bool malformedSaid_ = false;
};

}  // namespace

int serveConnection(int fd, bool ipv6, const SeatRequest& seat, const SessionRunner& session,
                    const TeacherDesk& teacher) {
    Connection connection(fd, ipv6);
    return connection.serve(seat, session, teacher);
}

}  // namespace szamolas
