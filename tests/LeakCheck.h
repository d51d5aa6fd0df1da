#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define BRIVANT_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define BRIVANT_LEAK_CHECK 1
#endif
#endif

#if BRIVANT_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <dirent.h>
#include <thread>
#endif

/**
    In LeakSanitizer builds, checks for leaks once the threads that the framework's shutdown stopped
    have finished (a leak ends the process there; the check at exit then does nothing). The check
    suspends and scans every thread, and one that is just then finishing can crash the check itself,
    which is what may happen at exit.
*/
inline void checkLeaksBeforeExit()
{
#if BRIVANT_LEAK_CHECK
    const auto countThreads = []
    {
        int count = 0;

        if (auto* tasks = opendir ("/proc/self/task"))
        {
            while (auto* entry = readdir (tasks))
                if (entry->d_name[0] != '.')
                    ++count;

            closedir (tasks);
        }

        return count;
    };

    // The thread count holding still for 50 ms, at most 2 s.
    auto last = countThreads();

    for (int steady = 0, waited = 0; steady < 5 && waited < 200; ++waited)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const auto now = countThreads();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }

    __lsan_do_leak_check();
#endif
}
