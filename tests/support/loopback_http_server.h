#pragma once
// A tiny HTTP/1.1 server for tests: listens on 127.0.0.1 at a port the system picks,
// answers every request with one canned response (optionally late, or never) and closes
// the connection. Runs on the event loop of the thread that made it, so tests drive it by
// waiting (QSignalSpy::wait, QTRY_*). Loopback only; request heads are capped.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        std::chrono::milliseconds delay{0};  // before the answer is written
        bool never_answer = false;           // keep the connection open and silent
    };

    static constexpr qsizetype REQUEST_HEAD_MAX = 16 * 1024;

    explicit LoopbackHttpServer(Response response) : _response(std::move(response)) {
        _server = std::make_unique<QTcpServer>();
        _listening = _server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(_server.get(), &QTcpServer::newConnection, _server.get(), [this] { _accept(); });
    }

    bool listening() const { return _listening; }
    QUrl url(const QString& path = QStringLiteral("/version.json")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server->serverPort()).arg(path));
    }
    int requests() const { return static_cast<int>(_heads.size()); }
    // Answers written, and connections the client closed before its answer was written.
    int answered() const { return _answered; }
    int hung_up() const { return _hung_up; }
    // The request line and headers of each request, in arrival order.
    const std::vector<QByteArray>& request_heads() const { return _heads; }

private:
    void _accept() {
        while (QTcpSocket* socket = _server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                if (!socket->property("answered").toBool()) ++_hung_up;
                socket->deleteLater();
            });
        }
    }

    void _read(QTcpSocket* socket) {
        QByteArray& pending = _pending[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) {
            if (pending.size() > REQUEST_HEAD_MAX) socket->abort();
            return;
        }
        _heads.push_back(pending.left(end));
        _pending.erase(socket);
        if (_response.never_answer) return;
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(_response.delay, socket, [this, guarded] {
            if (guarded) _answer(guarded);
        });
    }

    void _answer(QTcpSocket* socket) {
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(_response.status) + " " + _reason() + "\r\n";
        reply += "Content-Type: application/json\r\n";
        reply += "Content-Length: " + QByteArray::number(_response.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += _response.body;
        socket->setProperty("answered", true);
        ++_answered;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QByteArray _reason() const {
        switch (_response.status) {
            case 200: return "OK";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }

    Response _response;
    bool _listening = false;
    std::vector<QByteArray> _heads;
    int _answered = 0;
    int _hung_up = 0;
    std::map<QTcpSocket*, QByteArray> _pending;
    std::unique_ptr<QTcpServer> _server;  // last, so its sockets go before the state they use
};
