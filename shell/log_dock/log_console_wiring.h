#pragma once
// The log console's check boxes and buttons on both views: the level filters and the
// colour switch kept in step between the two views, the settings and the log model, and
// the Clear, Copy and Save actions. GUI thread only.

#include <filesystem>
#include <functional>

#include <QObject>
#include <QString>

class QWidget;

namespace pellisar {

class DockPair;
class LogManager;
class LogView;
class SettingsManager;

class LogConsoleWiring : public QObject {
    Q_OBJECT

public:
    // The platform's save dialog: (parent, title, start file, filter) to the chosen path,
    // empty when cancelled.
    using SavePathChooser = std::function<QString(QWidget* parent, const QString& title,
                                                  const QString& start_file, const QString& filter)>;

    // Keeps references; wires nothing yet. `dialog_parent` parents the save dialog and
    // `user_folder` holds its default file. Everything must outlive the wiring.
    LogConsoleWiring(DockPair& dock_pair, LogManager& log_manager, SettingsManager& settings,
                     QWidget* dialog_parent, std::filesystem::path user_folder, QObject* parent = nullptr);

    // Once, after the pair is built: the stored filters and colour switch onto both views'
    // boxes (signals blocked) and the model, then every box and button connected.
    void _wire_log_views();

    // A Color box changed: stored, applied, and the other view's box set to match.
    void _on_color_changed(bool enabled);
    // A level box changed: the active view's three boxes are stored and applied, and the
    // other view's boxes set to match, without a second rebuild.
    void _on_filter_changed();
    // Empties the records, the views and the log file; no question, no log line.
    void _on_clear_log();
    // The active view's text (only the levels shown) onto the system clipboard.
    void _on_copy_log();
    // Every record, whatever the filters, into a file chosen in the save dialog; the path
    // is used as the dialog returns it.
    void _on_save_log();

    // "{user folder}/{APP_NAME}_Log_{yyyyMMdd_HHmmss}.txt" at the local time now.
    std::filesystem::path default_save_file() const;

    // Replaces the save dialog (tests, hosts without a desktop).
    void set_save_path_chooser(SavePathChooser chooser) { _choose_save_path = std::move(chooser); }

private:
    void _connect_view(LogView* view);
    LogView* _other_view() const;

    DockPair& _dock_pair;
    LogManager& _log_manager;
    SettingsManager& _settings;
    QWidget* _dialog_parent;
    std::filesystem::path _user_folder;
    SavePathChooser _choose_save_path;
};

}  // namespace pellisar
