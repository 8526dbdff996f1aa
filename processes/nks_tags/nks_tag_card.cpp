/*
 * Builds a Qt form from one file's NKS tags and reads the edited values back. The constructor
 * keeps the tags in _tags before the three page builders run, because they fill their widgets from
 * it. collect() copies _tags and overwrites the editable parts from the widgets; _tags itself
 * stays as read. show_nks_tags() reads the file, puts the form in an overlay prompt and, on
 * "apply", collects at once and defers the caller's callback, to which writing the file is left.
 */
#include "nks_tags/nks_tag_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSize>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app_constants/app_constants.h"
#include "helpers_app/path_text.h"
#include "nks_tags/nks_taxonomy.h"
#include "nks_tags/payload/nks_file.h"
#include "nks_tags/payload/nks_sanitize.h"
#include "overlay_ui/deferred_answer.h"
#include "overlay_ui/overlay_prompt.h"
#include "riff_reader/tree_stylesheet.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

constexpr char NOTE_PRESENT[] = "Editing the tags already in this file.";
constexpr char NOTE_ABSENT[] = "This file has no NKS data yet \u2014 applying will create it.";
constexpr char NOTE_TAIL[] = " Changes are written to the file on disk.";

QString tag_text_of(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QString field_qss() {
    return qss_rule(QStringLiteral("QLineEdit"), {{"background-color", COLOR_BG_DARK.text()},
                                                  {"color", COLOR_TEXT_DEFAULT.text()},
                                                  {"border", qss_border(COLOR_BORDER_IDLE)},
                                                  {"border-radius", px(3)},
                                                  {"padding", px(2) + QLatin1Char(' ') + px(4)},
                                                  {"font-size", px(FONT_SIZE_SMALL)}}) +
           qss_rule(QStringLiteral("QLineEdit:focus"), {{"border", qss_border(COLOR_AUDIO)}}) +
           qss_rule(QStringLiteral("QPlainTextEdit"), {{"background-color", COLOR_BG_DARK.text()},
                                                       {"color", COLOR_TEXT_DEFAULT.text()},
                                                       {"border", qss_border(COLOR_BORDER_IDLE)},
                                                       {"border-radius", px(3)},
                                                       {"font-size", px(FONT_SIZE_SMALL)}});
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(qss_declarations({{"color", COLOR_TEXT_DIM.text()}, {"font-size", px(FONT_SIZE_SMALL)}}));
    return label;
}

QTreeWidget* tick_tree(QWidget* parent) {
    auto* tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setStyleSheet(tree_stylesheet());
    return tree;
}

// Ticked or not, checkable, never selected; a type and its sub-types tick independently.
QTreeWidgetItem* tick_item(std::string_view name, bool is_ticked) {
    // Made without a parent: the caller must add it to a tree or to another item, which then owns
    // it.
    auto* item = new QTreeWidgetItem(QStringList{tag_text_of(name)});
    // These flags replace Qt's defaults. Without ItemIsSelectable a row cannot be selected, and
    // without ItemIsAutoTristate Qt does not derive a type's tick from its children.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(0, is_ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Whole entries are compared, length included: with an entry [A, B], asking for {A} is false and
// for {A, B} true. So a file that lists only the pair ticks the sub-type's row and leaves the
// type's row unticked.
bool holds(const std::vector<std::vector<std::string>>& entries, std::vector<std::string_view> wanted) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::vector<std::string>& entry) {
        return std::equal(entry.begin(), entry.end(), wanted.begin(), wanted.end());
    });
}

bool is_ticked(const QTreeWidgetItem& item) { return item.checkState(0) == Qt::Checked; }

}  // namespace

NksTagCard::NksTagCard(const std::filesystem::path& path, NksTags tags, QWidget* parent)
    : QWidget(parent), _tags(std::move(tags)) {
    setStyleSheet(field_qss());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* name = new QLabel(to_qstring(path.filename()), this);
    name->setStyleSheet(qss_declarations({{"color", COLOR_TEXT_DEFAULT.text()},
                                          {"font-size", px(FONT_SIZE_BODY)},
                                          {"font-weight", QStringLiteral("bold")}}));
    layout->addWidget(name);
    _note =
        caption(QString::fromUtf8(_tags.present ? NOTE_PRESENT : NOTE_ABSENT) + QString::fromLatin1(NOTE_TAIL), this);
    _note->setWordWrap(true);
    layout->addWidget(_note);

    _tabs = new QTabWidget(this);
    _tabs->addTab(_build_types_page(), QStringLiteral("TYPES"));
    _tabs->addTab(_build_characters_page(), QStringLiteral("CHARACTERS"));
    _tabs->addTab(_build_properties_page(), QStringLiteral("PROPERTIES"));
    layout->addWidget(_tabs, 1);
}

// Rows come from the taxonomy, not from the file: an entry the taxonomy does not list gets no row,
// and since collect() rebuilds the list from the rows, it drops out there.
QWidget* NksTagCard::_build_types_page() {
    _types = tick_tree(this);
    for (const NksType& type : NKS_TAXONOMY.types) {
        QTreeWidgetItem* type_item = tick_item(type.name, holds(_tags.types, {type.name}));
        // Added to the tree before setExpanded() below, because Qt keeps the expanded state in the
        // view and ignores the call on an item outside one.
        _types->addTopLevelItem(type_item);
        for (std::string_view sub_type : type.sub_types) {
            type_item->addChild(tick_item(sub_type, holds(_tags.types, {type.name, sub_type})));
        }
        // Opens the type when an entry starts with its name, alone or with a sub-type. For [A, B]
        // the row of A is unticked, so without this the tick on B would stay hidden under a closed
        // row.
        const bool mentioned = std::any_of(_tags.types.begin(), _tags.types.end(), [&](const auto& entry) {
            return !entry.empty() && entry.front() == type.name;
        });
        type_item->setExpanded(mentioned);
    }
    return _types;
}

QWidget* NksTagCard::_build_characters_page() {
    _characters = tick_tree(this);
    for (std::string_view character : NKS_TAXONOMY.characters) {
        const bool held =
            std::find(_tags.characters.begin(), _tags.characters.end(), character) != _tags.characters.end();
        _characters->addTopLevelItem(tick_item(character, held));
    }
    return _characters;
}

// The captions double as the keys of _fields and must match, letter for letter, those collect()
// looks up. The comment box is multi-line and is kept in _comment instead.
QWidget* NksTagCard::_build_properties_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(4);
    _add_field(*layout, QStringLiteral("Vendor"), _tags.vendor);
    _add_field(*layout, QStringLiteral("Author"), _tags.author);
    _add_field(*layout, QStringLiteral("Device Type"), _tags.device_type);
    _add_field(*layout, QStringLiteral("Product"), _tags.bankchain[0]);
    _add_field(*layout, QStringLiteral("Bank"), _tags.bankchain[1]);
    _add_field(*layout, QStringLiteral("Sub-Bank"), _tags.bankchain[2]);
    layout->addWidget(caption(QStringLiteral("Comment"), page));
    _comment = new QPlainTextEdit(tag_text_of(_tags.comment), page);
    _comment->setFixedHeight(NKS_COMMENT_H);
    layout->addWidget(_comment);
    layout->addStretch(1);
    return page;
}

// Label and field start as children of the card; adding the row to the page's layout, which is
// already set on the page, makes Qt move them to the page widget.
QLineEdit* NksTagCard::_add_field(QVBoxLayout& page, const QString& caption_text, const std::string& text) {
    auto* row = new QHBoxLayout();
    QLabel* label = caption(caption_text, this);
    label->setFixedWidth(NKS_LABEL_COL_W);
    row->addWidget(label);
    auto* field = new QLineEdit(this);
    // Qt also cuts text passed to setText() to this length, so a longer value from the file is
    // shown, and later collected, shortened.
    field->setMaxLength(static_cast<int>(NKS_FIELD_MAX));
    field->setText(tag_text_of(text));
    row->addWidget(field, 1);
    page.addLayout(row);
    _fields[caption_text] = field;
    return field;
}

QLineEdit* NksTagCard::field(const QString& caption_text) const {
    const auto found = _fields.find(caption_text);
    return found == _fields.end() ? nullptr : found->second;
}

NksTags NksTagCard::collect() const {
    NksTags out = _tags;
    // Each caption passed here must be one that _build_properties_page() added, since field()
    // gives null for others and its result is dereferenced at once.
    const auto sanitized = [this](const char* caption_text) {
        return sanitize_field(field(QString::fromLatin1(caption_text))->text().toStdString());
    };
    out.vendor = sanitized("Vendor");
    out.author = sanitized("Author");
    out.device_type = sanitized("Device Type");
    out.bankchain = {sanitized("Product"), sanitized("Bank"), sanitized("Sub-Bank")};
    out.comment = sanitize_comment(_comment->toPlainText().toStdString());

    out.types.clear();
    for (int t = 0; t < _types->topLevelItemCount(); ++t) {
        const QTreeWidgetItem& type_item = *_types->topLevelItem(t);
        const std::string type = type_item.text(0).toStdString();
        bool any_sub_type = false;
        for (int s = 0; s < type_item.childCount(); ++s) {
            if (!is_ticked(*type_item.child(s))) continue;
            out.types.push_back({type, type_item.child(s)->text(0).toStdString()});
            any_sub_type = true;
        }
        // A type stands alone only when no sub-type of it is ticked: with B and C ticked under A
        // the result is [A, B] and [A, C] whether or not A is ticked, while A ticked by itself
        // gives [A].
        if (!any_sub_type && is_ticked(type_item)) out.types.push_back({type});
    }
    out.characters.clear();
    for (int c = 0; c < _characters->topLevelItemCount(); ++c) {
        if (is_ticked(*_characters->topLevelItem(c)))
            out.characters.push_back(_characters->topLevelItem(c)->text(0).toStdString());
    }
    return out;
}

OverlayPrompt* show_nks_tags(QWidget* parent, const std::filesystem::path& path, NksApplyFn on_apply,
                             QWidget* blur_target, QObject* lifetime) {
    auto* card = new NksTagCard(path, read_nks(path));
    auto* prompt = new OverlayPrompt(parent, blur_target);
    // The minimum is applied last and wins: 1000 available gives 820, 600 gives 600, and 300 gives
    // 460, more than is available.
    const int height = std::max(NKS_CARD_MIN_H, std::min(NKS_CARD_MAX_H, OverlayPrompt::available_card_height(parent)));
    const std::vector<PromptButton> buttons = {
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), QString::fromLatin1(OverlayPrompt::BUTTON_NEUTRAL)},
        {QStringLiteral("Write to File"), QStringLiteral("apply"), QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)},
    };
    // The QPointer turns null when the card is deleted, so the handler can test it instead of
    // touching a deleted widget.
    QPointer<NksTagCard> reading(card);
    const QPointer<QObject> owner(lifetime ? lifetime : parent);
    prompt->show_prompt(
        QStringLiteral("NKS Tags"), QString(), buttons,
        [reading, owner, on_apply = std::move(on_apply)](const QString& role) {
            if (role != QLatin1String("apply") || !reading || !on_apply) return;
            // Collected now, while the widgets exist; written after the overlay's handler.
            const NksTags chosen = reading->collect();
            // Callback and tags are captured by value, so the deferred call depends neither on the
            // card nor on this handler still existing.
            answer_on_next_turn(owner, [on_apply, chosen] { on_apply(chosen); });
        },
        {}, card, QSize(NKS_CARD_W, height));
    return prompt;
}

}  // namespace pellisar
