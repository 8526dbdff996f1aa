/*
 * Lays out the region list, the folder row and the name row, and reads them back as one
 * ExportRegionsValues. Each list row carries the region's position in the given vector, and the
 * selection is returned as those positions, so they only make sense against the same regions in
 * the same order. The folder and prefix are handed on without being checked.
 */
#include "export_regions/export_regions_panel.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_constants/app_constants.h"
#include "export_regions/naming/export_constants.h"
#include "helpers_app/qt_file_dialogs.h"
#include "theme/qss_text.h"

namespace pellisar {
namespace {

constexpr int PANEL_SPACING = 8;
constexpr int ROW_SPACING = 6;
// Item data slot for the region's position; the write in the constructor and the read in
// selected_indices must use the same one.
constexpr int INDEX_ROLE = Qt::UserRole;

QString panel_qss() {
    const QString boxed = QStringLiteral("QListWidget, QLineEdit");
    return qss_rule(boxed, {{"background-color", COLOR_BG_DEEP.text()},
                            {"border", qss_border(COLOR_BORDER_IDLE)},
                            {"border-radius", px(4)},
                            {"color", COLOR_TEXT_DEFAULT.text()},
                            {"font-size", px(FONT_SIZE_SMALL)}}) +
           qss_rule(QStringLiteral("QListWidget::item:selected"),
                    {{"background-color", COLOR_SELECTION.text()}, {"color", COLOR_BG_DEEP.text()}}) +
           qss_rule(QStringLiteral("QLineEdit"), {{"padding", px(4)}}) +
           qss_rule(QStringLiteral("QLineEdit:focus"), {{"border", qss_border(COLOR_SELECTION)}}) +
           qss_rule(QStringLiteral("QLabel"), {{"color", COLOR_TEXT_DIM.text()}, {"font-size", px(FONT_SIZE_SMALL)}});
}

// The row has no parent yet; addLayout on the panel's layout gives it one, so a row made here has
// to be added.
QHBoxLayout* field_row() {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ROW_SPACING);
    return row;
}

}  // namespace

QString region_row_text(int64_t index, const Region& region, const FrameText& time_text) {
    // Rows count from 1 and are padded with zeros to EXPORT_INDEX_DIGITS, so index 0 shows as 1
    // after any leading zeros.
    QString text = QStringLiteral("%1").arg(index + 1, EXPORT_INDEX_DIGITS, 10, QLatin1Char('0')) +
                   QStringLiteral("   ") + time_text(region.start) + QStringLiteral(" \u2013 ") +
                   time_text(region.end);
    if (!region.name.empty()) text += QStringLiteral("   ") + QString::fromStdString(region.name);
    return text;
}

ExportRegionsPanel::ExportRegionsPanel(const std::vector<Region>& regions, int64_t /*sample_rate*/,
                                       FrameText time_text, const QString& start_folder, QWidget* parent)
    : QWidget(parent) {
    setStyleSheet(panel_qss());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(PANEL_SPACING);

    _list = new QListWidget(this);
    _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (size_t i = 0; i < regions.size(); ++i) {
        // Passing the list as parent also appends the row, so no addItem call is needed.
        auto* item = new QListWidgetItem(region_row_text(static_cast<int64_t>(i), regions[i], time_text), _list);
        item->setData(INDEX_ROLE, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(i)));
    }
    // Everything starts selected, so Export without touching the list takes every region.
    _list->selectAll();
    // Stretch 1 gives the list the spare height, while the two rows below keep theirs.
    layout->addWidget(_list, 1);

    QHBoxLayout* folder_row = field_row();
    folder_row->addWidget(new QLabel(QStringLiteral("Folder"), this));
    _folder = new QLineEdit(start_folder, this);
    folder_row->addWidget(_folder, 1);
    _browse = new QPushButton(QStringLiteral("Browse\u2026"), this);
    connect(_browse, &QPushButton::clicked, this, &ExportRegionsPanel::_browse_folder);
    folder_row->addWidget(_browse);
    layout->addLayout(folder_row);

    QHBoxLayout* name_row = field_row();
    name_row->addWidget(new QLabel(QStringLiteral("Prefix"), this));
    _prefix = new QLineEdit(QString::fromUtf8(EXPORT_PREFIX_DEFAULT.data(), static_cast<int>(EXPORT_PREFIX_DEFAULT.size())), this);
    _prefix->setPlaceholderText(QStringLiteral("optional"));
    name_row->addWidget(_prefix, 1);
    _timestamp = new QCheckBox(QStringLiteral("Add timestamp"), this);
    name_row->addWidget(_timestamp);
    layout->addLayout(name_row);
}

std::vector<int64_t> ExportRegionsPanel::selected_indices() const {
    std::vector<int64_t> indices;
    for (const QListWidgetItem* item : _list->selectedItems())
        indices.push_back(static_cast<int64_t>(item->data(INDEX_ROLE).toLongLong()));
    // Qt doesn't promise selectedItems in row order, so the sort restores it: positions 2, 0, 1
    // come back as 0, 1, 2.
    std::sort(indices.begin(), indices.end());
    return indices;
}

ExportRegionsValues ExportRegionsPanel::values() const {
    // Trimming turns a folder or prefix of only spaces into an empty string, and with no row
    // selected the index list is empty.
    return {selected_indices(), _folder->text().trimmed().toStdString(), _prefix->text().trimmed().toStdString(),
            _timestamp->isChecked()};
}

void ExportRegionsPanel::_browse_folder() {
    // Modal, like the editor's other file dialogs.
    const QStringList chosen =
        choose_existing_paths(window(), QStringLiteral("Export Regions To"), _folder->text(), QFileDialog::Directory);
    // An empty answer keeps the folder as typed; otherwise only the first path is used.
    if (!chosen.isEmpty()) _folder->setText(chosen.first());
}

}  // namespace pellisar
