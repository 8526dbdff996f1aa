// Walking a window's re-theme hooks.

#include <gtest/gtest.h>

#include <QWidget>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "theme/theme_hooks.h"

namespace pellisar {
namespace {

// Builds a small widget tree in which each hooked widget appends its name to one shared vector,
// then checks that vector, the returned count and the captured log after a single walk.
std::vector<std::string> g_order;

class HookedWidget : public QWidget, public ThemeHook {
public:
    HookedWidget(std::string name, QWidget* parent, bool fails = false)
        : QWidget(parent), _name(std::move(name)), _fails(fails) {}
    void _apply_theme() override {
        g_order.push_back(_name);
        // The name is already recorded when this throws, so a failing hook still shows its place
        // in the order.
        if (_fails) throw std::runtime_error("no palette");
    }

private:
    std::string _name;
    bool _fails;
};

TEST(ThemeHooks, RunEveryHookParentsFirstAndSurviveAFailingOne) {
    g_order.clear();
    // Declared before its children, so they are destroyed first and leave it; otherwise it would
    // delete stack objects.
    HookedWidget root("root", nullptr);
    HookedWidget first("first", &root, /*fails=*/true);
    QWidget plain(&root);
    // Its parent has no hook, so reaching it shows that the walk passes through plain widgets.
    HookedWidget nested("nested", &plain);
    HookedWidget last("last", &root);

    std::vector<std::pair<std::string, std::string>> log;
    const int completed = run_theme_hooks(&root, [&log](const std::string& m, const std::string& l) {
        log.emplace_back(m, l);
    });

    EXPECT_EQ(g_order, (std::vector<std::string>{"root", "first", "nested", "last"}));
    // Four hooks are called and one throws, which leaves 3.
    EXPECT_EQ(completed, 3);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].second, "ERROR");
    EXPECT_NE(log[0].first.find("no palette"), std::string::npos) << log[0].first;
    EXPECT_EQ(run_theme_hooks(nullptr), 0);
}

}  // namespace
}  // namespace pellisar
