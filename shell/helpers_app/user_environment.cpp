#include "helpers_app/user_environment.h"

#include <string>
#include <vector>

#include <QtGlobal>

namespace pellisar {
namespace {

// Written only before any thread exists (set_own_variable's contract), read afterwards.
std::vector<std::string>& own_variables() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

bool set_own_variable(const char* name, const char* value) {
    if (qEnvironmentVariableIsSet(name)) return false;  // the user's choice stands
    qputenv(name, value);
    own_variables().emplace_back(name);
    return true;
}

QProcessEnvironment user_environment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& name : own_variables()) environment.remove(QString::fromStdString(name));
    return environment;
}

}  // namespace pellisar
