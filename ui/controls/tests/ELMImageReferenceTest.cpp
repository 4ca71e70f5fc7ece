// The image-list reference shared by the windowed and window-less control bases.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMBaseControl.h"
#include "ui/controls/ELMCustomControl.h"
#include "ui/controls/ELMImageReference.h"
#include "ui/foundation/ELMImageList.h"

using ELMImageReferenceTest = ELMTest;

TEST_F(ELMImageReferenceTest, ReportsChangesIgnoresNegativesAndForgetsAFreedList) {
    TComponent owner(nullptr);
    std::vector<TObject*> changes;
    TELMImageReference ref(&owner, [&](TObject* Sender) { changes.push_back(Sender); });

    ref.SetImageIndex(3);  // stored, but without a list nothing to report
    EXPECT_EQ(ref.GetImageIndex(), 3);
    EXPECT_TRUE(changes.empty());

    auto list = std::make_unique<TELMImageList>(nullptr);
    ref.SetImageList(list.get());
    ref.SetImageIndex(-1);
    ref.SetListIndex(-2);
    ref.SetListIndex(1);
    EXPECT_EQ(ref.GetImageIndex(), 3);
    EXPECT_EQ(ref.GetListIndex(), 1);
    EXPECT_EQ(changes, (std::vector<TObject*>{nullptr, nullptr}));

    // The list's own changes arrive with the list as sender.
    list->AddList(4, 4, false);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), list.get());

    TELMImageList other(nullptr);
    ref.SetImageList(&other);
    changes.clear();
    list->AddList(4, 4, false);  // the old list no longer reaches it
    EXPECT_TRUE(changes.empty());
    ref.SetImageList(nullptr);
}

TEST_F(ELMImageReferenceTest, BothControlBasesForgetAFreedList) {
    TELMBaseControl graphic(nullptr);
    TELMCustomControl windowed(nullptr);
    auto list = std::make_unique<TELMImageList>(nullptr);
    graphic.SetImageList(list.get());
    windowed.SetImageList(list.get());
    list.reset();
    EXPECT_EQ(graphic.GetImageList(), nullptr);
    EXPECT_EQ(windowed.GetImageList(), nullptr);
}
