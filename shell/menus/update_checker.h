#pragma once
// One asynchronous HTTP GET of the published version document, on Qt Network's own
// machinery (no thread of ours): header "User-Agent: UPDATE_CHECK_USER_AGENT", a total
// deadline, a body cap, redirects followed (never from https down to http, at most
// UPDATE_CHECK_MAX_REDIRECTS), TLS verification left on. The body is parsed as JSON and
// nothing received is run. GUI thread (the thread that owns the worker).

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "app_constants/prompt_menu_constants.h"

class QNetworkAccessManager;
class QTimer;

Q_DECLARE_METATYPE(nlohmann::ordered_json)

namespace pellisar {

struct UpdateRequestLimits {
    std::chrono::milliseconds timeout{UPDATE_CHECK_TIMEOUT_S * 1000};  // whole request
    std::int64_t max_body_bytes = UPDATE_CHECK_MAX_BYTES;
};

// Parses a version document: the JSON object of `body`, or the reason it is not one
// (not UTF-8, not JSON, nested deeper than UPDATE_CHECK_MAX_JSON_DEPTH, root not an
// object). Linear in the body's size.
nlohmann::ordered_json parse_version_document(const QByteArray& body, QString* error);

class UpdateCheckerWorker : public QObject {
    Q_OBJECT

public:
    explicit UpdateCheckerWorker(QUrl url, UpdateRequestLimits limits = {}, QObject* parent = nullptr);
    // Aborts a request still running, without sending `finished`.
    ~UpdateCheckerWorker() override;

    // Starts the GET; `finished` follows once, later, from the event loop. A second call
    // does nothing.
    void run();
    // Stops a running request quietly: `finished` is not sent.
    void abort();
    bool running() const { return _reply != nullptr; }

signals:
    // The parsed object and an empty error, or an empty object and the failure's text
    // (no connection, time-out, HTTP error status, body too large, bad document).
    void finished(const nlohmann::ordered_json& document, const QString& error);

private:
    // Sending `finished` is always the last thing a member does, so a receiver may
    // destroy the worker from its slot.
    bool _take_body();  // false once the body passed the cap
    QString _too_large() const;
    void _on_ready_read();
    void _on_reply_finished();
    void _on_deadline();
    void _fail_and_stop(const QString& error);
    void _finish(const nlohmann::ordered_json& document, const QString& error);
    void _release_reply();

    QUrl _url;
    UpdateRequestLimits _limits;
    QNetworkAccessManager* _network = nullptr;
    QTimer* _deadline = nullptr;
    QPointer<QNetworkReply> _reply;
    QByteArray _body;
    bool _started = false;
    bool _done = false;
};

}  // namespace pellisar
