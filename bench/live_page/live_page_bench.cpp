// From Publish to the page: how long a state of the real map's size (about 200 areas) takes to
// reach a page on 127.0.0.1, with one page and with several; and what Publish itself costs the
// window's thread.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "live_page/live_server.h"
#include "tests/support/live_page/page_client.h"

namespace {

LiveState MapSizedState(int round) {
  LiveState state;
  state.has_slot = true;
  state.checked = round;
  state.total = 1200;
  for (int i = 0; i < 200; ++i) {
    LiveArea area;
    area.name = "The Area Of Some Length " + std::to_string(i);
    area.shown = true;
    area.marker = i % 3 == 0 ? LiveMarker::kSomeInReach : LiveMarker::kNoneInReach;
    area.in_reach = i % 7;
    state.areas.push_back(area);
  }
  return state;
}

std::unique_ptr<LiveServer> StartServer() {
  LiveServerOptions options;
  options.page = "<!DOCTYPE html>";
  options.map_message = R"({"type":"map"})";
  return LiveServer::Start(options, nullptr);
}

void BM_PublishToPages(benchmark::State& bench) {
  std::unique_ptr<LiveServer> server = StartServer();
  std::vector<std::unique_ptr<live_test::PageSocket>> pages;
  for (int i = 0; i < bench.range(0); ++i) {
    pages.push_back(std::make_unique<live_test::PageSocket>(server->Port()));
    pages.back()->NextMessage();
  }
  int round = 0;
  for (auto _ : bench) {
    const LiveState state = MapSizedState(++round);
    const std::string expected = LiveStateMessage(state);
    server->Publish(state);
    for (auto& page : pages) {
      if (page->NextMessage() != expected) bench.SkipWithError("the page got another state");
    }
  }
}
BENCHMARK(BM_PublishToPages)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PublishAlone(benchmark::State& bench) {
  std::unique_ptr<LiveServer> server = StartServer();
  const LiveState state = MapSizedState(1);
  for (auto _ : bench) server->Publish(state);
}
BENCHMARK(BM_PublishAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
