/*
 * Checks the packaged systemd unit, bus policy and activation file as text, so that the names in
 * them agree with each other and with the constants the program uses. Two further tests give a
 * filled-in copy of the unit to systemd-analyze, one for validity and one for its exposure score.
 * They are skipped where that tool isn't installed.
 */
#include "helper/HelperBusNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace names = tolvane::helperbus;

namespace {

// A file that can't be opened gives an empty string, so the checks on its contents fail instead of
// this function.
std::string readPackaging(const std::string& name)
{
    std::ifstream in(std::string(TOLVANE_SOURCE_DIR) + "/packaging/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(Packaging, UnitPolicyAndActivationNameTheDaemon)
{
    const std::string unit = readPackaging("com.tolvane.helper.service.in");
    EXPECT_TRUE(contains(unit, "Type=dbus\n"));
    EXPECT_TRUE(contains(unit, std::string("BusName=") + names::busName + "\n"));
    EXPECT_TRUE(contains(unit, "RuntimeDirectory=tolvane-helper\n"));
    EXPECT_TRUE(contains(unit, "Restart=on-failure\n"));
    // The install puts in the folder the programs are installed to.
    EXPECT_TRUE(contains(unit,
                         "ExecStart=@TOLVANE_INSTALLED_BINDIR@/tolvane-helper --bus system --allowed-exe "
                         "@TOLVANE_INSTALLED_BINDIR@/tolvane $TOLVANE_HELPER_OPTIONS\n"));
    // The event file lives in the unit's runtime directory.
    EXPECT_EQ(std::string(names::eventFilePath).rfind("/run/tolvane-helper/", 0), 0u);

    const std::string policy = readPackaging("com.tolvane.helper.conf");
    // The match includes the line break and indentation, so reformatting the policy file breaks
    // this check even if its meaning stays the same.
    EXPECT_TRUE(contains(policy, "<policy user=\"root\">\n    <allow own=\"com.tolvane.helper\"/>"));
    EXPECT_TRUE(contains(policy, "<deny own=\"com.tolvane.helper\"/>"));

    const std::string activation = readPackaging("com.tolvane.helper.dbus-service");
    EXPECT_TRUE(contains(activation, std::string("Name=") + names::busName + "\n"));
    // Hands bus activation over to systemd, so the daemon is started through the unit with its
    // restrictions.
    EXPECT_TRUE(contains(activation, "SystemdService=com.tolvane.helper.service\n"));
    EXPECT_TRUE(contains(activation, "User=root\n"));
}

namespace {

// A copy of the unit that names a program that exists here, in a fresh folder; removed on destruction.
struct UnitCopy {
    // If no folder can be made, both strings stay empty; the tests check path for that before
    // using it.
    UnitCopy()
    {
        char name[] = "/tmp/tolvane-unit-XXXXXX";
        if (!::mkdtemp(name))
            return;
        folder = name;
        std::string unit = readPackaging("com.tolvane.helper.service.in");
        const std::string installed = "@TOLVANE_INSTALLED_BINDIR@/tolvane-helper";
        // systemd-analyze verify wants the ExecStart program to exist, so the daemon's path
        // becomes /bin/true. This must come before the loop below, which would replace the
        // placeholder that the search text begins with.
        unit.replace(unit.find(installed), installed.size(), "/bin/true");
        const std::string bindir = "@TOLVANE_INSTALLED_BINDIR@";
        // Searching from the start again is fine, as the inserted text doesn't contain the
        // placeholder and every round removes one.
        for (auto at = unit.find(bindir); at != std::string::npos; at = unit.find(bindir))
            unit.replace(at, bindir.size(), "/usr/bin");
        // The ".in" ending is dropped because systemd takes the unit's type and name from the file
        // name, and the exposure test looks for that name in the output.
        path = folder + "/com.tolvane.helper.service";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before any tool reads it.
        std::ofstream(path) << unit;
    }
    ~UnitCopy()
    {
        if (!folder.empty())
            std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
    std::string path;
};

// Runs a shell command and returns its exit status and standard output.
int runShell(const std::string& command, std::string* output)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t count = 0;
    // Appends to output without clearing it. Only standard output is read, which is why the
    // callers add 2>&1.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output->append(buffer, count);
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, the same as one that couldn't
    // be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(Packaging, SystemdAcceptsTheUnit)
{
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    const UnitCopy unit;
    ASSERT_FALSE(unit.path.empty());
    std::string output;
    EXPECT_EQ(runShell("systemd-analyze verify --man=no '" + unit.path + "' 2>&1", &output), 0) << output;
}

TEST(Packaging, TheUnitExposesAtMostTwo)
{
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    const UnitCopy unit;
    ASSERT_FALSE(unit.path.empty());
    // "→ Overall exposure level for com.tolvane.helper.service: 1.8 OK"; --threshold is in tenths.
    std::string output;
    const int status = runShell("systemd-analyze security --offline=yes --threshold=20 '" + unit.path + "' 2>&1",
                                &output);
    const std::string marker = "Overall exposure level for com.tolvane.helper.service: ";
    const auto at = output.find(marker);
    ASSERT_NE(at, std::string::npos) << output;
    // strtod stops at the first character that isn't part of the number, so "1.8 OK" gives 1.8.
    const double exposure = std::strtod(output.c_str() + at + marker.size(), nullptr);
    EXPECT_LE(exposure, 2.0) << output;
    EXPECT_EQ(status, 0) << output;
    // The settings the score rests on, each of them named.
    const std::string text = readPackaging("com.tolvane.helper.service.in");
    for (const char* line :
         {"SystemCallFilter=@system-service\n", "SystemCallErrorNumber=EPERM\n", "PrivateNetwork=yes\n",
          "IPAddressDeny=any\n", "ProtectProc=invisible\n", "ProcSubset=pid\n"})
        EXPECT_TRUE(contains(text, line)) << line;
}
