// The model on its worker: changes that come close together are merged into few computations, a
// slot connection costs one, settings make views without computing, and readers hold views while
// the connection's thread writes.

#include "tracker/tracker_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tests/support/slot_fixture.h"

namespace {

using namespace std::chrono_literals;

class TrackerModelTest : public testing::Test {
 protected:
  void SetUp() override {
    LoadMapWorld();
    GetWorldData();
    ResetSlot();
    EndSync();
  }
  void TearDown() override { SetGameDataDirectory(""); }

  // The Retrieved that answers a slot connection's request.
  static void EndSync() { GetSlotState().StoreRetrievedValues({}); }

  // The view of the slot state as it is now, once the model has published it.
  static std::shared_ptr<const TrackerView> Settled(const TrackerModel& model) {
    return model.WaitForSlotVersion(GetSlotState().Version(), 10s);
  }
};

TEST_F(TrackerModelTest, ABurstOfItemPacketsIsMergedIntoFewComputations) {
  constexpr int kPackets = 1000;
  TrackerModel model(GetWorldData(), GetSlotState());
  ASSERT_TRUE(Settled(model)->has_slot);
  const uint64_t before = model.Recomputes();

  const auto start = std::chrono::steady_clock::now();
  std::thread network_thread([] {
    for (int i = 0; i < kPackets; ++i) {
      GetSlotState().RecordReceivedItems({{9000 + i % 7, 1000 + i, 2, i}});
    }
  });
  network_thread.join();
  const auto burst = std::chrono::steady_clock::now() - start;
  const std::shared_ptr<const TrackerView> view = Settled(model);

  // The first packet is worked on at once; the rest wait for the merge interval to pass.
  const uint64_t computations = model.Recomputes() - before;
  EXPECT_GE(computations, 1u);
  EXPECT_LE(computations, 2 + static_cast<uint64_t>(burst / TrackerModel::kMergeInterval))
      << "over " << std::chrono::duration<double, std::milli>(burst).count() << " ms";
  EXPECT_LT(computations, 100u);
  EXPECT_EQ(view->slot->ReceivedItems().size(), static_cast<size_t>(kPackets));
  EXPECT_EQ(view->slot->ReceivedItemCount(), kPackets);
  EXPECT_EQ(view->progress, (MapProgress{true, 0, 30, 27, 0}));
}

TEST_F(TrackerModelTest, TheSlotsStateIsComputedOnceItHasArrived) {
  TrackerModel model(GetWorldData(), GetSlotState());
  Settled(model);
  const uint64_t before = model.Recomputes();

  // A slot connection: its options, locations and items, then the values it asked for.
  ResetSlot({{"location_checks", 1}});
  GetSlotState().RecordReceivedItems({{9000, -2, 0, 0}});
  CheckLocations({LocationId("Hub Room", "GO")});
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(model.Recomputes(), before) << "nothing while the slot's state is on its way";
  EndSync();
  const std::shared_ptr<const TrackerView> view = Settled(model);
  EXPECT_EQ(model.Recomputes(), before + 1);
  EXPECT_TRUE(view->slot->IsLocationChecked(LocationId("Hub Room", "GO")));

  // A connection whose values never come is shown after kSyncWait all the same.
  const auto start = std::chrono::steady_clock::now();
  ResetSlot();
  GetSlotState().RecordReceivedItems({{9001, -2, 0, 0}});
  EXPECT_EQ(Settled(model)->slot->ReceivedItemCount(), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, TrackerModel::kSyncWait - 50ms);
  EXPECT_EQ(model.Recomputes(), before + 2);
}

TEST_F(TrackerModelTest, SettingsAndRefreshesMakeNoComputation) {
  std::atomic<int> published{0};
  TrackerModel model(GetWorldData(), GetSlotState(), [&] { ++published; });
  const std::shared_ptr<const TrackerView> first = Settled(model);
  const uint64_t computations = model.Recomputes();
  ASSERT_FALSE(first->areas.at(AreaId("Hunt Room")).shown);

  model.SetSettings({true});
  std::shared_ptr<const TrackerView> view = first;
  for (int i = 0; i < 500 && view == first; ++i) {
    std::this_thread::sleep_for(2ms);
    view = model.View();
  }
  EXPECT_TRUE(view->areas.at(AreaId("Hunt Room")).shown);
  EXPECT_EQ(view->reach, first->reach) << "the same computation";
  EXPECT_EQ(view->Trials(), first->Trials()) << "and its trials";

  const int before_refresh = published;
  model.Refresh();
  for (int i = 0; i < 500 && published == before_refresh; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(published, before_refresh + 1);
  CheckLocations({LocationId("Hub Room", "GO")});
  const std::shared_ptr<const TrackerView> checked = Settled(model);
  EXPECT_EQ(checked->reach, first->reach) << "checks do not change what is in reach";
  EXPECT_EQ(model.Recomputes(), computations);
}

// Under ThreadSanitizer: the connection's thread writes, the model works, and other threads read
// views and snapshots and ask for the trials.
TEST_F(TrackerModelTest, ReadersHoldViewsWhileTheConnectionWrites) {
  constexpr int kChanges = 300;
  TrackerModel model(GetWorldData(), GetSlotState(), [] {});
  std::atomic<bool> done{false};
  std::thread network_thread([&] {
    for (int i = 0; i < kChanges; ++i) {
      if (i % 50 == 25) {
        ResetSlot();
        EndSync();
      }
      GetSlotState().RecordReceivedItems({{9000, 1, 2, i}});
      CheckLocations({LocationId("Long Hall", "P01") + i % 20});
      StoreSlotValue("Achievement|The Finisher", i % 2 == 0);
      model.Refresh();
    }
    done = true;
  });
  int wrong = 0;
  auto read = [&] {
    int reads = 0;
    while (!done || reads == 0) {
      const std::shared_ptr<const TrackerView> view = model.View();
      if (view->has_slot) {
        // Every count of a view belongs to its own snapshot.
        int checked = 0;
        for (int64_t id : view->slot->CheckedLocations()) checked += id >= 801 && id <= 820;
        if (view->slot_counts.checked != checked) ++wrong;
        if (view->progress.total != 30) ++wrong;
      }
      if (reads % 50 == 0) view->Trials();
      ++reads;
    }
  };
  std::thread window_thread(read);
  read();
  network_thread.join();
  window_thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
