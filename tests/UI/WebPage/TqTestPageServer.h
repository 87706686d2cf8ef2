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
    // The logged texts, by the page's numbers.
    QList<QByteArray> log() const;
    bool logHas(const QByteArray& part) const;
    int logCount(const QByteArray& part) const;

private:
    void serve();
    QMap<QByteArray, QByteArray> pages_;
    QMap<long long, QByteArray> log_;
    long long unnumbered_ = 1'000'000;
};
