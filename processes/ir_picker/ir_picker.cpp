/*
 * Lets the user choose an impulse response and walk through its neighbours in the same folder. The
 * folder string and the combo box's current text together form the chosen path; no separate copy
 * of it is kept. A browse refills the combo with its signals held back and then reports once,
 * while arrows and direct choices report through the combo's index change. Both routes end in the
 * same emitting method, which stays silent when there is no path.
 */
#include "ir_picker/ir_picker.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "app_constants/app_constants.h"
#include "app_constants/identity_constants.h"
#include "helpers_app/qt_file_dialogs.h"
#include "process_ui/preset_bar_style.h"
#include "theme/qss_text.h"

namespace pellisar {
namespace {

bool is_wav_name(const QString& name) {
    return std::any_of(AUDIO_IMPORT_EXTS.begin(), AUDIO_IMPORT_EXTS.end(), [&name](const char* extension) {
        return name.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
    });
}

// The regular WAV files of `folder`, in plain character order; nothing when it cannot be
// listed.
std::optional<QStringList> wav_names_in(const QString& folder) {
    const QDir dir(folder);
    // No value means the folder could not be listed, which the caller treats differently from a
    // folder that was listed and holds no matching file.
    if (!dir.exists() || !dir.isReadable()) return std::nullopt;
    QStringList names;
    // Hidden files are asked for explicitly, as QDir leaves them out by default. Sorting is left
    // to the line below, whose order does not depend on locale or letter case.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort))
        if (entry.isFile() && is_wav_name(entry.fileName())) names << entry.fileName();
    std::sort(names.begin(), names.end());  // code-unit order: "B.WAV" before "a.wav"
    return names;
}

QString combo_qss() {
    return qss_rule(QStringLiteral("QComboBox"), {{"background-color", COLOR_BG_DEEP.text()},
                                                  {"border", qss_border(COLOR_BORDER_IDLE)},
                                                  {"border-radius", px(4)},
                                                  {"color", COLOR_TEXT_DEFAULT.text()},
                                                  {"padding", px(3)},
                                                  {"font-size", px(FONT_SIZE_SMALL)}});
}

}  // namespace

IrPicker::IrPicker(const QString& start_folder, QWidget* parent) : QWidget(parent), _folder(start_folder) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    _browse_button = new QPushButton(QStringLiteral("Choose IR…"), this);
    _browse_button->setObjectName(QLatin1String(PRESET_BROWSE_OBJECT));
    _previous = new QPushButton(QStringLiteral("◀"), this);
    _next = new QPushButton(QStringLiteral("▶"), this);
    // The arrows start disabled because the combo is empty; loading a folder decides their state
    // again.
    for (QPushButton* arrow : {_previous, _next}) {
        arrow->setObjectName(QLatin1String(PRESET_SMALL_OBJECT));
        arrow->setFixedWidth(IR_ARROW_W);
        arrow->setEnabled(false);
    }
    _previous->setToolTip(QStringLiteral("Previous file in this folder"));
    _next->setToolTip(QStringLiteral("Next file in this folder"));
    _combo = new QComboBox(this);
    _combo->setStyleSheet(combo_qss());
    row->addWidget(_browse_button);
    row->addWidget(_previous);
    row->addWidget(_combo, 1);
    row->addWidget(_next);
    column->addLayout(row);
    _info = new QLabel(QStringLiteral("No impulse response chosen."), this);
    _info->setWordWrap(true);
    _info->setStyleSheet(qss_rule(QStringLiteral("QLabel"), {{"color", COLOR_TEXT_DIM.text()},
                                                             {"font-size", px(FONT_SIZE_SMALL)}}));
    column->addWidget(_info);
    setStyleSheet(preset_bar_qss());

    connect(_browse_button, &QPushButton::clicked, this, &IrPicker::_browse);
    connect(_previous, &QPushButton::clicked, this, [this] { _step(-1); });
    connect(_next, &QPushButton::clicked, this, [this] { _step(1); });
    // Arrow steps arrive here as well, since they only move the combo's index. The flag keeps a
    // refill from being reported as a choice.
    connect(_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (!_refilling) _pick();
    });
}

void IrPicker::load_folder_of(const QString& path) {
    const QFileInfo chosen(path);
    _folder = chosen.absolutePath();
    // Empty when the chosen file lacks a WAV name; then nothing is added to the listing, and an
    // unlistable folder yields an empty combo.
    const QStringList alone = is_wav_name(chosen.fileName()) ? QStringList{chosen.fileName()} : QStringList{};
    QStringList names = wav_names_in(_folder).value_or(alone);
    // A WAV name the listing leaves out (a FIFO, a device, a folder) is what the user
    // chose all the same: it is listed and picked, so that its description says why it
    // cannot be read, rather than another file of the folder being taken in silence.
    if (!alone.isEmpty() && !names.contains(chosen.fileName())) {
        names << chosen.fileName();
        // The name was appended at the end, so the order has to be restored before the combo is
        // filled.
        std::sort(names.begin(), names.end());
    }
    {
        _refilling = true;
        // Clearing and filling a combo changes its current index, which would report the first
        // file before the chosen one is selected. The blocker also keeps these passing changes
        // from anything else connected to the combo.
        const QSignalBlocker quiet(_combo);
        _combo->clear();
        _combo->addItems(names);
        const int at = static_cast<int>(names.indexOf(chosen.fileName()));
        // When the name is not listed, the index stays on the first entry, which the combo
        // selected by itself when items were added to it empty.
        if (at >= 0) _combo->setCurrentIndex(at);
        _refilling = false;
    }
    _previous->setEnabled(names.size() > 1);
    _next->setEnabled(names.size() > 1);
    if (names.isEmpty()) set_info(QStringLiteral("No impulse response chosen."));
    // The refill was silent, so the choice is reported here, after the list and the arrows are
    // settled. This also reports a file that was already selected before the reload.
    _pick();
}

QString IrPicker::current_path() const {
    const QString name = _combo->currentText();
    // The combo's text is empty while it has no entries, so an empty list gives an empty path
    // rather than the bare folder.
    if (_folder.isEmpty() || name.isEmpty()) return {};
    return QDir(_folder).filePath(name);
}

void IrPicker::set_info(const QString& text) { _info->setText(text); }

QStringList IrPicker::names() const {
    QStringList all;
    for (int i = 0; i < _combo->count(); ++i) all << _combo->itemText(i);
    return all;
}

void IrPicker::_browse() {
    const QString start = _folder.isEmpty() ? QDir::homePath() : _folder;
    const QStringList chosen =
        choose_existing_paths(this, QStringLiteral("Choose Impulse Response"), start, QFileDialog::ExistingFile,
                              {QLatin1String(AUDIO_FILTER), QStringLiteral("All Files (*)")});
    // A cancelled dialog returns an empty list and leaves the folder and the current choice
    // untouched.
    if (!chosen.isEmpty()) load_folder_of(chosen.first());
}

void IrPicker::_step(int delta) {
    const int count = _combo->count();
    if (count <= 1) return;
    // In C++ the remainder of a negative number is negative, hence the added count and second
    // remainder: with 3 files, stepping back from 0 gives -1, then 2, the last file. Stepping on
    // from 2 gives 3 % 3 = 0, the first.
    _combo->setCurrentIndex(((_combo->currentIndex() + delta) % count + count) % count);
}

void IrPicker::_pick() {
    const QString path = current_path();
    if (!path.isEmpty()) emit ir_changed(path);
}

}  // namespace pellisar
