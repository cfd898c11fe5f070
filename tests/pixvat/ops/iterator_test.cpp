// Voxel iterators: the kind chosen per ROI, walks over contiguous and non-contiguous ROIs,
// Advance, Reset, and the counted handles.
#include "tests/pixvat/ops/ops_test_support.h"

#include <gtest/gtest.h>
#include <vector>

namespace pixvat {
namespace {

using test::AllPixelTypes;
using test::At;

// Tells which iterator a handle holds: the cast succeeds only for the ROI-walking subtype named
// ROIKind.
template <class Ref>
bool IsROIKind(const Ref& ref) {
    using It = std::remove_reference_t<decltype(*ref)>;
    return dynamic_cast<typename It::ROIKind*>(ref.get()) != nullptr;
}

// An ROI whose voxels form one unbroken run in memory gets the plain iterator; full rows across
// several slices leave gaps between slices and so need the ROI kind, as does any ROI narrower than
// the image.
TEST(PvIterator, KindFollowsTheROI) {
    PvImage<short> image(5, 4, 3);
    const struct {
        const char* name;
        unsigned x1, x2, y1, y2, z1, z2;
        bool roiKind;
    } cases[] = {
        {"whole image", 0, 4, 0, 3, 0, 2, false},
        {"full slices, some slices", 0, 4, 0, 3, 1, 2, false},
        {"full rows, one slice", 0, 4, 1, 2, 1, 1, false},
        {"full rows, several slices", 0, 4, 1, 2, 0, 1, true},
        {"narrower than the image", 1, 3, 0, 3, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.SetROI(c.x1, c.x2, c.y1, c.y2, c.z1, c.z2);
        EXPECT_EQ(IsROIKind(image.Begin()), c.roiKind);
        // Begin and ConstBegin choose the kind by the same rule.
        EXPECT_EQ(IsROIKind(image.ConstBegin()), c.roiKind);
    }
}

template <class T>
class IteratorWalk : public testing::Test {};
TYPED_TEST_SUITE(IteratorWalk, AllPixelTypes);

// A 3 x 2 x 2 ROI inside a 5 x 4 x 3 image visits 12 voxels in x, y, z order and ends at End.
TYPED_TEST(IteratorWalk, VisitsTheROIInStorageOrder) {
    using T = TypeParam;
    PvImage<T> image(5, 4, 3);
    image.SetROI(1, 3, 1, 2, 1, 2);
    std::vector<const void*> want;
    for (unsigned z = 1; z <= 2; ++z)
        for (unsigned y = 1; y <= 2; ++y)
            for (unsigned x = 1; x <= 3; ++x)
                want.push_back(&At<T>(image, x, y, z));

    auto it = image.Begin();
    const auto end = image.End();
    std::vector<const void*> seen;
    // The cap of 20 ends the loop if Next never reaches End, so a faulty walk fails instead of
    // hanging.
    while (it->current != end->current && seen.size() < 20) {
        seen.push_back(it->current);
        it->Next();
    }
    EXPECT_EQ(seen, want);
    EXPECT_EQ(it->current, reinterpret_cast<T*>(image.roiEnd));

    // Reset starts the same walk again.
    it->Reset();
    seen.clear();
    // After Reset the walk is bounded by the iterator's own end, which has to equal roiEnd for the
    // same 12 voxels to be seen.
    while (it->current < it->end && seen.size() < 20) {
        seen.push_back(it->current);
        it->Next();
    }
    EXPECT_EQ(seen, want);
}

TEST(PvIterator, AdvanceMovesInROIOrder) {
    PvImage<unsigned char> image(6, 4, 2);
    image.SetROI(1, 3, 1, 2, 0, 1);
    std::vector<unsigned char*> order;
    for (unsigned z = 0; z <= 1; ++z)
        for (unsigned y = 1; y <= 2; ++y)
            for (unsigned x = 1; x <= 3; ++x)
                order.push_back(&At<unsigned char>(image, x, y, z));
    // Advance(step) matches step calls of Next in ROI order, and a step past the last voxel stops
    // at roiEnd: with 12 voxels and step 5 the walk visits 0, 5 and 10, then lands on roiEnd.
    for (std::size_t step : {1u, 2u, 3u, 4u, 5u, 7u}) {
        SCOPED_TRACE(step);
        auto it = image.Begin();
        for (std::size_t at = 0; at < order.size(); at += step) {
            ASSERT_EQ(it->current, order[at]);
            it->Advance(step);
        }
        EXPECT_EQ(it->current, reinterpret_cast<unsigned char*>(image.roiEnd));
    }
}

TEST(PvIterator, StartPositionAndOutsidePositions) {
    PvImage<float> image(5, 4, 2);
    image.SetROI(1, 3, 1, 2, 0, 1);
    // Start at the last voxel of the first slice's second row; Next goes to the next slice.
    PvImage<float>::IteratorRef it(image, &At<float>(image, 3, 2, 0));
    // (3, 2, 0) is the last voxel of slice 0's ROI, so Next jumps to the first ROI voxel of slice
    // 1.
    it->Next();
    EXPECT_EQ(it->current, &At<float>(image, 1, 1, 1));
    // A start outside the data is placed at roiEnd.
    PvImage<float>::IteratorRef outside(image, reinterpret_cast<float*>(image.dataEnd));
    EXPECT_EQ(outside->current, reinterpret_cast<float*>(image.roiEnd));
}

TEST(PvIterator, SingleVoxelAndEmptyImages) {
    PvImage<int> image(3, 3, 1);
    image.SetROI(1, 1, 1, 1, 0, 0);
    auto it = image.Begin();
    it->Next();
    EXPECT_EQ(it->current, image.End()->current);

    PvImage<int> empty;
    auto e = empty.Begin();
    // An image without a buffer yields an iterator whose current and end are both null.
    EXPECT_EQ(e->current, nullptr);
    EXPECT_EQ(e->end, nullptr);
}

// Handles count references to one shared iterator: a copy adds a count, and leaving scope or
// reassignment drops one.
TEST(PvIteratorRef, CopiesShareOneCountedIterator) {
    PvImage<unsigned char> image(4, 1, 1);
    auto first = image.Begin();
    auto* raw = first.get();
    EXPECT_EQ(raw->refCount, 1);
    {
        auto copy = first;
        EXPECT_EQ(raw->refCount, 2);
        copy->Next(); // moves the iterator of both handles
        EXPECT_EQ(first->current, image.data + 1);
    }
    EXPECT_EQ(raw->refCount, 1);
    auto second = first;
    // The old iterator falls from two counts to one and stays alive through second.
    first = image.Begin(); // releases one count of the old iterator
    EXPECT_EQ(raw->refCount, 1);
    EXPECT_EQ(second.get(), raw);
}

} // namespace
} // namespace pixvat
