#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

// The engine tests' page server: serves the pages the test set by path,
// many connections at once (the engine asks in parallel), and keeps the
// body of every POST to /log, in the order the page numbered them ("<n>
// <text>") so that parallel requests do not reorder them.
class TqTestPageServer final : public QTcpServer {
public:
    explicit TqTestPageServer(const QHostAddress& address);

    QByteArray origin() const;
    void setPage(const QByteArray& path, const QByteArray& html) { pages_[path] = html; }
    // An answer with a status and headers of its own (a download, a
    // redirect); `headers` are whole lines, each ending in "\r\n".
    void setAnswer(const QByteArray& path, const QByteArray& status, const QByteArray& headers,
                   const QByteArray& body) {
        answers_[path] = {status, headers, body};
    }
    // How often a path was asked for.
    int requestCount(const QByteArray& path) const { return requests_.value(path); }
    // The logged texts, by the page's numbers.
    QList<QByteArray> log() const;
    bool logHas(const QByteArray& part) const;
    int logCount(const QByteArray& part) const;

private:
    void serve();
    struct Answer {
        QByteArray status;
        QByteArray headers;
        QByteArray body;
    };
    QMap<QByteArray, QByteArray> pages_;
    QMap<QByteArray, Answer> answers_;
    QMap<QByteArray, int> requests_;
    QMap<long long, QByteArray> log_;
    long long unnumbered_ = 1'000'000;
};
