// The window's shortcuts on a platform without a key theme (the offscreen platform,
// like X11 without a desktop's theme, binds Save As to nothing): every standard key
// the window binds has a sequence, the platform's own where it gives one, and the
// Save As key saves the project under a new name.
#include <gtest/gtest.h>

#include <QShortcut>

#include <string>
#include <vector>

#include "editor_e2e_support.h"
#include "main/pellisar_tool_probe.h"
#include "main/project_session.h"

using namespace window_test;
using namespace editor_e2e;

namespace {

struct KeyCase {
    QKeySequence::StandardKey key;
    const char* conventional;  // portable text
};

// The sequences most desktops bind, written out here rather than taken from the code.
const std::vector<KeyCase> WINDOW_KEYS = {
    {QKeySequence::New, "Ctrl+N"},      {QKeySequence::Open, "Ctrl+O"},         {QKeySequence::Save, "Ctrl+S"},
    {QKeySequence::SaveAs, "Ctrl+Shift+S"}, {QKeySequence::Undo, "Ctrl+Z"},     {QKeySequence::Redo, "Ctrl+Shift+Z"},
    {QKeySequence::Close, "Ctrl+W"},    {QKeySequence::Cut, "Ctrl+X"},          {QKeySequence::Copy, "Ctrl+C"},
    {QKeySequence::Paste, "Ctrl+V"},    {QKeySequence::Delete, "Del"},          {QKeySequence::SelectAll, "Ctrl+A"},
};

class StandardKeys : public EditorEndToEnd {
protected:
    QShortcut* shortcut_with(const QKeySequence& key) const {
        for (QShortcut* shortcut : probe(tool).shortcuts())
            if (shortcut->key() == key) return shortcut;
        return nullptr;
    }
};

TEST_F(StandardKeys, EveryStandardKeyOfTheWindowHasASequence) {
    for (const KeyCase& c : WINDOW_KEYS) {
        const QList<QKeySequence> platform = QKeySequence::keyBindings(c.key);
        const QKeySequence expected =
            platform.isEmpty() ? QKeySequence(QString::fromLatin1(c.conventional)) : platform.front();
        SCOPED_TRACE(expected.toString(QKeySequence::PortableText).toStdString());
        EXPECT_NE(shortcut_with(expected), nullptr) << "standard key " << static_cast<int>(c.key);
    }
    for (QShortcut* shortcut : probe(tool).shortcuts()) EXPECT_FALSE(shortcut->key().isEmpty());
}

TEST_F(StandardKeys, TheSaveAsKeySavesTheProjectUnderTheNameTyped) {
    QShortcut* save_as = shortcut_with(QKeySequence::keyBindings(QKeySequence::SaveAs).isEmpty()
                                           ? QKeySequence(QStringLiteral("Ctrl+Shift+S"))
                                           : QKeySequence::keyBindings(QKeySequence::SaveAs).front());
    ASSERT_NE(save_as, nullptr);
    const fs::path folder = harness.dir.path();
    accept_save_dialog_with(folder, QStringLiteral("by key"));
    emit save_as->activated();
    ASSERT_TRUE(probe(tool).session().current_project_path().has_value());
    EXPECT_TRUE(fs::is_regular_file(probe(tool).session().current_project_path()->toStdString()));
    EXPECT_EQ(fs::path(probe(tool).session().current_project_path()->toStdString()).stem(), "by key");
}

}  // namespace
