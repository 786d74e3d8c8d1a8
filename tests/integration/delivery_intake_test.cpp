// Photo intake of deliveries: a shortage of file handles is refused with a plain 503 that names
// the cause, and once handles are free again the next photo goes through; a photo that waited
// for intake on disk is read from there and its file goes.

#include "coordinator_fixture.hpp"
#include "descriptor_shortage.hpp"
#include "fixtures.hpp"
#include "lan/delivery.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace ambertide {
namespace {

using testing::eventually;
using testing::expectShowError;

class DeliveryIntake : public testing::CoordinatorFixture {};

TEST_F(DeliveryIntake, ADeliveryIsRefusedPlainlyAndTheShowGoesOnAfterwards) {
    if (!testing::SHORTAGE_TESTABLE) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    startShow();
    const DeliveryRequest request{"SHORT OF HANDLES", CardLayout::Auto, "a.jpg", "image/jpeg",
                                  fixtures::jpegWithOrientation(fixtures::photoLike(320, 240), 0)};
    const std::size_t before = inside(coordinator).state().snapshot().items.size();
    const std::string refusal = FileHandleShortage().what();
    {
        testing::DescriptorShortage shortage;
        ASSERT_TRUE(shortage.holds());
        expectShowError([&] { coordinator->deliver(request); }, 503, refusal);
    }
    EXPECT_EQ(inside(coordinator).state().snapshot().items.size(), before);
    const DeliveryResult delivered = coordinator->deliver(request);
    ASSERT_TRUE(eventually([&] {
        return inside(coordinator).store().getQueueItem(delivered.id)->cardKey.has_value();
    }));
    EXPECT_EQ(inside(coordinator).store().getQueueItem(delivered.id)->status,
              QueueItemStatus::Queued);
}

TEST_F(DeliveryIntake, APhotoThatWaitedOnDiskIsReadInPlaceAndItsFileGoes) {
    startShow();
    const std::string photo = fixtures::jpegWithOrientation(fixtures::photoLike(2400, 1800), 0);
    ASSERT_GE(photo.size(), SPILLED_FROM_BYTES);
    DeliveryRequest request{"WAITED ON DISK", CardLayout::Auto, "a.jpg", "image/jpeg", photo};
    spillPhoto(request, coordinator->storage().uploads);
    ASSERT_TRUE(request.photoFile);
    const DeliveryResult delivered = coordinator->deliver(request);
    EXPECT_FALSE(std::filesystem::exists(*request.photoFile));
    const auto item = inside(coordinator).store().getQueueItem(delivered.id);
    ASSERT_TRUE(item && item->photoAssetId);
    const auto asset = inside(coordinator).store().getPhotoAsset(*item->photoAssetId);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->width, 2400);
    EXPECT_EQ(asset->sizeBytes, static_cast<std::int64_t>(photo.size()));
}

// A delivery's whole body may wait on disk: the photo is read where it lies in it, from any byte,
// and a photo said to reach past the file's end is refused; the file goes either way.
TEST_F(DeliveryIntake, APhotoIsReadFromItsPlaceInTheFileItArrivedIn) {
    startShow();
    const std::string photo = fixtures::jpegWithOrientation(fixtures::photoLike(640, 480), 0);
    const std::string before = "--form head--\r\n\r\n";
    const std::string after = "\r\n--form end--\r\n";
    struct Case {
        const char* name;
        std::uint64_t lengthAdded;
        bool taken;
    };
    const Case cases[] = {{"in place", 0, true}, {"past the end", after.size() + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (std::filesystem::path(coordinator->storage().uploads) /
                                  (std::string(".incoming-") + c.name))
                                     .string();
        std::ofstream(path, std::ios::binary) << before << photo << after;
        DeliveryRequest request{"FROM THE BODY", CardLayout::Auto, "a.jpg", "image/jpeg",
                                std::nullopt};
        request.photoFile = path;
        request.photoFileOffset = before.size();
        request.photoFileLength = photo.size() + c.lengthAdded;
        if (c.taken) {
            const DeliveryResult delivered = coordinator->deliver(request);
            const auto item = inside(coordinator).store().getQueueItem(delivered.id);
            ASSERT_TRUE(item && item->photoAssetId);
            const auto asset = inside(coordinator).store().getPhotoAsset(*item->photoAssetId);
            ASSERT_TRUE(asset);
            EXPECT_EQ(asset->sizeBytes, static_cast<std::int64_t>(photo.size()));
            std::ifstream original(asset->localOriginalPath, std::ios::binary);
            EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(original), {}) == photo);
        } else {
            EXPECT_ANY_THROW(coordinator->deliver(request));
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

} // namespace
} // namespace ambertide
