// Failure texts for phones name no folder of the show computer.
#include "lan/error_texts.hpp"
#include "lan_test_support.hpp"

namespace ambertide {
namespace {

using testing::LanServerTest;

// Each pair holds a text and what must be left of it. A path ends at a quote, bracket, colon or
// comma, and a trailing slash does not empty the name: "/tmp/c/" becomes "c". Slashes that begin
// no local path stay, as in a URL, "1/2" or a lone "/".
TEST(ErrorTexts, CutAbsolutePathsToTheirFileNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"could not write /home/vj/Ambertide/uploads/a.jpg", "could not write a.jpg"},
        {"/var/lib/ambertide/cards/x.png: No space left on device",
         "x.png: No space left on device"},
        {"cannot open \"/home/vj/My Shows/cards/x.png\" for reading",
         "cannot open \"x.png\" for reading"},
        {"filesystem error: cannot copy: [/tmp/a/b] [/tmp/c/]",
         "filesystem error: cannot copy: [b] [c]"},
        {"at=/srv/show/thumbs/t.jpg, retrying", "at=t.jpg, retrying"},
        {"Resolume at http://127.0.0.1:8080/api/v1 is unreachable",
         "Resolume at http://127.0.0.1:8080/api/v1 is unreachable"},
        {"1/2 of the photos, and/or more", "1/2 of the photos, and/or more"},
        {"Photo is too large. The limit is 25 MB.", "Photo is too large. The limit is 25 MB."},
        {"/", "/"},
    };
    for (const auto& [text, cut] : cases) {
        EXPECT_EQ(withoutLocalPaths(text), cut) << text;
    }
}

TEST_F(LanServerTest, AFailedDeliveryOrActionNamesNoFolderOfTheShowComputer) {
    const std::string failure = "could not write /home/vj/.local/share/Ambertide/uploads/a.jpg";
    // The return type must be spelled out, since a lambda that only throws would deduce void. Both
    // handlers hold `failure` by reference, so it has to outlive the requests below.
    onDelivery(
        [&](const DeliveryRequest&) -> DeliveryResult { throw std::runtime_error(failure); });
    onAction([&](const std::string&, const std::string&) -> QueueItem {
        throw std::runtime_error(failure);
    });
    const testing::Answer delivery =
        deliver(login(), {{"message", "", "hi", ""}, {"photo", "image/png", "p", "a.png"}});
    EXPECT_EQ(delivery.status, 500);
    EXPECT_EQ(delivery.error(), "could not write a.jpg");
    // No item "abc" is created here; the handler throws whatever the id, so the 500 carries its
    // text, cut as for the delivery.
    const testing::Answer action = call("POST", "/api/v1/operator/items/abc/send", vjLogin());
    EXPECT_EQ(action.status, 500);
    EXPECT_EQ(action.error(), "could not write a.jpg");
}

} // namespace
} // namespace ambertide
