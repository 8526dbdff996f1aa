#pragma once
// The NKS Tags card: its own copy of one file's tags shown in three tabs (the types and
// sub-types to tick, the characters to tick, the text properties), collected back into
// tags with every text sanitised; and the overlay that presents it. GUI thread only.

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>

#include "nks_tags/payload/nks_tags.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class QVBoxLayout;

namespace pellisar {

class OverlayPrompt;

inline constexpr int NKS_COMMENT_H = 64;    // comment box height, pixels
inline constexpr int NKS_LABEL_COL_W = 86;  // width of the field captions, pixels
inline constexpr int NKS_CARD_W = 520;
inline constexpr int NKS_CARD_MIN_H = 460;
inline constexpr int NKS_CARD_MAX_H = 820;

class NksTagCard : public QWidget {
    Q_OBJECT

public:
    NksTagCard(const std::filesystem::path& path, NksTags tags, QWidget* parent = nullptr);

    // What the card shows: the copy's carried fields (ni_internal, tempo, name, present)
    // with the sanitised texts, the ticked [type, sub-type] pairs in tree order (a ticked
    // type without a ticked sub-type as [type]) and the ticked characters in tree order.
    // Types and characters the taxonomy does not list are not in it.
    NksTags collect() const;

    QLabel* note() const { return _note; }
    QTabWidget* tabs() const { return _tabs; }
    QTreeWidget* types_tree() const { return _types; }
    QTreeWidget* characters_tree() const { return _characters; }
    // The single-line field captioned `caption` ("Vendor", "Author", "Device Type",
    // "Product", "Bank", "Sub-Bank"), or null.
    QLineEdit* field(const QString& caption) const;
    QPlainTextEdit* comment_box() const { return _comment; }

private:
    QWidget* _build_types_page();
    QWidget* _build_characters_page();
    QWidget* _build_properties_page();
    QLineEdit* _add_field(QVBoxLayout& page, const QString& caption, const std::string& text);

    NksTags _tags;
    QLabel* _note = nullptr;
    QTabWidget* _tabs = nullptr;
    QTreeWidget* _types = nullptr;
    QTreeWidget* _characters = nullptr;
    std::map<QString, QLineEdit*> _fields;
    QPlainTextEdit* _comment = nullptr;
};

using NksApplyFn = std::function<void(const NksTags& tags)>;

// Reads the file's tags, shows a new card over `parent` titled "NKS Tags" with Cancel and
// "Write to File", 520 pixels wide and as high as the window allows within 460..820.
// "Write to File" collects the card at once and calls `on_apply` with the tags one turn
// of the event loop after the prompt is gone, unless `lifetime` (the owner of `on_apply`;
// absent: the window `parent`) is gone by then; Cancel and Escape call nothing.
OverlayPrompt* show_nks_tags(QWidget* parent, const std::filesystem::path& path, NksApplyFn on_apply,
                             QWidget* blur_target = nullptr, QObject* lifetime = nullptr);

}  // namespace pellisar
