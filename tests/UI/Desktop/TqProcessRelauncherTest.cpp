#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "UI/Platform/TqLocalUrlIngress.h"
#include "UI/Platform/TqProcessRelauncher.h"
#include "support/TqTestHome.h"
#include "uisupport/TqUiTestLoop.h"

namespace fs = std::filesystem;

TEST(ProcessRelauncher, StartsExactlyOneProcessThatBecomesTheOneInstance) {
    const fs::path runtime = tqMakeTempDir("tq-runtime-");
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const fs::path out = runtime / "probe.txt";
    ::setenv("TQ_PROBE_OUT", out.c_str(), 1);

    const auto ingress = TqLocalUrlIngress::standard();
    ASSERT_TRUE(ingress->claimPrimary({}));
    ASSERT_TRUE(ingress->isListening());
    // The probe claims the instance of the same profile, as the program
    // would, and notes whether it became the one.
    TqProcessRelauncher relauncher([ingress] { ingress->release(); },
                                   QStringLiteral(TQ_INGRESS_PROBE));
    relauncher.relaunch();
    EXPECT_FALSE(ingress->isListening());

    ASSERT_TRUE(
        tqUiRunUntil([&out] { return !tqFileLines(out).empty(); }, std::chrono::seconds(30)));
    // Time for a second process, were there one, to note itself too.
    tqUiRunUntil([] { return false; }, std::chrono::milliseconds(500));
    const auto lines = tqFileLines(out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("primary ")) << lines[0];

    ::unsetenv("TQ_PROBE_OUT");
    ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code error;
    fs::remove_all(runtime, error);
}
