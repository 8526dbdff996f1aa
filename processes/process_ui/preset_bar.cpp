/*
 * Runs a one-line row for loading, saving and deleting presets, in which a single text field
 * serves both for typing a name and for showing a question. The mode tells which question is open;
 * Idle means the field is hidden and the browse button shows. The buttons open a question through
 * _enter_mode, the event filter turns Return into _on_return and Escape or lost focus into
 * _end_inline, and a confirmed question ends in _save or _delete_current. The current preset
 * changes only after a load, save or delete has succeeded.
 */
#include "process_ui/preset_bar.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <system_error>
#include <utility>

#include "app_constants/app_constants.h"
#include "common/printable_name.h"
#include "navigation/house_styles.h"
#include "process_ui/preset_bar_style.h"
#include "process_ui/preset_constants.h"
#include "process_ui/preset_menu.h"
#include "process_ui/process_presets.h"

namespace pellisar {

namespace {

namespace fs = std::filesystem;

constexpr char TIP_BROWSE[] = "Browse saved presets for this process";
constexpr char TIP_ADD[] = "Save the current settings as a preset";
constexpr char TIP_REMOVE[] = "Delete the selected preset";
constexpr char TEXT_ADD[] = "+";
constexpr char TEXT_REMOVE[] = "\u2212";

// For "Overwrite" and "Warm" the field reads: Overwrite "Warm"? Enter to confirm.
QString question(const char* verb, const std::string& name) {
    return QString::fromUtf8(verb) + QLatin1String(" \"") + QString::fromStdString(name) +
           QLatin1String("\"? Enter to confirm");
}

// Qt reports the main key as Key_Return and the keypad one as Key_Enter.
bool is_commit_key(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// An empty log is replaced by one that does nothing, so _log is called without a check. The two
// value callbacks are kept as given and tested before each call.
PresetBar::PresetBar(ProcessSpec spec, fs::path folder, GetValuesFn get_values, SetValuesFn set_values, LogFn log,
                     QWidget* parent)
    : QWidget(parent),
      _spec(std::move(spec)),
      _folder(std::move(folder)),
      _get_values(std::move(get_values)),
      _set_values(std::move(set_values)),
      _log(log ? std::move(log) : LogFn([](const std::string&, const std::string&) {})) {
    _build();
}

void PresetBar::_build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(PRESET_ROW_SPACING);

    _browse_button = new QPushButton(QString::fromUtf8(PRESET_DEFAULT_LABEL), this);
    _browse_button->setObjectName(PRESET_BROWSE_OBJECT);
    _browse_button->setSizePolicy(QSizePolicy::Expanding, _browse_button->sizePolicy().verticalPolicy());
    _browse_button->setMinimumWidth(PRESET_BTN_MIN_W);
    _browse_button->setCursor(Qt::PointingHandCursor);
    _browse_button->setToolTip(QString::fromUtf8(TIP_BROWSE));

    _field = new QLineEdit(this);
    _field->setObjectName(PRESET_FIELD_OBJECT);
    _field->setPlaceholderText(QString::fromUtf8(PRESET_NAME_PLACEHOLDER));
    _field->hide();
    // The filter sees the field's keys and focus changes before the field does.
    _field->installEventFilter(this);

    _add_button = new QPushButton(QString::fromUtf8(TEXT_ADD), this);
    _add_button->setObjectName(PRESET_SMALL_OBJECT);
    _add_button->setFixedWidth(BTN_SIZE_SQ);
    _add_button->setToolTip(QString::fromUtf8(TIP_ADD));

    _remove_button = new QPushButton(QString::fromUtf8(TEXT_REMOVE), this);
    _remove_button->setObjectName(PRESET_SMALL_OBJECT);
    _remove_button->setFixedWidth(BTN_SIZE_SQ);
    _remove_button->setToolTip(QString::fromUtf8(TIP_REMOVE));

    // The button and the field share the same stretch and are shown in turn, so the field takes
    // over the button's place in the row.
    row->addWidget(_browse_button, 1);
    row->addWidget(_field, 1);
    row->addWidget(_add_button);
    row->addWidget(_remove_button);
    setStyleSheet(preset_bar_qss());

    connect(_browse_button, &QPushButton::clicked, this, &PresetBar::_browse);
    connect(_add_button, &QPushButton::clicked, this, &PresetBar::_on_add);
    connect(_remove_button, &QPushButton::clicked, this, &PresetBar::_on_remove);
}

bool PresetBar::eventFilter(QObject* watched, QEvent* event) {
    // In Idle the field's events pass through untouched, including the focus loss that hiding the
    // field causes.
    if (watched != _field || _mode == Mode::Idle) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        // Qt first offers a key as ShortcutOverride and, once that is accepted, delivers it as a
        // KeyPress. Both are accepted, but only the press acts; otherwise one Return would be
        // handled twice.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* key_event = static_cast<QKeyEvent*>(event);
            const int key = key_event->key();
            if (!is_commit_key(key) && key != Qt::Key_Escape) break;
            // Taken here, so the keys never reach the card (apply, close) or a shortcut.
            key_event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (key == Qt::Key_Escape) {
                    _end_inline();
                } else {
                    _on_return();
                }
            }
            return true;
        }
        // Leaving the field drops the question, as Escape does. While a commit runs the loss is
        // ignored, because _save and _delete_current close the question themselves.
        case QEvent::FocusOut:
            // A popup (the field's own context menu) leaves the field in charge.
            if (!_committing && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) _end_inline();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void PresetBar::_browse() {
    QPointer<PresetBar> alive(this);
    QMenu menu;  // no parent: the row may be torn down while the menu runs
    menu.setStyleSheet(menu_stylesheet());
    // The menu is read from disk on every click, so files added or removed elsewhere show up the
    // next time.
    const bool any = populate_preset_menu(
        &menu, _folder,
        [alive](const fs::path& preset) {
            if (alive) alive->_load(preset);
        },
        _current);
    if (!any) menu.addAction(QString::fromUtf8(PRESET_EMPTY_LABEL))->setEnabled(false);
    // exec runs its own event loop until the menu closes, and the row may be gone by then. Touch
    // no member after this call.
    menu.exec(_browse_button->mapToGlobal(_browse_button->rect().bottomLeft()));
}

void PresetBar::_load(const fs::path& preset) {
    const std::string name = preset_name_of(preset);
    PresetLoad loaded = load_preset(preset, _spec);
    // A preset that does not load leaves the card's values and the current preset as they were.
    if (!loaded.values) {
        _log("Preset '" + escaped_controls(name) + "' " + loaded.reason + ".", LOG_LEVEL_WARN);
        return;
    }
    if (_set_values) _set_values(*loaded.values);
    _current = preset;
    _show_current();
    _log("Loaded preset '" + escaped_controls(name) + "'.", LOG_LEVEL_INFO);
}

// Any open question is dropped first, along with its pending name; the field then starts empty and
// writable.
void PresetBar::_on_add() {
    _end_inline();
    _enter_mode(Mode::Name, QString(), false);
}

void PresetBar::_on_remove() {
    _end_inline();
    if (!_current) {
        _log("Delete preset: choose a preset first.", LOG_LEVEL_INFO);
        return;
    }
    const std::string name = preset_name_of(*_current);
    // This is the check that keeps factory presets from being deleted. _delete_current does not
    // repeat it, so it has to come before the question opens.
    if (is_factory_preset(*_current, presets_root_of(_folder))) {
        _log("'" + escaped_controls(name) + "' is a factory preset and cannot be deleted.", LOG_LEVEL_WARN);
        return;
    }
    _enter_mode(Mode::Delete, question("Delete", name), true);
}

void PresetBar::_on_return() {
    // A second Return that arrives while a save or delete is still running is ignored.
    if (_committing) return;
    switch (_mode) {
        case Mode::Name: {
            const QString typed = _field->text().trimmed();
            if (typed.isEmpty()) {
                _end_inline();
                return;
            }
            // The name is cleaned before the lookup, so the existence test looks at the same path
            // _save will write: "a/b" is looked up and saved as "a_b".
            const std::string name = sanitize_name(typed.toStdString());
            std::error_code error;
            if (fs::exists(preset_file_in(_folder, name), error)) {
                // From here the field shows the question instead of the name, so the name is kept
                // aside for the next Return.
                _pending_name = name;
                _enter_mode(Mode::Overwrite, question("Overwrite", name), true);
                return;
            }
            _save(name);
            return;
        }
        case Mode::Overwrite:
            _save(_pending_name);
            return;
        case Mode::Delete:
            _delete_current();
            return;
        case Mode::Idle:
            return;
    }
}

// Also used to go from one question straight to another: after a name that is taken, the visible
// field is refilled with the overwrite question and made read-only.
void PresetBar::_enter_mode(Mode mode, const QString& text, bool read_only) {
    _mode = mode;
    _browse_button->hide();
    _field->setText(text);
    _field->setReadOnly(read_only);
    _field->show();
    _field->selectAll();
    // _end_inline leaves this flag set after a commit. Without the reset here, Return would do
    // nothing in the next question.
    _committing = false;
    // The focus is set from the event loop, once the click or key that opened the question has
    // been dealt with. The question may have ended by then, hence the mode check. With the row as
    // context, the call is dropped if the row is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (_mode != Mode::Idle) _field->setFocus(Qt::OtherFocusReason);
    });
}

void PresetBar::_end_inline() {
    // Idle first: hiding the focused field moves the focus, and that must not end anything twice.
    _mode = Mode::Idle;
    _pending_name.clear();
    _field->hide();
    _field->setReadOnly(false);
    _field->clear();
    _browse_button->show();
}

void PresetBar::_save(std::string name) {
    // Set before the values are fetched and the file is written, so that a focus loss or another
    // Return in between cannot end or repeat the save.
    _committing = true;
    const fs::path preset = preset_file_in(_folder, name);
    try {
        // Without a getter an empty set of values is saved.
        save_preset(preset, _spec, _get_values ? _get_values() : ProcessValues::object());
    } catch (const std::exception& exc) {
        _log(std::string("Preset save failed: ") + exc.what(), LOG_LEVEL_ERROR);
        // A failed save closes the question and keeps the previous current preset.
        _end_inline();
        return;
    }
    _end_inline();
    _current = preset;
    _show_current();
    _log("Saved preset '" + escaped_controls(name) + "' for " + _spec.title + ".", LOG_LEVEL_INFO);
}

void PresetBar::_delete_current() {
    _committing = true;
    if (!_current) {
        _end_inline();
        return;
    }
    std::error_code error;
    // A file that is already gone is a failure too: nothing was deleted.
    if (!fs::remove(*_current, error) && !error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    // On failure the current preset stays selected, so the button still names it.
    if (error) {
        _log("Preset delete failed: " + error.message(), LOG_LEVEL_ERROR);
        _end_inline();
        return;
    }
    // The name has to be read before the reset below, because the log line still needs it.
    const std::string name = preset_name_of(*_current);
    _end_inline();
    _current.reset();
    _show_current();
    _log("Deleted preset '" + escaped_controls(name) + "'.", LOG_LEVEL_INFO);
}

void PresetBar::_show_current() {
    _browse_button->setText(_current ? QString::fromStdString(preset_name_of(*_current))
                                     : QString::fromUtf8(PRESET_DEFAULT_LABEL));
}

}  // namespace pellisar
