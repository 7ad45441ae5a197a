#include "connection/ap_client/event_loop.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <exception>
#include <system_error>
#include <utility>

namespace ap {

struct EventLoop::State {
  // One thread runs the loop at a time.
  asio::io_context io{1};
  // Without it, run and poll would end, and the loop count as stopped, whenever nothing is
  // pending: a client between two attempts has nothing pending but its timer.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
};

EventLoop::EventLoop() : state_(std::make_unique<State>()) {}

EventLoop::~EventLoop() = default;

void EventLoop::Run() {
  // A Stop that comes before run() has stopped the io_context already, and run() returns at once.
  if (!stop_requested_) state_->io.run();
}

void EventLoop::Poll(std::size_t max_handlers, Clock::duration max_time) {
  const auto deadline = Clock::now() + max_time;
  for (std::size_t i = 0; i < max_handlers && !stop_requested_; ++i) {
    if (state_->io.poll_one() == 0) break;
    if (Clock::now() >= deadline) break;
  }
}

void EventLoop::Stop() {
  stop_requested_ = true;
  state_->io.stop();
}

void EventLoop::Post(std::function<void()> work) { asio::post(state_->io, std::move(work)); }

void EventLoop::Drain() {
  state_->io.restart();
  for (int i = 0; i < 1000 && state_->io.poll_one() > 0; ++i) {
  }
}

asio::io_context& EventLoop::io() { return state_->io; }

struct LoopTimer::State {
  explicit State(asio::io_context& io) : timer(io) {}

  asio::steady_timer timer;
  // Counts every At and Cancel, so that a wait that completed just before either is told apart.
  uint64_t generation = 0;
  bool armed = false;
  Clock::time_point when;
  std::function<void()> work;
};

LoopTimer::LoopTimer(EventLoop& loop) : state_(std::make_shared<State>(loop.io())) {}

LoopTimer::~LoopTimer() {
  // Cancelling an asio timer throws only if the reactor fails; a destructor must not.
  try {
    Cancel();
  } catch (const std::exception&) {
  }
}

void LoopTimer::At(Clock::time_point when, std::function<void()> work) {
  State& state = *state_;
  const uint64_t generation = ++state.generation;
  state.armed = true;
  state.when = when;
  state.work = std::move(work);
  state.timer.expires_at(when);
  state.timer.async_wait(
      [weak = std::weak_ptr<State>(state_), generation](const std::error_code& error) {
        if (error) return;
        auto locked = weak.lock();
        if (!locked || locked->generation != generation) return;
        locked->armed = false;
        // Moved out first: the work may arm the timer again.
        std::function<void()> due = std::move(locked->work);
        locked->work = nullptr;
        if (due) due();
      });
}

void LoopTimer::Cancel() {
  State& state = *state_;
  ++state.generation;
  state.armed = false;
  state.work = nullptr;
  state.timer.cancel();
}

bool LoopTimer::armed() const { return state_->armed; }

LoopTimer::Clock::time_point LoopTimer::when() const { return state_->when; }

}  // namespace ap
