#include "lang/literal_replacer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>

// How it works. The working text is a doubly linked list of bytes whose nodes carry order
// keys, so that positions compare in constant time. One Aho-Corasick automaton over all
// distinct patterns gives, for every node, the automaton state after reading the text up to
// it. Each pattern keeps the start nodes where it has occurred; an edit can destroy some of
// them (checked again when the pattern's pass comes) and can create new occurrences only
// across the edited spot, which a rescan from the edit finds. The rescan stops as soon as
// the automaton state no longer reaches back to the edit and equals the stored one, since
// from there on nothing differs from before.

namespace tazel {
namespace {

using Index = std::uint32_t;
using Key = std::uint64_t;
constexpr Index kNone = std::numeric_limits<Index>::max();

// Aho-Corasick automaton over a set of distinct, non-empty patterns.
class PatternAutomaton {
 public:
  static constexpr Index root = 0;

  explicit PatternAutomaton(const std::vector<std::string_view>& patterns) {
    build_trie(patterns);
    build_links();
  }

  // The state after reading `byte` in `state`.
  Index step(Index state, unsigned char byte) const {
    for (;;) {
      Index next = child(state, byte);
      if (next != kNone) return next;
      if (state == root) return root;
      state = fail_[state];
    }
  }

  // Length of the text a state stands for.
  Index depth(Index state) const { return depth_[state]; }
  // The pattern a state completes, or kNone.
  Index pattern_at(Index state) const { return pattern_[state]; }
  // The longest state completing a pattern among `state` and its proper suffixes, or kNone.
  Index first_output(Index state) const {
    return pattern_[state] != kNone ? state : output_[state];
  }
  // The next shorter state completing a pattern after an output state, or kNone.
  Index next_output(Index state) const { return output_[state]; }

 private:
  struct Edge {
    Index parent;
    unsigned char byte;
    Index target;
  };

  Index child(Index state, unsigned char byte) const {
    auto first = edge_bytes_.begin() + edge_begin_[state];
    auto last = edge_bytes_.begin() + edge_begin_[state + 1];
    auto found = std::lower_bound(first, last, byte);
    if (found == last || *found != byte) return kNone;
    return edge_targets_[found - edge_bytes_.begin()];
  }

  // Inserting the patterns in sorted order lets each one share the path of the previous.
  void build_trie(const std::vector<std::string_view>& patterns) {
    std::vector<Index> order(patterns.size());
    for (Index i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](Index a, Index b) { return patterns[a] < patterns[b]; });
    depth_ = {0};
    pattern_ = {kNone};
    std::vector<Edge> edges;
    std::vector<Index> path = {root};
    std::string_view previous;
    for (Index id : order) {
      std::string_view pattern = patterns[id];
      std::size_t shared = 0;
      while (shared < previous.size() && shared < pattern.size() &&
             previous[shared] == pattern[shared]) {
        ++shared;
      }
      path.resize(shared + 1);
      for (std::size_t i = shared; i < pattern.size(); ++i) {
        const Index node = static_cast<Index>(depth_.size());
        edges.push_back({path.back(), static_cast<unsigned char>(pattern[i]), node});
        depth_.push_back(static_cast<Index>(i + 1));
        pattern_.push_back(kNone);
        path.push_back(node);
      }
      pattern_[path.back()] = id;
      previous = pattern;
    }
    store_edges(edges);
  }

  // Groups the edges by parent. Sorted insertion made each parent's edges in increasing byte
  // order (strings compare their bytes as unsigned), which the stable grouping keeps.
  void store_edges(const std::vector<Edge>& edges) {
    edge_begin_.assign(depth_.size() + 1, 0);
    for (const Edge& edge : edges) ++edge_begin_[edge.parent + 1];
    for (std::size_t i = 1; i < edge_begin_.size(); ++i) edge_begin_[i] += edge_begin_[i - 1];
    std::vector<Index> place(edge_begin_.begin(), edge_begin_.end() - 1);
    edge_bytes_.resize(edges.size());
    edge_targets_.resize(edges.size());
    for (const Edge& edge : edges) {
      const Index at = place[edge.parent]++;
      edge_bytes_[at] = edge.byte;
      edge_targets_[at] = edge.target;
    }
  }

  // Failure and output links, breadth first so that shorter states are done first.
  void build_links() {
    fail_.assign(depth_.size(), root);
    output_.assign(depth_.size(), kNone);
    std::vector<Index> queue = {root};
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const Index state = queue[head];
      for (Index e = edge_begin_[state]; e < edge_begin_[state + 1]; ++e) {
        const Index target = edge_targets_[e];
        const Index fail = state == root ? root : step(fail_[state], edge_bytes_[e]);
        fail_[target] = fail;
        output_[target] = first_output(fail);
        queue.push_back(target);
      }
    }
  }

  std::vector<Index> edge_begin_;
  std::vector<unsigned char> edge_bytes_;
  std::vector<Index> edge_targets_;
  std::vector<Index> depth_, pattern_, fail_, output_;
};

// The working text: a doubly linked list of bytes with order keys, between a head and a
// tail node that hold no byte.
class LinkedText {
 public:
  static constexpr Index head = 0;
  static constexpr Index tail = 1;

  explicit LinkedText(std::string_view text) {
    if (text.size() >= kNone - 2) throw std::length_error("text too long to replace in");
    const Index count = static_cast<Index>(text.size()) + 2;
    bytes_.assign(2, '\0');
    bytes_.append(text);
    next_.resize(count);
    prev_.resize(count);
    key_.resize(count);
    Index last = head;
    for (Index node = 2; node < count; ++node) link(last, node), last = node;
    link(last, tail);
    prev_[head] = kNone;
    next_[tail] = kNone;
    relabel(head, tail, text.size());
  }

  Index size() const { return static_cast<Index>(bytes_.size()); }
  Index next(Index node) const { return next_[node]; }
  Index prev(Index node) const { return prev_[node]; }
  unsigned char byte(Index node) const { return static_cast<unsigned char>(bytes_[node]); }
  Key key(Index node) const { return key_[node]; }
  bool alive(Index node) const { return next_[node] != kDead; }

  // Unlinks the nodes from `first` to `last`.
  void erase(Index first, Index last) {
    link(prev_[first], next_[last]);
    for (Index node = first;;) {
      const Index following = next_[node];
      next_[node] = kDead;
      if (node == last) break;
      node = following;
    }
  }

  // Links new nodes holding `text` between the adjacent nodes `before` and `after`.
  void insert(Index before, Index after, std::string_view text) {
    if (text.empty()) return;
    if (text.size() >= kNone - 2 - size()) throw std::length_error("text grew too long");
    Index last = before;
    for (char c : text) {
      const Index node = size();
      bytes_.push_back(c);
      next_.push_back(kNone);
      prev_.push_back(kNone);
      key_.push_back(0);
      link(last, node);
      last = node;
    }
    link(last, after);
    give_keys(before, after, text.size());
  }

  std::string contents() const {
    std::string text;
    for (Index node = next_[head]; node != tail; node = next_[node]) text += bytes_[node];
    return text;
  }

 private:
  static constexpr Index kDead = kNone - 1;
  // Below this spacing, keys are spread again over a wider stretch of the list.
  static constexpr Key kMinSpacing = Key{1} << 20;

  void link(Index a, Index b) { next_[a] = b, prev_[b] = a; }

  // Keys for the `count` new nodes between `before` and `after`.
  void give_keys(Index before, Index after, std::size_t count) {
    if ((key_[after] - key_[before]) / (count + 1) > 0) return relabel(before, after, count);
    // Widen the stretch, doubling its reach, until its keys leave room for every node in it.
    std::size_t reach = 1;
    for (;;) {
      for (std::size_t i = 0; i < reach && before != head; ++i) before = prev_[before], ++count;
      for (std::size_t i = 0; i < reach && after != tail; ++i) after = next_[after], ++count;
      const bool whole = before == head && after == tail;
      if (whole || (key_[after] - key_[before]) / (count + 1) >= kMinSpacing) break;
      reach *= 2;
    }
    relabel(before, after, count);
  }

  // Spreads the keys of the `count` nodes strictly between `before` and `after` evenly.
  void relabel(Index before, Index after, std::size_t count) {
    const Key low = before == head ? 0 : key_[before];
    const Key high = after == tail ? std::numeric_limits<Key>::max() : key_[after];
    const Key spacing = (high - low) / (count + 1);
    key_[head] = 0;
    key_[tail] = std::numeric_limits<Key>::max();
    Key key = low;
    for (Index node = next_[before]; node != after; node = next_[node]) key_[node] = key += spacing;
  }

  std::string bytes_;
  std::vector<Index> next_, prev_;
  std::vector<Key> key_;
};

// Runs the passes over one working text.
class InTurnReplacer {
 public:
  InTurnReplacer(std::string_view text, const std::vector<LiteralReplacement>& passes)
      : text_(text), automaton_(collect_patterns(passes)) {
    state_.assign(text_.size(), PatternAutomaton::root);
    candidates_.resize(patterns_.size());
    scan_whole_text();
  }

  std::string run(const std::vector<LiteralReplacement>& passes) {
    for (std::size_t i = 0; i < passes.size(); ++i) {
      if (pass_pattern_[i] != kNone) run_pass(pass_pattern_[i], passes[i].to);
    }
    return text_.contents();
  }

 private:
  struct Occurrence {
    Index first, last;
  };

  // Gives each distinct pattern an id and counts the passes still to come for it.
  std::vector<std::string_view> collect_patterns(const std::vector<LiteralReplacement>& passes) {
    std::unordered_map<std::string_view, Index> ids;
    for (const LiteralReplacement& pass : passes) {
      if (pass.from.empty()) {
        pass_pattern_.push_back(kNone);
        continue;
      }
      auto [it, added] = ids.try_emplace(pass.from, static_cast<Index>(patterns_.size()));
      if (added) patterns_.push_back(pass.from), passes_left_.push_back(0);
      ++passes_left_[it->second];
      pass_pattern_.push_back(it->second);
    }
    return patterns_;
  }

  // Node numbers of the untouched text follow its byte order, from 2 on.
  void scan_whole_text() {
    Index state = PatternAutomaton::root;
    for (Index node = text_.next(LinkedText::head); node != LinkedText::tail;
         node = text_.next(node)) {
      state = automaton_.step(state, text_.byte(node));
      state_[node] = state;
      for (Index out = automaton_.first_output(state); out != kNone;
           out = automaton_.next_output(out)) {
        note_occurrence(automaton_.pattern_at(out), node + 1 - automaton_.depth(out));
      }
    }
  }

  void note_occurrence(Index pattern, Index first) {
    if (passes_left_[pattern] > 0) candidates_[pattern].push_back(first);
  }

  void run_pass(Index pattern, const std::string& to) {
    --passes_left_[pattern];
    for (const Occurrence& found : take_occurrences(pattern)) replace(found, to);
  }

  // The pattern's present occurrences, left to right and not overlapping. Its candidates
  // are used up: those not taken overlap a taken one and so are about to be destroyed.
  std::vector<Occurrence> take_occurrences(Index pattern) {
    std::vector<Index> starts = std::move(candidates_[pattern]);
    candidates_[pattern].clear();
    std::erase_if(starts, [&](Index node) { return !text_.alive(node); });
    std::sort(starts.begin(), starts.end(),
              [&](Index a, Index b) { return text_.key(a) < text_.key(b); });
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<Occurrence> taken;
    for (Index first : starts) {
      if (!taken.empty() && text_.key(first) <= text_.key(taken.back().last)) continue;
      const Index last = occurrence_end(first, patterns_[pattern]);
      if (last != kNone) taken.push_back({first, last});
    }
    return taken;
  }

  // The last node of `pattern` read from `first` on, or kNone when it is not there.
  Index occurrence_end(Index first, std::string_view pattern) const {
    Index node = first;
    for (std::size_t i = 0;; node = text_.next(node)) {
      if (node == LinkedText::tail || text_.byte(node) != static_cast<unsigned char>(pattern[i]))
        return kNone;
      if (++i == pattern.size()) return node;
    }
  }

  void replace(const Occurrence& found, std::string_view to) {
    const Index before = text_.prev(found.first);
    const Index after = text_.next(found.last);
    text_.erase(found.first, found.last);
    text_.insert(before, after, to);
    state_.resize(text_.size(), PatternAutomaton::root);
    rescan_after(before, to.size());
  }

  // Brings the states up to date after `inserted` new nodes were put after `before` (in
  // place of others), and notes every occurrence holding a new node or crossing the join.
  void rescan_after(Index before, std::size_t inserted) {
    window_.clear();
    Index state = state_[before];
    for (Index node = text_.next(before); node != LinkedText::tail; node = text_.next(node)) {
      window_.push_back(node);
      const std::size_t read = window_.size();
      state = automaton_.step(state, text_.byte(node));
      const bool reaches_back = automaton_.depth(state) + inserted > read;
      if (read > inserted && !reaches_back && state == state_[node]) return;
      state_[node] = state;
      for (Index out = automaton_.first_output(state); out != kNone;
           out = automaton_.next_output(out)) {
        const Index length = automaton_.depth(out);
        if (length + inserted <= read) break;  // lies wholly in unchanged text after the join
        note_occurrence(automaton_.pattern_at(out), start_of(before, read, length));
      }
    }
  }

  // The first node of an occurrence of `length` bytes ending at the `read`th node after
  // `before`.
  Index start_of(Index before, std::size_t read, Index length) const {
    if (length <= read) return window_[read - length];
    Index node = before;
    for (std::size_t back = length - read - 1; back > 0; --back) node = text_.prev(node);
    return node;
  }

  LinkedText text_;
  std::vector<std::string_view> patterns_;
  std::vector<Index> passes_left_;
  std::vector<Index> pass_pattern_;
  PatternAutomaton automaton_;
  std::vector<Index> state_;
  std::vector<std::vector<Index>> candidates_;
  std::vector<Index> window_;
};

}  // namespace

std::string replace_literals_in_turn(std::string_view text,
                                     const std::vector<LiteralReplacement>& passes) {
  return InTurnReplacer(text, passes).run(passes);
}

}  // namespace tazel
