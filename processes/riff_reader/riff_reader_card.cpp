/*
 * Builds a card whose tree mirrors the node tree returned by `parse_riff`, one item per node with
 * label and value as its columns. The constructor lays out the widgets, connects the mode selector
 * to `reload` and calls it once; from then on each change of mode clears the tree and fills it
 * from a new parse. `show_riff_reader` wraps a new card in an overlay and picks its height.
 */
#include "riff_reader/riff_reader_card.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSize>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "app_constants/app_constants.h"
#include "helpers_app/path_text.h"
#include "overlay_ui/overlay_prompt.h"
#include "riff_reader/report/parse_riff.h"
#include "riff_reader/tree_stylesheet.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

constexpr char MODE_TIP[] =
    "Readable parses known chunks; the raw views dump the first bytes of each chunk as hex or ASCII.";
constexpr char ON_DISK_NOTE[] = "Showing the file as it is saved on disk \u2014 unsaved edits are not included.";

QString card_text_of(const std::string& utf8) { return QString::fromStdString(utf8); }

QLabel* dim_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(qss_declarations({{"color", COLOR_TEXT_DIM.text()}, {"font-size", px(FONT_SIZE_SMALL)}}));
    return label;
}

// Fills `item` from `node`, then recurses depth first, so rows keep the order of the report. Each
// child is constructed with its parent item, which attaches it and makes the parent its owner;
// that is why the bare `new` needs no matching delete.
void add_rows(QTreeWidgetItem& item, const riff::Node& node) {
    item.setText(0, card_text_of(node.label));
    item.setText(1, card_text_of(node.value));
    if (node.kind == riff::NodeKind::warn || node.kind == riff::NodeKind::error) {
        const QColor colour = node.kind == riff::NodeKind::warn ? COLOR_WARNING.color() : COLOR_ERROR.color();
        item.setForeground(0, colour);
        item.setForeground(1, colour);
    }
    for (const riff::Node& child : node.children)
        add_rows(*new QTreeWidgetItem(&item), child);
}

}  // namespace

RiffReaderCard::RiffReaderCard(std::filesystem::path path, QWidget* parent) : QWidget(parent), _path(std::move(path)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* head = new QHBoxLayout();
    auto* name = new QLabel(to_qstring(_path.filename()), this);
    name->setToolTip(to_qstring(_path));
    name->setStyleSheet(qss_declarations({{"color", COLOR_TEXT_DEFAULT.text()},
                                          {"font-size", px(FONT_SIZE_BODY)},
                                          {"font-weight", QStringLiteral("bold")}}));
    head->addWidget(name, 1);
    head->addWidget(dim_label(QStringLiteral("View:"), this));
    _mode = new QComboBox(this);
    // The texts added here are also the mode values that `reload` passes to `parse_riff`, so
    // rewording an entry changes the argument and not just the display.
    for (std::string_view mode : riff::MODES)
        _mode->addItem(QString::fromLatin1(mode.data(), int(mode.size())));
    _mode->setToolTip(QString::fromLatin1(MODE_TIP));
    _mode->setCursor(Qt::PointingHandCursor);
    head->addWidget(_mode);
    layout->addLayout(head);

    QLabel* note = dim_label(QString::fromUtf8(ON_DISK_NOTE), this);
    note->setWordWrap(true);
    layout->addWidget(note);

    _tree = new QTreeWidget(this);
    _tree->setColumnCount(2);
    _tree->setHeaderLabels({QStringLiteral("Chunk"), QStringLiteral("Value")});
    _tree->setAlternatingRowColors(false);
    _tree->setRootIsDecorated(true);
    // Lets the view take one row's height for all rows, which spares measuring each one in a long
    // report; it holds only while rows stay equally high.
    _tree->setUniformRowHeights(true);
    _tree->setStyleSheet(tree_stylesheet());
    _tree->header()->setStretchLastSection(true);
    layout->addWidget(_tree, 1);

    // Connected after the selector is filled and the tree exists: the first item added to an empty
    // combo box changes its current text, which would otherwise run `reload` with a null `_tree`.
    // The first report therefore needs the explicit call below.
    connect(_mode, &QComboBox::currentTextChanged, this, &RiffReaderCard::reload);
    reload();
}

void RiffReaderCard::reload() {
    // Deletes the items of the previous report, so item pointers taken from the tree do not
    // survive a reload.
    _tree->clear();
    const riff::Node report = riff::parse_riff(_path, _mode->currentText().toStdString());
    auto* root = new QTreeWidgetItem(_tree);
    add_rows(*root, report);
    _tree->expandAll();
    _tree->setCurrentItem(root);
    // Comes after expanding, because rows under a collapsed parent are not measured.
    _tree->resizeColumnToContents(0);
}

OverlayPrompt* show_riff_reader(QWidget* parent, const std::filesystem::path& path, QWidget* blur_target) {
    auto* card = new RiffReaderCard(path);
    auto* prompt = new OverlayPrompt(parent, blur_target);
    // The lower bound is applied last and wins: 400 available gives 520, 700 gives 700 and 1200
    // gives 900.
    const int height =
        std::max(RIFF_CARD_MIN_H, std::min(RIFF_CARD_MAX_H, OverlayPrompt::available_card_height(parent)));
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Close"), QStringLiteral("ok"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)},
    };
    prompt->show_prompt(
        QStringLiteral("RIFF Reader"), QString(), buttons, [](const QString&) {}, {}, card, QSize(RIFF_CARD_W, height));
    return prompt;
}

}  // namespace pellisar
