/*
 * Answers HTTP requests of the web engine from tables the test has filled, one request per
 * connection. serve() gathers a request until it is complete, counts its path, and then picks a
 * prepared answer, the log, a page or a 404, in that order. Everything runs through signals, so
 * the event loop must run for a page to be served.
 */
#include "UI/WebPage/TqTestPageServer.h"

#include <QtNetwork/QTcpSocket>

TqTestPageServer::TqTestPageServer(const QHostAddress& address) {
    // Port 0 lets the system pick a free one, so origin() has a usable address only after this
    // call.
    listen(address, 0);
    connect(this, &QTcpServer::newConnection, this, &TqTestPageServer::serve);
}

QByteArray TqTestPageServer::origin() const {
    return "http://" + serverAddress().toString().toUtf8() + ":" + QByteArray::number(serverPort());
}

// The map is sorted by key, so the texts come out by number, whatever order they arrived in.
QList<QByteArray> TqTestPageServer::log() const { return log_.values(); }

bool TqTestPageServer::logHas(const QByteArray& part) const { return logCount(part) > 0; }

int TqTestPageServer::logCount(const QByteArray& part) const {
    int n = 0;
    for (const auto& line : log_) {
        n += line.contains(part) ? 1 : 0;
    }
    return n;
}

void TqTestPageServer::serve() {
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request may arrive in pieces. The part so far is kept on the socket, so parallel
            // connections do not mix.
            QByteArray buffer = socket->property("tqRequest").toByteArray() + socket->readAll();
            socket->setProperty("tqRequest", buffer);
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
            long long length = 0;
            for (const auto& line : lines) {
                if (line.toLower().startsWith("content-length:")) {
                    // 15 is the length of "content-length:".
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            // The 4 is the blank line's "\r\n\r\n"; until the whole body is there, the next piece
            // is awaited.
            if (buffer.size() < end + 4 + length) {
                return;
            }
            const QByteArray body = buffer.mid(end + 4, length);
            socket->setProperty("tqRequest", QByteArray());
            const QByteArray method = request.value(0);
            // The query is dropped: "/a?x=1" is served and counted as "/a".
            const QByteArray path = request.value(1).split('?').value(0);
            QByteArray status = "200 OK";
            QByteArray answer;
            ++requests_[path];
            if (answers_.contains(path)) {
                const Answer& own = answers_.value(path);
                socket->write("HTTP/1.1 " + own.status + "\r\n" + own.headers +
                              "Connection: close\r\nContent-Length: " +
                              QByteArray::number(own.body.size()) + "\r\n\r\n" + own.body);
                socket->disconnectFromHost();
                return;
            }
            if (method == "POST" && path == "/log") {
                bool numbered = false;
                const long long n = body.split(' ').value(0).toLongLong(&numbered);
                // "3 hello" is stored as "hello" under 3. A body without a number gets the next
                // key from 1,000,000 on, and so sorts after smaller numbers.
                log_[numbered ? n : unnumbered_++] =
                    numbered ? body.mid(body.indexOf(' ') + 1) : body;
            } else if (pages_.contains(path)) {
                answer = pages_.value(path);
            } else {
                status = "404 Not Found";
            }
            socket->write("HTTP/1.1 " + status +
                          "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                          "Access-Control-Allow-Origin: *\r\nContent-Length: " +
                          QByteArray::number(answer.size()) + "\r\n\r\n" + answer);
            // Closes only after the written bytes have gone out.
            socket->disconnectFromHost();
        });
    }
}
