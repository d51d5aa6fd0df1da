#pragma once

#include <juce_core/juce_core.h>

/** The few facts the plug-in asks of the operating system. */
namespace Platform
{
/** Login name of the process's effective user, at most 255 characters; empty when there is none. */
juce::String getUserName();

/** Full path of the executable of the host process, as the framework reports it. */
juce::String getHostApplicationPath();

/** Runs formatting code with the "C" numeric locale on this thread, so that numbers are written
    with a decimal point whatever locale the host installed. */
class ScopedCNumericLocale final
{
public:
    ScopedCNumericLocale() noexcept;
    ~ScopedCNumericLocale() noexcept;

private:
    void* previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedCNumericLocale)
};
} // namespace Platform
