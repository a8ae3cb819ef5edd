#include "helper/HelperBusNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace names = tolvane::helperbus;

namespace {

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
    const std::string unit = readPackaging("com.tolvane.helper.service");
    EXPECT_TRUE(contains(unit, "Type=dbus\n"));
    EXPECT_TRUE(contains(unit, std::string("BusName=") + names::busName + "\n"));
    EXPECT_TRUE(contains(unit, "RuntimeDirectory=tolvane-helper\n"));
    EXPECT_TRUE(contains(unit, "Restart=on-failure\n"));
    EXPECT_TRUE(contains(unit, "ExecStart=/usr/local/bin/tolvane-helper --bus system"));
    // The event file lives in the unit's runtime directory.
    EXPECT_EQ(std::string(names::eventFilePath).rfind("/run/tolvane-helper/", 0), 0u);

    const std::string policy = readPackaging("com.tolvane.helper.conf");
    EXPECT_TRUE(contains(policy, "<policy user=\"root\">\n    <allow own=\"com.tolvane.helper\"/>"));
    EXPECT_TRUE(contains(policy, "<deny own=\"com.tolvane.helper\"/>"));

    const std::string activation = readPackaging("com.tolvane.helper.dbus-service");
    EXPECT_TRUE(contains(activation, std::string("Name=") + names::busName + "\n"));
    EXPECT_TRUE(contains(activation, "SystemdService=com.tolvane.helper.service\n"));
    EXPECT_TRUE(contains(activation, "User=root\n"));
}

TEST(Packaging, SystemdAcceptsTheUnit)
{
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    // The unit names the installed daemon; verify a copy that points at a program that exists here.
    char folder[] = "/tmp/tolvane-unit-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    std::string unit = readPackaging("com.tolvane.helper.service");
    const std::string installed = "/usr/local/bin/tolvane-helper";
    unit.replace(unit.find(installed), installed.size(), "/bin/true");
    const std::string path = std::string(folder) + "/com.tolvane.helper.service";
    std::ofstream(path) << unit;
    const int rc = std::system(("systemd-analyze verify --man=no '" + path + "' 2>&1").c_str());
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    EXPECT_EQ(rc, 0);
}
