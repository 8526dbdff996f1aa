#pragma once
// The status-change time of a file: nothing a program does can set it, so a test that
// needs the next change of a file to move it waits for the file system's clock instead.

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

// Returns once the file system's clock has passed the status-change time the file at
// `path` has now, so that the next change of its status moves that time: two changes
// within one tick of that clock share it. Raises std::system_error.
inline void wait_past_status_time(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), path.string());
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
        std::this_thread::yield();
    }
}
