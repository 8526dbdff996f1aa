/*
 * Stacks the About rows in a vertical layout and creates a row's widget only when it has content,
 * so a null member means the row is absent. `show_about` relies on that: it builds the card first,
 * asks which rows exist and passes the answers to `card_height` to size the overlay. The style
 * sheet finds the rows by object name, and the acknowledgements are generated as HTML from a
 * constant table. A click on the website link goes through `open_link`, which checks the address
 * before calling the opener.
 */
#include "about/about_card.h"

#include <QLabel>
#include <QPalette>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "about/svg_pixmap.h"
#include "app_constants/app_constants.h"
#include "overlay_ui/overlay_prompt.h"

namespace pellisar {

namespace {

constexpr int CARD_ROW_SPACING = 8;

// Joins the non-empty parts with dashes: a name with an empty `who` and the licence "MIT" gives
// "name — MIT<br>". The fields are dereferenced to test for emptiness, so an unused one must be an
// empty string and not null. Each part is escaped because the result is set as HTML.
QString entry_html(const AttributionEntry& entry) {
    QStringList details;
    if (*entry.who) details << QString::fromUtf8(entry.who).toHtmlEscaped();
    if (*entry.licence) details << QString::fromUtf8(entry.licence).toHtmlEscaped();
    QString line = QString::fromUtf8(entry.name).toHtmlEscaped();
    if (!details.isEmpty()) line += QString::fromUtf8(" — ") + details.join(QString::fromUtf8(" — "));
    return line + QStringLiteral("<br>");
}

// `object_name` must match a `#` selector in `about_card_stylesheet`, or the label loses its
// colour and size.
QLabel* centred_label(const QString& text, const QString& object_name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

QString about_card_stylesheet() {
    // The arguments fill %1 to %7 by position, so their order matters; %3, %4 and %7 each serve
    // several rules. The one call with all arguments replaces the markers in a single pass.
    return QStringLiteral(
               "QLabel { background: transparent; }"
               "QLabel#AboutVersion { color: %1; font-size: %2px; font-weight: bold; }"
               "QLabel#AboutCredits { color: %3; font-size: %4px; }"
               "QLabel#AboutLink { color: %5; font-size: %4px; }"
               "QTextBrowser#AboutAck { background: %6; border: 1px solid %7; border-radius: 4px;"
               " color: %3; font-size: %4px; padding: 6px; }"
               "QTextBrowser#AboutAck QScrollBar:vertical { background: transparent; border: none;"
               " width: 8px; margin: 0px; }"
               "QTextBrowser#AboutAck QScrollBar::handle:vertical { background: %7; min-height: 20px;"
               " border-radius: 4px; }"
               "QTextBrowser#AboutAck QScrollBar::add-line:vertical,"
               " QTextBrowser#AboutAck QScrollBar::sub-line:vertical { height: 0px; }")
        .arg(COLOR_TEXT_DEFAULT.text(), QString::number(FONT_SIZE_BODY), COLOR_TEXT_DIM.text(),
             QString::number(FONT_SIZE_SMALL), COLOR_AUDIO.text(), COLOR_BG_DEEP.text(),
             COLOR_BORDER_IDLE.text());
}

QString attribution_html() {
    QString html;
    for (const AttributionGroup& group : ABOUT_ATTRIBUTION) {
        // Both markers are filled by one call, so a heading that contains a percent marker is not
        // substituted again.
        html += QStringLiteral("<b style='color:%1;'>%2</b><br>")
                    .arg(COLOR_TEXT_DEFAULT.text(), QString::fromUtf8(group.heading).toHtmlEscaped());
        for (int i = 0; i < group.count; ++i) html += entry_html(group.entries[i]);
        html += QStringLiteral("<br>");
    }
    return html + QStringLiteral("<i>%1</i>").arg(QString::fromUtf8(ABOUT_ATTRIBUTION_NOTE).toHtmlEscaped());
}

// Has to follow the rows the constructor creates. The website link has no parameter here, so the
// height is the same with or without it.
int card_height(bool has_logo, bool has_credits, bool has_ack) {
    int height = ABOUT_CARD_BASE_H;
    if (has_logo) height += ABOUT_LOGO_SIZE + CARD_ROW_SPACING;
    if (has_credits) height += ABOUT_ROW_H;
    if (has_ack) height += ABOUT_ACK_H;
    return height;
}

AboutCard::AboutCard(const QString& logo_path, const QString& version_text, const QString& credits,
                     const QString& website, double dpr, QWidget* parent, bool show_attribution)
    : QWidget(parent) {
    setStyleSheet(about_card_stylesheet());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(CARD_ROW_SPACING);

    // A logo that cannot be rendered leaves `_logo` null and takes no space in the layout.
    if (const std::optional<QPixmap> pixmap = render_svg_pixmap(logo_path, ABOUT_LOGO_SIZE, dpr)) {
        _logo = new QLabel(this);
        _logo->setFixedSize(ABOUT_LOGO_SIZE, ABOUT_LOGO_SIZE);
        _logo->setAlignment(Qt::AlignCenter);
        _logo->setPixmap(*pixmap);
        layout->addWidget(_logo, 0, Qt::AlignHCenter);
    }

    _version = centred_label(version_text, QStringLiteral("AboutVersion"), this);
    layout->addWidget(_version);

    if (!credits.isEmpty()) {
        _credits = centred_label(credits, QStringLiteral("AboutCredits"), this);
        _credits->setWordWrap(true);
        layout->addWidget(_credits);
    }

    if (show_attribution) {
        _ack = new QTextBrowser(this);
        _ack->setObjectName(QStringLiteral("AboutAck"));
        _ack->setReadOnly(true);
        // Keeps a click from making the box navigate away from its text.
        _ack->setOpenLinks(false);
        _ack->setOpenExternalLinks(false);
        // The same constant that `card_height` adds for this row; longer text scrolls inside the
        // box.
        _ack->setFixedHeight(ABOUT_ACK_H);
        _ack->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _ack->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        _ack->setHtml(attribution_html());
        layout->addWidget(_ack);
    }

    if (!website.isEmpty()) {
        // Escaping also covers double quotes, so the address cannot end the `href` attribute
        // early; an `&` in a query becomes `&amp;` and is decoded again when the label parses the
        // HTML.
        const QString escaped = website.toHtmlEscaped();
        _link = centred_label(QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped),
                              QStringLiteral("AboutLink"), this);
        _link->setTextFormat(Qt::RichText);
        // QLabel emits `linkActivated` only while it does not open links itself, so turning this
        // on would bypass `open_link`.
        _link->setOpenExternalLinks(false);
        _link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        _link->setCursor(Qt::PointingHandCursor);
        // Anchors in rich text take their colour from the palette's Link role, not from the style
        // sheet's `color`.
        QPalette palette = _link->palette();
        palette.setColor(QPalette::Link, COLOR_AUDIO.color());
        _link->setPalette(palette);
        connect(_link, &QLabel::linkActivated, this, &AboutCard::open_link);
        layout->addWidget(_link);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool AboutCard::open_link(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, another scheme such as `mailto`, an empty host or an unset
    // opener all give false, and the opener is not called. Past this test the result is the
    // opener's own.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        url.host().isEmpty() || !_url_opener) {
        return false;
    }
    return _url_opener(url);
}

OverlayPrompt* show_about(QWidget* parent, const QString& logo_path, const QString& version_text,
                          const QString& credits, const QString& website, QWidget* blur_target,
                          double dpr) {
    // Built before the height is computed, so that a logo that failed to render adds nothing to
    // it.
    auto* card = new AboutCard(logo_path, version_text, credits, website, dpr, nullptr, true);
    const int height = card_height(card->logo_label() != nullptr, card->credits_label() != nullptr,
                                   card->attribution_box() != nullptr);
    auto* prompt = new OverlayPrompt(parent, blur_target);
    prompt->show_prompt(QString::fromUtf8(APP_NAME), QString(),
                        {{QStringLiteral("Close"), QStringLiteral("ok"),
                          QString::fromLatin1(OverlayPrompt::BUTTON_PRIMARY)}},
                        [](const QString&) {}, {}, card, QSize(ABOUT_CARD_W, height));
    return prompt;
}

}  // namespace pellisar
