#pragma once
// The log model: keeps the last LOG_MAX_LINES records, appends every line to the log
// file (flushed after each delivery, so the lines that explain a crash are on disk) and
// renders the records into a console text view, filtered by level and optionally
// coloured by level.
//
// Threads: log() may be called from any thread and returns at once; every other member
// runs on the GUI thread. A line reaches the records and the file when the GUI thread's
// event loop delivers it (also for lines logged on the GUI thread), and is time-stamped
// then; the lines delivered in one turn reach the view together in the next.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>

#include "app_constants/services_constants.h"
#include "common/log_fn.h"
#include "logger/log_constants.h"
#include "logger/log_record.h"



namespace pellisar {

class LogEmitter;

class LogManager : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Builds the level formats from the live palette, renders into `text_view` (may be
    // null), creates the file's folder when missing and opens the file for appending
    // (links followed; never waiting, and only a regular file: see common/regular_file.h).
    // A file that cannot be opened leaves the model without a file for the run, which
    // is reported once as a WARN record in the console.
    LogManager(QPlainTextEdit* text_view, std::filesystem::path file_path, QObject* parent = nullptr);
    ~LogManager() override;  // shutdown()

    // Any thread: hands the line to the GUI thread and returns at once.
    void log(const QString& message, const QString& level = QString::fromLatin1(LOG_LEVEL_INFO)) const;
    void log(const std::string& message, const std::string& level = LOG_LEVEL_INFO) const;
    // The log callable for the services: forwards to log(); valid while this model lives.
    LogFn log_fn() const;

    // Makes `text_view` the render target (null for none) and rebuilds it from the
    // records; the same view again changes nothing.
    void set_text_view(QPlainTextEdit* text_view);
    QPlainTextEdit* text_view() const { return _view; }

    // The levels shown in the view; a change rebuilds the view.
    void set_filters(bool show_info, bool show_warn, bool show_error);
    // Level colours on or off; a change rebuilds the view.
    void set_color_enabled(bool enabled);
    // Rebuilds the level formats from the live palette; rebuilds a coloured view.
    void apply_theme();

    // Empties the records, the view and the log file: the file is opened anew as at
    // construction and emptied through that descriptor, so a link to a regular file
    // empties that file and a link to anything else is refused. A file that cannot be
    // emptied and reopened is given up for the run (reported once).
    void clear();

    // Writes every record (all levels, whatever the filters) as log lines joined by
    // line breaks, none after the last, in UTF-8, replacing `target` atomically.
    // Raises std::system_error on failure.
    void export_current_ui_log(const std::filesystem::path& target) const;

    // The text the current view shows (only the levels shown); empty without a view.
    QString displayed_text() const;
    // Puts displayed_text() on the system clipboard.
    void copy_to_clipboard() const;

    // Delivers every line still waiting for the GUI thread, then closes the file.
    // A second call does nothing; later lines reach only the records and the view.
    void shutdown();

    const std::deque<LogRecord>& records() const { return _records; }
    int max_lines() const { return _max_lines; }
    bool has_file() const { return _file != nullptr; }
    const std::filesystem::path& file_path() const { return _file_path; }

    // The source of time stamps (local time by default); for tests.
    void set_clock(Clock clock) { _clock = std::move(clock); }

private:
    void _deliver(const QString& message, const QString& level);
    void _add_record(LogRecord record);
    void _write_to_file(const LogRecord& record);
    // Opens the file for appending, emptied first when `empty_first`; gives the file up when
    // it is not a regular file or cannot be opened or emptied.
    void _open_file(bool empty_first = false);
    void _give_up_file(const QString& what, const QString& reason);
    void _build_formats();
    const QTextCharFormat& _format_for(const QString& level) const;
    bool _is_shown(const QString& level) const;
    void _append_to_view(const LogRecord& record);
    void _flush_view() const;
    void _rebuild_view();
    void _follow_newest() const;
    void _on_scroll(int value);

    std::filesystem::path _file_path;
    int _max_lines = LOG_MAX_LINES;
    std::deque<LogRecord> _records;
    mutable std::deque<LogRecord> _view_backlog;  // shown records not yet in the view
    bool _show_info = true;
    bool _show_warn = true;
    bool _show_error = true;
    bool _color_enabled = false;
    QTextCharFormat _info_format;
    QTextCharFormat _warn_format;
    QTextCharFormat _error_format;
    QTextCharFormat _default_format;
    bool _scrolled_up = false;
    LogEmitter* _emitter = nullptr;  // child of this model
    QPointer<QPlainTextEdit> _view;
    QMetaObject::Connection _scroll_connection;
    std::unique_ptr<QFile> _file;
    bool _file_failure_reported = false;
    bool _shut_down = false;
    Clock _clock;
};

}  // namespace pellisar
