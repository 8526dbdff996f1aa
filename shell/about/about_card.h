#pragma once
// The About card: the logo drawn at the screen's pixel density, the version line, the
// credits, a scrollable acknowledgements box and the website link, shown in an
// OverlayPrompt with one Close button. GUI thread only; nothing here writes to the log.

#include <QString>
#include <QWidget>

#include "helpers_app/file_manager.h"

class QLabel;
class QTextBrowser;

namespace pellisar {

class OverlayPrompt;

// Builds the card's rows top to bottom (logo, version, credits, acknowledgements, link),
// leaving out a missing or unparsable logo, empty credits, the acknowledgements unless
// `show_attribution`, and an empty website. The link opens only http and https
// addresses, through `url_opener` (the desktop's browser by default).
class AboutCard : public QWidget {
    Q_OBJECT

public:
    explicit AboutCard(const QString& logo_path, const QString& version_text,
                       const QString& credits = {}, const QString& website = {},
                       double dpr = 1.0, QWidget* parent = nullptr,
                       bool show_attribution = false);

    // Replaces how the website link is opened (tests, hosts without a desktop).
    void set_url_opener(UrlOpener opener) { _url_opener = std::move(opener); }

    // The rows; null when left out.
    QLabel* logo_label() const { return _logo; }
    QLabel* version_label() const { return _version; }
    QLabel* credits_label() const { return _credits; }
    QTextBrowser* attribution_box() const { return _ack; }
    QLabel* website_label() const { return _link; }

    // Opens `link` when it is an http or https address; gives whether it was handed on.
    bool open_link(const QString& link);

private:
    QLabel* _logo = nullptr;
    QLabel* _version = nullptr;
    QLabel* _credits = nullptr;
    QTextBrowser* _ack = nullptr;
    QLabel* _link = nullptr;
    UrlOpener _url_opener = open_url_on_desktop;
};

// The card's style sheet from the live palette.
QString about_card_stylesheet();

// The acknowledgements of ABOUT_ATTRIBUTION as rich text, closed by the note in italics.
QString attribution_html();

// The card height: ABOUT_CARD_BASE_H, plus ABOUT_LOGO_SIZE + 8 with a logo, ABOUT_ROW_H
// with credits and ABOUT_ACK_H with the acknowledgements.
int card_height(bool has_logo, bool has_credits, bool has_ack = false);

// Builds the card with the acknowledgements and shows it in a new prompt over `parent`
// titled APP_NAME with one "Close" (role "ok", primary); gives the prompt, which deletes
// itself when closed.
OverlayPrompt* show_about(QWidget* parent, const QString& logo_path, const QString& version_text,
                          const QString& credits, const QString& website, QWidget* blur_target,
                          double dpr);

}  // namespace pellisar
