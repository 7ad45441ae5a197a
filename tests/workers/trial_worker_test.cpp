// The trial worker without a display, on the map tests' fixture world: the test's thread plays the
// window's, asking for explanations and the Next items list of the model's latest view each time
// one is published, while another thread plays the connection and checks locations one by one.
// The answers come on the window's thread through the asker's mailbox and are those of the view
// asked about; a closed asker gets none.

#include "workers/trial_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_data/world.h"
#include "slot_state/slot_state.h"
#include "tests/support/slot_fixture.h"
#include "tracker/tracker_model.h"
#include "util/ui_thread.h"

namespace {

using namespace std::chrono_literals;

std::string TextOf(const std::optional<LocationExplanation>& explanation) {
  return explanation ? explanation->Text() : "(none)";
}

TEST(TrialWorker, AnswersForEachPublishedViewWhileTheConnectionWrites) {
  LoadMapWorld();
  ResetSlot();
  GetSlotState().StoreRetrievedValues({});  // the slot's data-storage values are in
  const int sealed = LocationId("Starting Room", "SEALED");
  const std::vector<int64_t> to_check = {LocationId("Starting Room", "REACHABLE"),
                                         LocationId("Done Room", "DONE"),
                                         LocationId("Hub Room", "GO")};

  UiCallQueue queue;
  UiMailbox window;
  TrialWorker worker;
  const std::thread::id window_thread = std::this_thread::get_id();
  struct Answer {
    std::shared_ptr<const TrackerView> view;
    std::string explained;
    std::vector<NextItem> next_items;
  };
  std::vector<Answer> answers;
  std::vector<std::shared_ptr<const TrackerView>> asked;
  bool on_window_thread = true;
  std::unique_ptr<TrackerModel> model;
  // As the window does: a published view is taken on the window's thread, and asked about.
  auto ask = [&] {
    std::shared_ptr<const TrackerView> view = model->View();
    if (!asked.empty() && asked.back() == view) return;
    asked.push_back(view);
    auto answer = std::make_shared<Answer>(Answer{view, "", {}});
    worker.Explain(window, view, sealed, [&, answer](std::optional<LocationExplanation> got) {
      on_window_thread &= std::this_thread::get_id() == window_thread;
      answer->explained = TextOf(got);
    });
    worker.NextItems(window, view, [&, answer](std::vector<NextItem> got) {
      on_window_thread &= std::this_thread::get_id() == window_thread;
      answer->next_items = std::move(got);
      answers.push_back(*answer);
    });
  };
  model = std::make_unique<TrackerModel>(GetWorldData(), GetSlotState(),
                                         [&window, &ask] { window.Post(ask); });

  std::thread connection([&] {
    for (int64_t location : to_check) {
      CheckLocations({location});
      std::this_thread::sleep_for(5ms);
    }
  });
  const uint64_t last_version = [&] {
    connection.join();
    return GetSlotState().Version();
  }();
  ASSERT_TRUE(queue.RunUntil(
      [&] {
        return !answers.empty() && answers.back().view->slot->version() >= last_version &&
               answers.back().view == model->View();
      },
      20s));
  EXPECT_TRUE(on_window_thread);

  // Each answer is that of the view it was asked about; the newest of each kind always comes.
  for (const Answer& answer : answers) {
    EXPECT_EQ(answer.explained, TextOf(answer.view->Explain(sealed)));
    EXPECT_EQ(answer.next_items, answer.view->NextItems());
  }
  EXPECT_EQ(answers.back().view, asked.back());

  // The asking window goes while its question waits: no answer reaches it.
  bool answered = false;
  worker.NextItems(window, model->View(), [&answered](std::vector<NextItem>) { answered = true; });
  window.Close();
  model.reset();
  queue.RunUntil([] { return false; }, 200ms);
  EXPECT_FALSE(answered);
}

}  // namespace
