// The show computer running out of file handles: a delivery is refused with a plain 503 that names
// the cause, and once handles are free again the next photo goes through.

#include "coordinator_fixture.hpp"
#include "descriptor_shortage.hpp"
#include "fixtures.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::eventually;
using testing::expectShowError;

class FileHandleShortageTest : public testing::CoordinatorFixture {};

TEST_F(FileHandleShortageTest, ADeliveryIsRefusedPlainlyAndTheShowGoesOnAfterwards) {
    startShow();
    const DeliveryRequest request{"SHORT OF HANDLES", CardLayout::Auto, "a.jpg", "image/jpeg",
                                  fixtures::jpegWithOrientation(fixtures::photoLike(320, 240), 0)};
    const std::size_t before = inside(coordinator).state().snapshot().items.size();
    {
        testing::DescriptorShortage shortage;
        ASSERT_TRUE(shortage.holds());
        expectShowError([&] { coordinator->deliver(request); }, 503, FileHandleShortage().what());
    }
    EXPECT_EQ(inside(coordinator).state().snapshot().items.size(), before);
    const DeliveryResult delivered = coordinator->deliver(request);
    ASSERT_TRUE(eventually([&] {
        return inside(coordinator).store().getQueueItem(delivered.id)->cardKey.has_value();
    }));
    EXPECT_EQ(inside(coordinator).store().getQueueItem(delivered.id)->status,
              QueueItemStatus::Queued);
}

} // namespace
} // namespace ambertide
