#pragma once
// Work on independent channels spread over the machine's cores.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <future>
#include <thread>
#include <vector>

namespace pellisar {

// Waits for every one of `others`, then rethrows `failure` (the caller's own) or else
// the first exception among them, in their order.
inline void join_then_rethrow(std::exception_ptr failure, std::vector<std::future<void>>& others) {
    for (auto& other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Calls fn(c) for every c in [0, count) on at most one thread per core: thread t takes
// channels t, t + workers, ...; the calling thread takes the first share. Each
// channel's work is the same whatever thread runs it. Returns once every call has
// ended; the first exception (in channel order of the threads) is then rethrown.
template <class Fn>
void for_each_channel_in_parallel(int64_t count, const Fn& fn) {
    const int64_t workers = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, std::max<int64_t>(1, count));
    const auto run_every = [&](int64_t first) {
        for (int64_t c = first; c < count; c += workers) fn(c);
    };
    std::vector<std::future<void>> others;
    for (int64_t t = 1; t < workers; ++t) others.push_back(std::async(std::launch::async, run_every, t));
    std::exception_ptr failure;
    try {
        run_every(0);
    } catch (...) {
        failure = std::current_exception();
    }
    join_then_rethrow(failure, others);
}

// Calls fn(i) for every i in [0, count) on at most one thread per core, each thread
// taking the next index not yet taken, so that threads slowed by other work take fewer.
// For work cut into more pieces than there are cores; the calling thread takes part.
// Returns once every call has ended; the first exception (in the threads' order) is
// then rethrown, and no index is started after a failure.
template <class Fn>
void for_each_index_in_parallel(int64_t count, const Fn& fn) {
    const int64_t workers = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, std::max<int64_t>(1, count));
    std::atomic<int64_t> next{0};
    const auto take_until_done = [&] {
        try {
            for (int64_t i = next++; i < count; i = next++) fn(i);
        } catch (...) {
            next = count;
            throw;
        }
    };
    std::vector<std::future<void>> others;
    for (int64_t t = 1; t < workers; ++t) others.push_back(std::async(std::launch::async, take_until_done));
    std::exception_ptr failure;
    try {
        take_until_done();
    } catch (...) {
        failure = std::current_exception();
    }
    join_then_rethrow(failure, others);
}

}  // namespace pellisar
