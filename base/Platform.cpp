/*
 * Answers the operating-system questions of the plug-in: the effective user's login name, read
 * with a growing buffer, and the host's executable path. ScopedCNumericLocale switches the calling
 * thread to one shared "C" numeric locale for its lifetime and then restores what the thread had
 * before.
 */
#include "base/Platform.h"

#include <cerrno>
#include <clocale>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Platform
{

juce::String getUserName()
{
    constexpr int maxCharacters = 255;

    const auto suggested = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system suggests no size, and 1024 bytes are used then.
    std::vector<char> buffer (suggested > 0 ? static_cast<size_t> (suggested) : 1024u);

    for (;;)
    {
        passwd entry {};
        passwd* result = nullptr;
        const auto error = ::getpwuid_r (::geteuid(), &entry, buffer.data(), buffer.size(), &result);

        // ERANGE means the entry did not fit in the buffer, so the buffer is doubled and the
        // lookup is tried again, until it reaches 1 MiB.
        if (error == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize (buffer.size() * 2);
            continue;
        }

        if (error != 0 || result == nullptr || result->pw_name == nullptr)
            return {};

        return juce::String::fromUTF8 (result->pw_name).substring (0, maxCharacters);
    }
}

juce::String getHostApplicationPath()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
}

//==============================================================================
namespace
{
    locale_t cNumericLocale() noexcept
    {
        // Created once for the process and never freed; a null result leaves the constructor below
        // with nothing to switch.
        static const locale_t locale = ::newlocale (LC_NUMERIC_MASK, "C", static_cast<locale_t> (nullptr));
        return locale;
    }
} // namespace

ScopedCNumericLocale::ScopedCNumericLocale() noexcept
{
    // uselocale returns the thread's previous locale, which the destructor puts back.
    if (const auto c = cNumericLocale(); c != static_cast<locale_t> (nullptr))
        previous = ::uselocale (c);
}

ScopedCNumericLocale::~ScopedCNumericLocale() noexcept
{
    if (previous != nullptr)
        ::uselocale (static_cast<locale_t> (previous));
}

} // namespace Platform
