#include "app/user_folder_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/printable_name.h"

namespace pellisar {

std::string user_folder_problem(const UserFolder& folder) {
    if (!folder.ok()) return folder.error;
    // access() says yes to root on a read-only folder; only a real file answers truly.
    const std::filesystem::path probe = folder.path / (".write_probe_" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            // A probe left behind by a crashed run with our process id: the folder took it.
            std::error_code ignored;
            std::filesystem::remove(probe, ignored);
            return {};
        }
        return std::error_code(errno, std::generic_category()).message();
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

std::string user_folder_warning(const UserFolder& folder, const std::string& problem) {
    return "User folder " + printable_path(folder.path) + " cannot be used (" + problem +
           "); the application runs on with its settings kept in memory for this run.";
}

std::string user_folder_status(const UserFolder& folder) {
    return "The user folder " + printable_path(folder.path) +
           " cannot be written: settings changed in this run will not be saved. See the log for details.";
}

}  // namespace pellisar
