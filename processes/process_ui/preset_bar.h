#pragma once
// The preset row of a process card: a button that lists the process's presets, a "+"
// that saves the card's values under a name typed into the row, and a "−" that deletes
// the current preset after a question asked in the same row. Naming and confirming
// happen inline because the card's overlay cannot stack a second one.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/log_fn.h"
#include "nodes/plan_support/plan_types.h"
#include "process_ui/declarations/process_declaration.h"

class QEvent;
class QLineEdit;
class QPushButton;

namespace pellisar {

class PresetBar : public QWidget {
    Q_OBJECT

public:
    using GetValuesFn = std::function<ProcessValues()>;
    using SetValuesFn = std::function<void(const ProcessValues&)>;

    // `folder` is the process's preset folder (preset_dir_for), made by the first save.
    // The row starts with no current preset; it reports only through `log`.
    PresetBar(ProcessSpec spec, std::filesystem::path folder, GetValuesFn get_values, SetValuesFn set_values,
              LogFn log = {}, QWidget* parent = nullptr);

protected:
    // Return, Enter and Escape in the field while a question is open, and the field
    // losing the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Mode { Idle, Name, Overwrite, Delete };

    void _build();
    void _browse();
    void _load(const std::filesystem::path& preset);
    void _on_add();
    void _on_remove();
    void _on_return();
    void _enter_mode(Mode mode, const QString& text, bool read_only);
    void _end_inline();
    void _save(std::string name);  // by value: ending the question clears the pending name
    void _delete_current();
    void _show_current();

    ProcessSpec _spec;
    std::filesystem::path _folder;
    GetValuesFn _get_values;
    SetValuesFn _set_values;
    LogFn _log;
    std::optional<std::filesystem::path> _current;
    Mode _mode = Mode::Idle;
    std::string _pending_name;  // the name an overwrite question is about
    bool _committing = false;

    QPushButton* _browse_button = nullptr;
    QLineEdit* _field = nullptr;
    QPushButton* _add_button = nullptr;
    QPushButton* _remove_button = nullptr;
};

}  // namespace pellisar
