/*
 * Fetches one JSON document over HTTP without blocking and reports it, or the reason there is
 * none, through a single signal. run() starts the GET and a one-shot deadline; arriving bytes
 * gather in `_body` under a cap, and the end of the reply leads to the status check, the parse and
 * the report. A request that fails drops its reply before reporting. `_done` lets at most one
 * report out, and abort() and the destructor set it to keep the worker silent.
 */
#include "menus/update_checker.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <string_view>
#include <utility>

#include "helpers_app/json_file.h"

namespace pellisar {

namespace {

// The scheme alone is not enough: "https:" without a host is refused here, before a request is
// built.
bool is_web_address(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

}  // namespace

// A valid document may itself be an empty object, so only the error text tells success from
// failure. `error` may be null.
nlohmann::ordered_json parse_version_document(const QByteArray& body, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return nlohmann::ordered_json::object();
    };
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(body);  // the decoder only runs when converted
    Q_UNUSED(decoded);
    if (utf8.hasError()) return fail(QStringLiteral("The version document is not UTF-8."));

    nlohmann::ordered_json document;
    try {
        // The length is passed explicitly, so a zero byte inside the body does not cut the text
        // short.
        document = parse_outside_json(std::string_view(body.constData(), static_cast<size_t>(body.size())),
                                      UPDATE_CHECK_MAX_JSON_DEPTH);
    } catch (const JsonReadError& exc) {
        // In plain words, as every refusal of outside JSON: never the parser's own.
        return fail(QStringLiteral("The version document %1.").arg(QString::fromStdString(exc.problem())));
    }
    if (!document.is_object()) return fail(QStringLiteral("The version document is not a JSON object."));
    if (error) error->clear();
    return document;
}

UpdateCheckerWorker::UpdateCheckerWorker(QUrl url, UpdateRequestLimits limits, QObject* parent)
    : QObject(parent), _url(std::move(url)), _limits(limits) {
    _network = new QNetworkAccessManager(this);
    _deadline = new QTimer(this);
    _deadline->setSingleShot(true);
    connect(_deadline, &QTimer::timeout, this, &UpdateCheckerWorker::_on_deadline);
}

UpdateCheckerWorker::~UpdateCheckerWorker() {
    _done = true;
    _release_reply();
}

void UpdateCheckerWorker::run() {
    if (_started) return;
    _started = true;
    // The queued call has the worker as its context, so it is dropped if the worker is destroyed
    // first; after abort(), _finish() sends nothing.
    if (!is_web_address(_url)) {
        // `finished` always comes from the event loop, never inside run().
        QMetaObject::invokeMethod(
            this, [this] { _finish({}, QStringLiteral("The update address is not an http(s) address.")); },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(_url);
    request.setRawHeader("User-Agent", QByteArray(UPDATE_CHECK_USER_AGENT));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(UPDATE_CHECK_MAX_REDIRECTS);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The transfer timeout starts again whenever bytes move, so a slow trickle could outlast it;
    // `_deadline` bounds the whole request.
    request.setTransferTimeout(static_cast<int>(_limits.timeout.count()));

    _reply = _network->get(request);
    // The buffer never holds more than one byte past the cap, however slowly we read.
    _reply->setReadBufferSize(_limits.max_body_bytes + 1);
    connect(_reply, &QNetworkReply::readyRead, this, &UpdateCheckerWorker::_on_ready_read);
    connect(_reply, &QNetworkReply::finished, this, &UpdateCheckerWorker::_on_reply_finished);
    _deadline->start(_limits.timeout);
}

void UpdateCheckerWorker::abort() {
    _done = true;
    _deadline->stop();
    _release_reply();
}

bool UpdateCheckerWorker::_take_body() {
    // With a cap of 100 and 98 bytes held, room is 3: reading all 3 gives 101 and proves the body
    // too large, while exactly 100 passes.
    const qint64 room = _limits.max_body_bytes + 1 - _body.size();
    _body += _reply->read(room);
    return _body.size() <= _limits.max_body_bytes;
}

QString UpdateCheckerWorker::_too_large() const {
    return QStringLiteral("The version document is larger than %1 bytes.").arg(_limits.max_body_bytes);
}

void UpdateCheckerWorker::_on_ready_read() {
    if (_reply && !_take_body()) _fail_and_stop(_too_large());
}

void UpdateCheckerWorker::_on_reply_finished() {
    if (!_reply) return;
    _deadline->stop();
    const QNetworkReply::NetworkError code = _reply->error();
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code != QNetworkReply::NoError) {
        // Our own aborts disconnect the reply first, so a cancellation seen here comes from the
        // transfer timeout.
        const QString reason = code == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("The update server did not answer in time.")
                                   : _reply->errorString();
        _fail_and_stop(reason);
        return;
    }
    if (status < 200 || status > 299) {
        _fail_and_stop(QStringLiteral("The update server answered with HTTP status %1.").arg(status));
        return;
    }
    // Bytes may still be waiting in the reply, so the rest is taken before the parse.
    if (!_take_body()) {
        _fail_and_stop(_too_large());
        return;
    }
    _release_reply();
    QString error;
    const nlohmann::ordered_json document = parse_version_document(_body, &error);
    _finish(error.isEmpty() ? document : nlohmann::ordered_json::object(), error);
}

void UpdateCheckerWorker::_on_deadline() {
    _fail_and_stop(QStringLiteral("The update server did not answer in time."));
}

void UpdateCheckerWorker::_fail_and_stop(const QString& error) {
    _deadline->stop();
    // Released before the report, because a slot on `finished` may destroy the worker.
    _release_reply();
    _finish(nlohmann::ordered_json::object(), error);
}

void UpdateCheckerWorker::_finish(const nlohmann::ordered_json& document, const QString& error) {
    if (_done) return;
    // Set before the signal, so nothing a slot calls can lead to a second report.
    _done = true;
    emit finished(document, error);
}

void UpdateCheckerWorker::_release_reply() {
    QNetworkReply* reply = _reply.data();
    _reply = nullptr;
    if (!reply) return;
    // Disconnected first: abort() emits the reply's own finished, which must not come back here.
    reply->disconnect(this);
    reply->abort();
    // Deletion is deferred because this can run inside a signal of the reply itself.
    reply->deleteLater();
}

}  // namespace pellisar
