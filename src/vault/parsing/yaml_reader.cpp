/*
 * Builds a YamlValue from libyaml's event stream by recursive descent. `read_yaml_document` steps
 * over the stream and document framing events, and DocumentBuilder turns the node events between
 * them into values. Each finished node reports its node count and its list/mapping height, so an
 * alias can be checked against the depth and total-copy limits without walking the tree again.
 * Anchored nodes are stored whole, so an alias yields a copy of the earlier value.
 */
#include "vault/parsing/yaml_reader.hpp"

#include <yaml.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>

#include "vault/parsing/yaml_scalar.hpp"
#include "yaml/yaml_events.hpp"

namespace brelto::vault {
namespace {

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

// libyaml leaves an absent anchor or tag as a null pointer, which reads here as an empty view.
std::string_view view_of(const yaml_char_t* text) {
  return text == nullptr ? std::string_view{} : std::string_view(reinterpret_cast<const char*>(text));
}

using EventStream = yaml::YamlEvents;

// A finished node with what the limits need to know about it.
struct Node {
  YamlValue value;
  std::size_t nodes = 1;   // nodes in the subtree, itself included
  std::size_t height = 0;  // nesting of lists and mappings inside it
  std::optional<std::string> scalar_text;  // the text as written, for scalars
};

class DocumentBuilder {
 public:
  explicit DocumentBuilder(EventStream& events) : events_(events) {}

  // Builds the node whose first event is the current one; `depth` counts
  // the lists and mappings around it.
  Result<Node> build(std::size_t depth) {
    const yaml_event_t& event = events_.event();
    switch (event.type) {
      case YAML_SCALAR_EVENT: return scalar(event);
      case YAML_ALIAS_EVENT: return alias(view_of(event.data.alias.anchor), depth);
      case YAML_SEQUENCE_START_EVENT: return sequence(depth);
      case YAML_MAPPING_START_EVENT: return mapping(depth);
      default: break;
    }
    return fail(fmt::format("unexpected YAML event at {}", events_.position()));
  }

 private:
  Result<Node> scalar(const yaml_event_t& event) {
    const auto& data = event.data.scalar;
    std::string text(reinterpret_cast<const char*>(data.value), data.length);
    const std::string_view tag = view_of(data.tag);
    Node node;
    // Only a plain scalar that is untagged or carries a tag other than `!!str` and the
    // non-specific `!` goes through the core-schema resolver; a quoted '12' stays a text while a
    // plain 12 becomes an integer.
    if (data.style == YAML_PLAIN_SCALAR_STYLE && tag != kStrTag && tag != "!") {
      node.value = detail::resolve_plain_scalar(text);
    } else {
      node.value = YamlValue(text);
    }
    // The text as written is kept even when it resolves to another kind, so `1: a` keys its
    // mapping with "1".
    node.scalar_text = std::move(text);
    remember(view_of(data.anchor), node);
    return node;
  }

  Result<Node> alias(std::string_view name, std::size_t depth) {
    const auto it = anchors_.find(std::string(name));
    if (it == anchors_.end()) return fail(fmt::format("unknown alias *{} at {}", name, events_.position()));
    const Node& anchored = it->second;
    // An alias at depth 60 to an anchor of height 5 would reach 65 levels, so it fails just as
    // writing that nesting out in full would.
    if (depth + anchored.height > kYamlMaxDepth) {
      return fail(fmt::format("nesting deeper than {} at {}", kYamlMaxDepth, events_.position()));
    }
    // The count runs over the whole document: a list of three scalars has 4 nodes, so 2,500
    // aliases to it reach 10,000, and one more fails.
    alias_nodes_ += anchored.nodes;
    if (alias_nodes_ > kYamlMaxAliasNodes) {
      return fail(fmt::format("aliases expand to more than {} nodes at {}", kYamlMaxAliasNodes, events_.position()));
    }
    return anchored;
  }

  Status enter(std::size_t depth) {
    // A list or mapping at depth 63 becomes level 64 and passes; one at depth 64 fails, which
    // bounds the recursion of `build`.
    if (depth + 1 > kYamlMaxDepth) {
      return fail(fmt::format("nesting deeper than {} at {}", kYamlMaxDepth, events_.position()));
    }
    return {};
  }

  Result<Node> sequence(std::size_t depth) {
    if (auto entered = enter(depth); !entered) return fail(entered.error());
    // The anchor is copied into a string here, before the loop moves the stream past this start
    // event.
    const std::string anchor(view_of(events_.event().data.sequence_start.anchor));
    Node node;
    node.height = 1;
    YamlValue::List items;
    for (;;) {
      if (auto next = events_.next(); !next) return fail(next.error());
      if (events_.type() == YAML_SEQUENCE_END_EVENT) break;
      auto item = build(depth + 1);
      if (!item) return item;
      node.nodes += item->nodes;
      // A scalar item has height 0, so a flat list has height 1 and each nested level adds one.
      node.height = std::max(node.height, item->height + 1);
      items.push_back(std::move(item->value));
    }
    node.value = YamlValue(std::move(items));
    remember(anchor, node);
    return node;
  }

  Result<Node> mapping(std::size_t depth) {
    if (auto entered = enter(depth); !entered) return fail(entered.error());
    const std::string anchor(view_of(events_.event().data.mapping_start.anchor));
    Node node;
    node.height = 1;
    YamlValue::Mapping entries;
    std::unordered_map<std::string, std::size_t> index;
    for (;;) {
      if (auto next = events_.next(); !next) return fail(next.error());
      if (events_.type() == YAML_MAPPING_END_EVENT) break;
      auto key = build(depth + 1);
      if (!key) return key;
      // An alias to a scalar keeps `scalar_text`, so it may serve as a key; a list or mapping key
      // has none and is refused.
      if (!key->scalar_text) return fail(fmt::format("a mapping key must be a text at {}", events_.position()));
      if (auto next = events_.next(); !next) return fail(next.error());
      auto value = build(depth + 1);
      if (!value) return value;
      node.nodes += key->nodes + value->nodes;
      node.height = std::max(node.height, value->height + 1);
      // `index` maps a key's text to its place in `entries`, so a repeated key overwrites the
      // value in its first position instead of adding an entry.
      auto [slot, inserted] = index.try_emplace(*key->scalar_text, entries.size());
      if (inserted) {
        entries.emplace_back(std::move(*key->scalar_text), std::move(value->value));
      } else {
        entries[slot->second].second = std::move(value->value);
      }
    }
    node.value = YamlValue(std::move(entries));
    remember(anchor, node);
    return node;
  }

  void remember(std::string_view anchor, const Node& node) {
    // An anchor defined again replaces the earlier node, so later aliases see the newest
    // definition.
    if (!anchor.empty()) anchors_.insert_or_assign(std::string(anchor), node);
  }

  EventStream& events_;
  std::unordered_map<std::string, Node> anchors_;
  std::size_t alias_nodes_ = 0;
};

}  // namespace

Result<YamlValue> read_yaml_document(std::string_view text) {
  EventStream events(text);
  if (auto next = events.next(); !next) return fail(next.error());  // stream start
  // The event after stream start is either a document start or, for input without a document, the
  // stream end, which reads as null.
  if (auto next = events.next(); !next) return fail(next.error());
  if (events.type() == YAML_STREAM_END_EVENT) return YamlValue();

  // Document start, then its one node.
  if (auto next = events.next(); !next) return fail(next.error());
  DocumentBuilder builder(events);
  auto root = builder.build(0);
  if (!root) return fail(root.error());

  // The root node is followed by document end and then stream end; any other event at that point
  // means a second document.
  if (auto next = events.next(); !next) return fail(next.error());  // document end
  if (auto next = events.next(); !next) return fail(next.error());
  if (events.type() != YAML_STREAM_END_EVENT) {
    return fail(fmt::format("more than one YAML document at {}", events.position()));
  }
  return std::move(root->value);
}

}  // namespace brelto::vault
