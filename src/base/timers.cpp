/*
 * Keeps one tree of processor times for the process and a stack of the timers now open.
 * enter_timer finds or adds a child of the node on top of the stack and pushes it with its start
 * time; leave_timer pops it and adds the difference, so the calls must pair up. print_timings
 * totals the root, sorts the tree and writes it.
 */
#include "base/timers.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/platform.h"

namespace tazel {
namespace {

TimerNode named_node(std::string_view name) {
  TimerNode node;
  node.name = std::string(name);
  return node;
}

struct OpenTimer {
  // Points to a node owned through a unique_ptr, so it stays valid when its parent's children are
  // inserted or sorted.
  TimerNode* node;
  double started;
};

struct TimerState {
  TimerNode root = named_node("TOTAL");
  std::vector<OpenTimer> open;
};

TimerState& state() {
  static TimerState instance;
  return instance;
}

TimerNode& current() { return state().open.empty() ? state().root : *state().open.back().node; }

void sort_tree(TimerNode& node) {
  std::stable_sort(node.children.begin(), node.children.end(),
                   [](const auto& a, const auto& b) { return a->time > b->time; });
  for (auto& child : node.children) sort_tree(*child);
}

void write_tree(OutputChannel& channel, const TimerNode& node, int depth) {
  channel.write(
      fmt::sprintf("%-30s          %6.3f s\n", std::string(2 * depth, ' ') + node.name, node.time));
  for (const auto& child : node.children) write_tree(channel, *child, depth + 1);
}

}  // namespace

void enter_timer(std::string_view name) {
  TimerNode& parent = current();
  auto found = std::find_if(parent.children.begin(), parent.children.end(),
                            [&](const auto& child) { return child->name == name; });
  TimerNode* node;
  if (found != parent.children.end()) {
    node = found->get();
  } else {
    parent.children.insert(parent.children.begin(), std::make_unique<TimerNode>(named_node(name)));
    node = parent.children.front().get();
  }
  state().open.push_back({node, processor_seconds()});
}

void leave_timer(bool completed) {
  // Needs an open timer: back() on an empty vector is undefined.
  OpenTimer timer = state().open.back();
  state().open.pop_back();
  if (completed) timer.node->time += processor_seconds() - timer.started;
}

void print_timings(OutputChannel& channel, const std::string& title) {
  TimerNode& root = state().root;
  // Worked out anew from the direct children, whose times already include those nested in them, so
  // printing twice does not double the total.
  root.time = 0;
  for (const auto& child : root.children) root.time += child->time;
  sort_tree(root);
  channel.write(title);
  write_tree(channel, root, 0);
}

void reset_timings() { state().root.children.clear(); }

const TimerNode& timer_root() { return state().root; }

}  // namespace tazel
