#include "host/PluginHosts.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <vector>

/*
    A host installed under a directory whose name is not UTF-8 (a Latin-1 or Windows-1252 name): the
    plug-in reads the host's path when an instance is created or resumed and keeps part of it in its
    state. The test runs a copy of this program from such a directory, with only the disabled test
    below, which loads both modules there.
*/

extern char** environ;

namespace fs = std::filesystem;
using PluginHosts::Format;

namespace
{
constexpr const char* childTest = "HostPathTest.DISABLED_BothModulesRunAndKeepTheirState";

/** A directory name in Latin-1 with Windows-1252's euro sign (0x80), an overlong null and a byte that
    never starts a sequence. */
const std::string directoryName = "h\xf4te \xe9t\xe9 \x80 \xc0\x80 \xff";

/** Runs the program with the arguments; its exit status as waitpid gives it, or -1 when it did not start. */
int run (const fs::path& program, std::vector<std::string> arguments)
{
    std::vector<char*> argv { const_cast<char*> (program.c_str()) };

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    pid_t child = 0;

    if (posix_spawn (&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;

    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    return status;
}

std::string describe (int status)
{
    if (status == -1)
        return "did not start";

    if (WIFSIGNALED (status))
        return std::string ("ended by signal ") + strsignal (WTERMSIG (status));

    return "exited with " + std::to_string (WEXITSTATUS (status));
}

bool isFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}
} // namespace

//==============================================================================
TEST (HostPathTest, ModulesRunInAHostUnderADirectoryWhoseNameIsNotUtf8)
{
    const auto self = fs::read_symlink ("/proc/self/exe");
    const auto directory = self.parent_path() / directoryName;
    const auto copy = directory / self.filename();

    std::error_code error;
    fs::remove_all (directory, error);
    fs::create_directories (directory);
    fs::create_hard_link (self, copy, error);

    if (error)
        fs::copy_file (self, copy);

    const auto status = run (copy, { std::string ("--gtest_filter=") + childTest, "--gtest_also_run_disabled_tests" });
    fs::remove_all (directory, error);

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the copy of the tests " << describe (status);
}

TEST (HostPathTest, DISABLED_BothModulesRunAndKeepTheirState)
{
    // The state's "daw" text ends with the directory and this program, each malformed byte read as U+FFFD.
    const auto self = fs::read_symlink ("/proc/self/exe");
    ASSERT_EQ (self.parent_path().filename().string(), directoryName) << "run this test through the one above";
    const auto end = directoryName + "/" + self.filename().string();
    const auto expectedEnd = juce::String::fromUTF8 (end.data(), static_cast<int> (end.size()));

    for (const auto format : { Format::vst2, Format::vst3 })
    {
        SCOPED_TRACE (PluginHosts::toString (format).toStdString());
        auto plugin = PluginHosts::createHostedPlugin (format);
        ASSERT_NE (plugin, nullptr);
        plugin->prepare (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        TestSignals::copyInto (buffer, 0, TestSignals::sine (512, 0.01, 0.5f));
        TestSignals::copyInto (buffer, 1, TestSignals::noise (512, 3, 0.5f));
        plugin->process (buffer);
        EXPECT_TRUE (isFinite (buffer));

        plugin->setParameter (4, 0.25f);
        const auto chunk = plugin->getStateChunk();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
        ASSERT_NE (xml, nullptr);

        const auto daw = xml->getStringAttribute ("daw");
        EXPECT_TRUE (daw.endsWith (expectedEnd) && daw.containsChar (0xfffd)) << daw;

        plugin->setParameter (4, 0.75f);
        plugin->setStateChunk (chunk);
        EXPECT_EQ (plugin->getParameter (4), 0.25f);

        plugin->process (buffer);
        EXPECT_TRUE (isFinite (buffer));
    }
}
