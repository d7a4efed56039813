/*
 * Checks which links the component passes on to the platform and which it turns down. A recording
 * launcher stands in for the real one, so a test can see the exact argument list, or that nothing
 * was launched. Status and log are read after each case.
 */
#include "startup/open_url.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "startup/startup_services.h"

namespace lurk::startup {
namespace {

using namespace lurk::engine;

TEST(OpenURL, HandsSafeLinksToThePlatformAndRefusesTheRest) {
    struct Case {
        std::string url;
        OpenUrlStatus status;
    };
    // The refused rows cover an empty string, a leading dash, a space inside the link, a file
    // scheme and a trailing newline.
    const std::vector<Case> cases = {
        {"https://example.org/privacy", OpenUrlStatus::Launched},
        {"mailto:support@example.org", OpenUrlStatus::Launched},
        {"", OpenUrlStatus::Refused},
        {"-a https://example.org", OpenUrlStatus::Refused},
        {"https://example.org/a b", OpenUrlStatus::Refused},
        {"file:///etc/passwd", OpenUrlStatus::Refused},
        {"https://example.org/\n", OpenUrlStatus::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.url));
        World world;
        // Declared inside the loop, so each case starts with an empty record.
        std::vector<std::vector<std::string>> launched;
        world.addSystem(std::make_unique<PlatformService>(
            Platform([&](const std::vector<std::string>& argv) {
                launched.push_back(argv);
                return true;
            })));
        auto& open = world.createObject("Link").addComponent<OpenURL>();
        LogCapture log;
        open.OnOpenURL(c.url);
        EXPECT_EQ(open.lastStatus(), c.status);
        if (c.status == OpenUrlStatus::Launched) {
            ASSERT_EQ(launched.size(), 1u);
            // The command has two entries, and the second is the link unchanged and in one piece.
            ASSERT_EQ(launched[0].size(), 2u);
            EXPECT_EQ(launched[0][1], c.url);
        } else {
            EXPECT_TRUE(launched.empty());
            EXPECT_EQ(log.count(LogLevel::Error), 1u);
        }
    }
}

TEST(OpenURL, WithoutAPlatformServiceItWarnsOnceAndOpensNothing) {
    World world;
    auto& open = world.createObject("Link").addComponent<OpenURL>();
    LogCapture log;
    open.OnOpenURL("https://example.org");
    open.OnOpenURL("https://example.org");
    EXPECT_EQ(open.lastStatus(), OpenUrlStatus::Refused);
    // Two calls, one warning: the second refusal is silent.
    EXPECT_EQ(log.count(LogLevel::Warning), 1u);
}

}  // namespace
}  // namespace lurk::startup
