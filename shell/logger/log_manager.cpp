/*
 * Collects log lines from any thread as time-stamped records and sends each to the log file and
 * the text view. A line goes through log() and the emitter's queued signal to _deliver(), which
 * stores it and then writes it out. Shown records also enter _view_backlog, which one later
 * _flush_view() renders in a single edit. A change of view, filter or colour drops that backlog
 * and renders the view anew from _records. _records is therefore the source for both the view and
 * the export, while the file is append-only until clear() empties it.
 */
#include "logger/log_manager.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <QClipboard>
#include <QCoreApplication>
#include <QMetaObject>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "app_constants/palette.h"
#include "common/atomic_file.h"
#include "common/regular_file.h"
#include "helpers_app/path_text.h"
#include "logger/log_constants.h"
#include "logger/log_emitter.h"

namespace fs = std::filesystem;

namespace pellisar {
namespace {

#ifdef Q_OS_WIN
// Joins the lines of an export. The log file needs no such constant, since QIODevice::Text
// translates its '\n' on writing.
constexpr char LINE_BREAK[] = "\r\n";
#else
constexpr char LINE_BREAK[] = "\n";
#endif

QTextCharFormat foreground_format(const QColor& color) {
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

// The reason an open of the log file failed, for its line: the file is named there already.
QString log_open_failure(const std::exception& error) {
    // A system_error carries the error number, so its plain system text can be given without the
    // rest of what().
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return QString::fromLocal8Bit(std::strerror(system->code().value()));
    return QString::fromStdString(error.what());
}

}  // namespace

// The order matters: rendering needs the formats, and the view is set before the file is opened so
// that a failed open can show its WARN record there.
LogManager::LogManager(QPlainTextEdit* text_view, fs::path file_path, QObject* parent)
    : QObject(parent), _file_path(std::move(file_path)), _emitter(new LogEmitter(this)),
      _clock([] { return QDateTime::currentDateTime(); }) {
    _build_formats();
    // Queued even for lines logged on the GUI thread, so log() never touches the records or the
    // view inside the caller's own work.
    connect(_emitter, &LogEmitter::log_signal, this, &LogManager::_deliver, Qt::QueuedConnection);
    set_text_view(text_view);
    _open_file();
}

// ~QObject discards events still posted to the object, so the waiting lines have to be delivered
// here, while the members exist.
LogManager::~LogManager() { shutdown(); }

void LogManager::log(const QString& message, const QString& level) const {
    emit _emitter->log_signal(message, level);
}

void LogManager::log(const std::string& message, const std::string& level) const {
    log(QString::fromStdString(message), QString::fromStdString(level));
}

LogFn LogManager::log_fn() const {
    return [this](const std::string& message, const std::string& level) { log(message, level); };
}

void LogManager::_open_file(bool empty_first) {
    std::error_code ec;
    // The error code is not examined: if the folder is still missing, the open below fails and
    // reports the reason.
    if (_file_path.has_parent_path()) fs::create_directories(_file_path.parent_path(), ec);
    // Opened as every other file is: a FIFO put at the log's path would hold a plain open
    // on the GUI thread until some reader came, before the window is ever shown.
    int fd = -1;
    try {
        fd = open_regular_file_to_append(_file_path);
    } catch (const std::exception& error) {
        _give_up_file(QStringLiteral("could not be opened"), log_open_failure(error));
        return;
    }
    // Emptied through the descriptor just checked, so only a regular file is cut, never
    // what the path names a moment later.
    if (empty_first && ::ftruncate(fd, 0) != 0) {
        // Saved before close(), which may overwrite errno.
        const int error = errno;
        ::close(fd);
        _give_up_file(QStringLiteral("could not be emptied"), QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    auto file = std::make_unique<QFile>();
    // On success the QFile owns the descriptor and AutoCloseHandle closes it with the file; on
    // failure it is still held here and is closed by hand.
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        _give_up_file(QStringLiteral("could not be opened"), file->errorString());
        return;
    }
    _file = std::move(file);
}

// Ends file output for the run. With _file null, _write_to_file() and clear() return early, so
// nothing tries the path again. The reason is passed as a string of its own, so it outlives the
// reset of the QFile it came from.
void LogManager::_give_up_file(const QString& what, const QString& reason) {
    _file.reset();
    if (_file_failure_reported) return;
    _file_failure_reported = true;
    const QString message = QStringLiteral("Log file %1; lines of this run are not saved to it: %2 (%3)")
                                .arg(what, to_qstring(_file_path), reason);
    // Straight into the records, right after the line that failed: the file is gone.
    _add_record({QString::fromLatin1(LOG_LEVEL_WARN), _clock().toString(QLatin1String(LOG_TIME_FORMAT)), message});
}

// Recorded before it is written, so that the WARN record of a failed write follows the line that
// caused it. The level is normalized here, which lets filters and formats treat whatever is not
// WARN or ERROR as INFO.
void LogManager::_deliver(const QString& message, const QString& level) {
    _add_record({normalized_log_level(level), _clock().toString(QLatin1String(LOG_TIME_FORMAT)), message});
    _write_to_file(_records.back());
}

// Record 10001 pushes out the oldest, whatever its level, so hidden records use up the limit too.
void LogManager::_add_record(LogRecord record) {
    _records.push_back(std::move(record));
    while (static_cast<int>(_records.size()) > _max_lines) _records.pop_front();
    if (_is_shown(_records.back().level)) _append_to_view(_records.back());
}

void LogManager::_write_to_file(const LogRecord& record) {
    if (!_file) return;
    const QByteArray bytes = (log_line(record) + QLatin1Char('\n')).toUtf8();
    // A short write counts as a failure just as an error does, and flush() brings out errors that
    // buffering would hide until later.
    if (_file->write(bytes) != bytes.size() || !_file->flush()) {
        _give_up_file(QStringLiteral("could not be written"), _file->errorString());
    }
}

void LogManager::_build_formats() {
    _info_format = foreground_format(COLOR_CONTROL.color());
    _warn_format = foreground_format(COLOR_WARNING.color());
    _error_format = foreground_format(COLOR_ERROR.color());
    // An empty format sets no colour, so the text takes that of the view itself.
    _default_format = QTextCharFormat();
}

void LogManager::apply_theme() {
    _build_formats();
    // Uncoloured lines use the empty format, which a new palette does not change.
    if (_color_enabled) _rebuild_view();
}

const QTextCharFormat& LogManager::_format_for(const QString& level) const {
    if (!_color_enabled) return _default_format;
    if (level == QLatin1String(LOG_LEVEL_WARN)) return _warn_format;
    if (level == QLatin1String(LOG_LEVEL_ERROR)) return _error_format;
    return _info_format;
}

bool LogManager::_is_shown(const QString& level) const {
    if (level == QLatin1String(LOG_LEVEL_WARN)) return _show_warn;
    if (level == QLatin1String(LOG_LEVEL_ERROR)) return _show_error;
    return _show_info;
}

void LogManager::set_text_view(QPlainTextEdit* text_view) {
    if (text_view == _view) return;
    // Otherwise the scroll bar of the former view would go on setting _scrolled_up for the new
    // one.
    if (_scroll_connection) disconnect(_scroll_connection);
    _view = text_view;
    _scrolled_up = false;
    if (!_view) return;
    // The view counts blocks, not records: a message of three lines takes three blocks, so the
    // view may reach back less far than _records.
    _view->setMaximumBlockCount(_max_lines);
    _view->setUndoRedoEnabled(false);  // an undo history of a log only grows
    _scroll_connection = connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &LogManager::_on_scroll);
    _rebuild_view();
}

void LogManager::set_filters(bool show_info, bool show_warn, bool show_error) {
    if (show_info == _show_info && show_warn == _show_warn && show_error == _show_error) return;
    _show_info = show_info;
    _show_warn = show_warn;
    _show_error = show_error;
    _rebuild_view();
}

void LogManager::set_color_enabled(bool enabled) {
    if (enabled == _color_enabled) return;
    _color_enabled = enabled;
    _rebuild_view();
}

// Lines reach the view once per turn, in one edit: a burst of lines (a drop of many
// files logs three per file) would otherwise lay out and scroll the view once per line.
void LogManager::_append_to_view(const LogRecord& record) {
    if (!_view) return;
    _view_backlog.push_back(record);
    while (static_cast<int>(_view_backlog.size()) > _max_lines) _view_backlog.pop_front();
    // The first record of a burst posts the flush and the rest join it: three lines in one turn
    // give one posted call. If the backlog is emptied before that call runs, the call finds
    // nothing to do.
    if (_view_backlog.size() > 1) return;
    QMetaObject::invokeMethod(this, [this] { _flush_view(); }, Qt::QueuedConnection);
}

// Const because displayed_text() needs it; the backlog is mutable for that reason.
void LogManager::_flush_view() const {
    if (_view_backlog.empty()) return;
    if (_view) {
        QTextCursor cursor(_view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        // Breaks go between lines, never before the first of an empty document, so the text has no
        // blank line at either end.
        bool first = _view->document()->isEmpty();
        for (const LogRecord& record : _view_backlog) {
            if (!first) cursor.insertBlock();
            cursor.insertText(log_line(record), _format_for(record.level));
            first = false;
        }
        cursor.endEditBlock();
    }
    // Dropped even without a view, since set_text_view() renders from _records.
    _view_backlog.clear();
    _follow_newest();
}

void LogManager::_rebuild_view() {
    _view_backlog.clear();  // every record is rendered below
    if (!_view) return;
    _view->setUpdatesEnabled(false);
    _view->clear();
    QTextCursor cursor(_view->document());
    cursor.beginEditBlock();
    bool first = true;
    for (const LogRecord& record : _records) {
        if (!_is_shown(record.level)) continue;
        if (!first) cursor.insertBlock();
        cursor.insertText(log_line(record), _format_for(record.level));
        first = false;
    }
    cursor.endEditBlock();
    _view->setUpdatesEnabled(true);
    _follow_newest();
}

void LogManager::_follow_newest() const {
    // A user reading older lines is left where they are; new lines pull the view down only while
    // it is at the bottom.
    if (_scrolled_up || !_view) return;
    QScrollBar* bar = _view->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogManager::_on_scroll(int value) {
    if (!_view) return;
    // With a maximum of 500, a value of 480 stops the following and a return to 500 resumes it.
    _scrolled_up = value < _view->verticalScrollBar()->maximum();
}

// Lines still queued in the event loop are not affected and arrive after the clearing. The old
// QFile is closed before the path is opened again, and a failure then adds its WARN record to the
// emptied list.
void LogManager::clear() {
    _records.clear();
    _view_backlog.clear();
    if (_view) _view->clear();
    if (!_file) return;
    _file->close();
    _file.reset();
    _open_file(true);
}

// Built from the records rather than the log file, so it holds at most the last _max_lines of them
// and works without a file. Line breaks inside a message stay as they are.
void LogManager::export_current_ui_log(const fs::path& target) const {
    QString text;
    bool first = true;
    for (const LogRecord& record : _records) {
        if (!first) text += QLatin1String(LINE_BREAK);
        text += log_line(record);
        first = false;
    }
    write_file_atomically(target, text.toStdString());
}

QString LogManager::displayed_text() const {
    // Brings in lines already delivered whose flush is still posted, so that a copy matches the
    // records.
    _flush_view();
    return _view ? _view->toPlainText() : QString();
}

void LogManager::copy_to_clipboard() const {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(displayed_text());
}

void LogManager::shutdown() {
    if (_shut_down) return;
    // Set before the events are sent, so a call to shutdown() from one of them returns at once.
    _shut_down = true;
    // The queued lines sit in this thread's event queue addressed to this model.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    _flush_view();
    // Closed last, as the lines delivered above are still written to it.
    if (_file) _file->close();
    _file.reset();
}

}  // namespace pellisar
