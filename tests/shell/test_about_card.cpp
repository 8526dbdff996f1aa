// The About card: SVG rendering at device pixels, the logo status, the rows the card
// really has and their height, the acknowledgements, the link and the About prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "about/about_card.h"
#include "about/svg_pixmap.h"
#include "app_constants/app_constants.h"
#include "overlay_ui/overlay_prompt.h"
#include "temp_dir.h"

using namespace pellisar;

namespace {

// Renders small SVG files from a temporary folder, builds the card on its own, then opens it as a
// prompt over a real window. The same files serve all three levels: a 400 by 200 logo that
// renders, a file that exists but does not parse, and a name that is never written. What the
// status and rendering tests show about a logo decides which rows the card has, and those rows
// decide the height that the prompt tests measure. The acknowledgement tests need no files and
// compare the generated text with the table it lists.
void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A solid rectangle filling the whole native area, so coverage shows the drawing's box.
std::string solid_svg(int width, int height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\"><rect x=\"0\" y=\"0\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
           "\" fill=\"#ff0000\"/></svg>";
}

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

class AboutTest : public ::testing::Test {
protected:
    // The logo is twice as wide as it is high, so a renderer that stretched it to the square would
    // fail the proportion test. The broken file has to exist, since only then can "invalid" be
    // told from "missing".
    AboutTest() {
        logo = dir.path() / "logo.svg";
        write_file(logo, solid_svg(400, 200));
        write_file(dir.path() / "broken.svg", "<svg this is not xml");
    }
    // No event loop runs between tests, so widgets handed to deleteLater() would linger into the
    // next one. Flushing here clears them, and a derived fixture's window is already destroyed by
    // the time this body runs.
    ~AboutTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TempDir dir;
    std::filesystem::path logo;
};

// A side of 180 at ratio 2.0 gives 360 device pixels. The 400 by 200 drawing is scaled by 0.9 to
// 360 by 180, which leaves (360 - 180) / 2 = 90 clear rows above and below.
TEST_F(AboutTest, WideSvgKeepsItsProportionsAtDevicePixels) {
    const std::optional<QPixmap> pixmap = render_svg_pixmap(qpath(logo), 180, 2.0);
    ASSERT_TRUE(pixmap.has_value());
    EXPECT_EQ(pixmap->size(), QSize(360, 360));
    EXPECT_DOUBLE_EQ(pixmap->devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap->deviceIndependentSize(), QSizeF(180, 180));
    const QImage image = pixmap->toImage();
    // The drawing is 360 by 180 at y 90: rows 90..269 covered, the bands above and below clear.
    for (const int y : {0, 88}) EXPECT_EQ(qAlpha(image.pixel(180, y)), 0) << y;
    // The probes keep a row away from the edges at 90 and 270, where smoothing may leave partial
    // alpha.
    for (const int y : {91, 180, 268}) EXPECT_EQ(qAlpha(image.pixel(180, y)), 255) << y;
    for (const int y : {271, 359}) EXPECT_EQ(qAlpha(image.pixel(180, y)), 0) << y;
    // Columns 1 and 358 show that the drawing spans the full width, so the clear bands come from
    // its proportions and not from a margin.
    EXPECT_EQ(qAlpha(image.pixel(1, 180)), 255);
    EXPECT_EQ(qAlpha(image.pixel(358, 180)), 255);
}

// Unclamped, 180 at 0.25 would be 45 pixels; the floor of 0.5 makes it 90, and the pixmap must
// report the ratio really used or its logical size would no longer be 180.
TEST_F(AboutTest, PixelRatioBelowOneHalfCountsAsOneHalf) {
    const std::optional<QPixmap> pixmap = render_svg_pixmap(qpath(logo), 180, 0.25);
    ASSERT_TRUE(pixmap.has_value());
    EXPECT_EQ(pixmap->size(), QSize(90, 90));
    EXPECT_DOUBLE_EQ(pixmap->devicePixelRatio(), 0.5);
}

TEST_F(AboutTest, SvgStatusAndRenderingOfUnusableFiles) {
    struct Case {
        QString path;
        QString status;
    };
    // A folder counts as missing although the path exists, so existence alone is not enough for a
    // usable logo.
    const Case cases[] = {
        {QString(), "missing"},
        {qpath(dir.path() / "absent.svg"), "missing"},
        {qpath(dir.path()), "missing"},
        {qpath(dir.path() / "broken.svg"), "invalid"},
        {qpath(logo), "ok"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(svg_status(c.path), c.status) << c.path.toStdString();
        // A pixmap must come back exactly when the status is "ok"; callers can then rely on either
        // answer to decide whether there is a logo.
        EXPECT_EQ(render_svg_pixmap(c.path, 64).has_value(), c.status == QLatin1String("ok")) << c.path.toStdString();
    }
}

// The logo's share does not depend on the other rows: 550 - 362 and 378 - 190 are both 188.
TEST_F(AboutTest, CardHeightAddsTheRowsItHas) {
    EXPECT_EQ(card_height(true, true, true), 550);
    EXPECT_EQ(card_height(false, true, true), 362);
    EXPECT_EQ(card_height(false, false), 190);
    EXPECT_EQ(card_height(true, false), 378);
}

TEST_F(AboutTest, CardRowsInOrderAndLeftOutWhenEmpty) {
    AboutCard full(qpath(logo), "Version 0.1.4 Beta", "Made by us", "https://example.org/", 1.0, nullptr, true);
    const auto* layout = qobject_cast<QVBoxLayout*>(full.layout());
    ASSERT_NE(layout, nullptr);
    std::vector<QWidget*> rows;
    // A spacer or nested layout has no widget and would enter the list as null, so the comparison
    // also proves that nothing but the five rows is in the layout.
    for (int i = 0; i < layout->count(); ++i) rows.push_back(layout->itemAt(i)->widget());
    const std::vector<QWidget*> expected = {full.logo_label(), full.version_label(), full.credits_label(),
                                            full.attribution_box(), full.website_label()};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(full.logo_label()->size(), QSize(180, 180));
    EXPECT_EQ(full.attribution_box()->height(), 150);
    EXPECT_EQ(full.website_label()->text(), QStringLiteral("<a href=\"https://example.org/\">https://example.org/</a>"));

    // An unusable logo and the omitted arguments create no label at all, rather than an empty one
    // that would still take up space. The version then moves up to index 0.
    AboutCard bare(qpath(dir.path() / "absent.svg"), "Version 0.1.4");
    EXPECT_EQ(bare.logo_label(), nullptr);
    EXPECT_EQ(bare.credits_label(), nullptr);
    EXPECT_EQ(bare.attribution_box(), nullptr);
    EXPECT_EQ(bare.website_label(), nullptr);
    EXPECT_EQ(bare.layout()->itemAt(0)->widget(), bare.version_label());
}

TEST_F(AboutTest, AcknowledgementsNameTheLibrariesOfTheBuildWithTheirLicences) {
    const QString html = attribution_html();
    const char* named[][2] = {
        {"Qt 6", "LGPL-3.0"},          {"SDL2", "zlib"},
        {"msgpack-cxx", "BSL-1.0"},    {"FFTW 3", "GPL-2.0-or-later"},
        {"nlohmann-json", "MIT"},      {"Font Awesome Free 5.15.4", "icons CC BY 4.0, font OFL-1.1"},
    };
    for (const auto& [name, licence] : named) {
        // The dash after the name ties the match to the start of an entry, so a name merely
        // mentioned elsewhere is not taken for it. The licence must close the text before the next
        // line break, whatever stands between the two.
        const qsizetype at = html.indexOf(QString::fromUtf8(name) + QString::fromUtf8(" — "));
        ASSERT_GE(at, 0) << name;
        const qsizetype line_end = html.indexOf(QStringLiteral("<br>"), at);
        EXPECT_TRUE(html.mid(at, line_end - at).endsWith(QString::fromUtf8(" — ") + QString::fromUtf8(licence))) << name;
    }
    for (const char* heading : {"Audio", "DSP and maths", "Interface"}) {
        // The end of a tag before the word and the closing bold after it make this match a
        // heading, not the word "Audio" inside an entry.
        EXPECT_TRUE(html.contains(QStringLiteral("'>%1</b><br>").arg(QString::fromUtf8(heading)))) << heading;
    }
    EXPECT_TRUE(html.endsWith(QStringLiteral("<i>%1</i>").arg(QString::fromUtf8(ABOUT_ATTRIBUTION_NOTE))));
}

// The closing note names the licences of the entries above it, no more and no fewer.
TEST_F(AboutTest, ClosingNoteNamesExactlyTheLicencesOfTheAcknowledgements) {
    const QString note = QString::fromUtf8(ABOUT_ATTRIBUTION_NOTE);
    const QString head = QStringLiteral("Portions of this software use libraries under the ");
    const QString tail = QStringLiteral(" licences.");
    ASSERT_TRUE(note.startsWith(head) && note.endsWith(tail)) << note.toStdString();
    QString list = note.mid(head.size(), note.size() - head.size() - tail.size());
    // Turning the last " and " into a comma lets one split handle the whole list: "A, B and C"
    // becomes three names. A licence whose own name held " and " would be cut in two here.
    list.replace(QStringLiteral(" and "), QStringLiteral(", "));
    QStringList named = list.split(QStringLiteral(", "));
    std::sort(named.begin(), named.end());

    // An entry may give several licences ("icons CC BY 4.0, font OFL-1.1").
    QStringList held;
    for (const AttributionGroup& group : ABOUT_ATTRIBUTION) {
        for (int i = 0; i < group.count; ++i) {
            // "icons CC BY 4.0, font OFL-1.1" splits in two, and each part loses its leading word,
            // leaving "CC BY 4.0" and "OFL-1.1". An empty licence yields one empty part, which is
            // skipped.
            for (QString part : QString::fromUtf8(group.entries[i].licence).split(QStringLiteral(", "))) {
                for (const char* what : {"icons ", "font "})
                    if (part.startsWith(QLatin1String(what))) part = part.mid(qsizetype(std::strlen(what)));
                if (!part.isEmpty() && !held.contains(part)) held << part;
            }
        }
    }
    std::sort(held.begin(), held.end());
    // Repeats are dropped from the table's side only, so a licence named twice in the note fails
    // as well as one left out or added.
    EXPECT_EQ(named, held) << note.toStdString();
}

TEST_F(AboutTest, TheLinkOpensOnlyWebAddresses) {
    AboutCard card(QString(), "Version 1", QString(), "https://example.org/");
    std::vector<QUrl> opened;
    // The opener records addresses instead of starting a browser. The final comparison proves that
    // the refused ones never reached it, which the return values alone would not.
    card.set_url_opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(card.open_link("https://example.org/"));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/true", ""}) {
        EXPECT_FALSE(card.open_link(QString::fromUtf8(bad))) << bad;
    }
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://example.org/")});
}

// The window is taller than the 550 pixel card, so a full card has room without scrolling. It must
// be active before a prompt opens, because without an active window there is no focus widget to
// send keys to.
class AboutPromptTest : public AboutTest {
protected:
    AboutPromptTest() {
        window.resize(1200, 700);
        view = new QWidget(&window);
        view->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    QWidget* view = nullptr;
};

TEST_F(AboutPromptTest, AFullCardIs420By550AndDoesNotScroll) {
    OverlayPrompt* prompt =
        show_about(&window, qpath(logo), "Version 0.1.4 Beta", "Made by us", "https://example.org/", view, 1.0);
    EXPECT_EQ(prompt->card()->size(), QSize(420, 550));
    EXPECT_FALSE(prompt->content_scrolls());
    EXPECT_EQ(prompt->card()->findChild<QLabel*>(QStringLiteral("Title"))->text(), QStringLiteral("TALVENMARK - PELLISAR"));
    EXPECT_EQ(prompt->primary_button()->text(), QStringLiteral("CLOSE"));
    EXPECT_NE(view->graphicsEffect(), nullptr);
}

// The website row adds no height: the second case has none and is still 550. Leaving out the
// credits takes off 22, from 362 to 340, and a broken logo counts for as little as an absent one.
TEST_F(AboutPromptTest, HeightFollowsTheRowsTheCardReallyHas) {
    struct Case {
        QString logo;
        QString credits;
        QString website;
        int height;
    };
    const Case cases[] = {
        {qpath(dir.path() / "absent.svg"), "Made by us", "https://example.org/", 362},
        {qpath(logo), "Made by us", QString(), 550},
        {qpath(dir.path() / "broken.svg"), QString(), QString(), 340},
    };
    for (const Case& c : cases) {
        OverlayPrompt* prompt = show_about(&window, c.logo, "Version 1", c.credits, c.website, nullptr, 1.0);
        EXPECT_EQ(prompt->card()->height(), c.height);
        // Each prompt is dismissed before the next opens, so they do not stack up over the same
        // window.
        prompt->dismiss();
    }
}

TEST_F(AboutPromptTest, EscClosesItAndTheViewIsNoLongerBlurred) {
    QPointer<OverlayPrompt> prompt = show_about(&window, qpath(logo), "Version 1", QString(), QString(), view, 2.0);
    ASSERT_NE(view->graphicsEffect(), nullptr);
    // The key goes to whichever widget has the focus, so this also checks that opening the prompt
    // put the focus where Esc reaches it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_EQ(view->graphicsEffect(), nullptr);
}

}  // namespace
