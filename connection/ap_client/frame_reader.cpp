// Reading a frame from the server: the JSON document built straight from the parser's events,
// bounded in depth, with the item lists of ReceivedItems read into NetworkItems on the way.

#include <limits>
#include <utility>

#include "connection/ap_client/packets.h"

namespace ap {
namespace {

using nlohmann::json;

enum ItemField : unsigned {
  kNoField = 0,
  kItemField = 1,
  kLocationField = 2,
  kPlayerField = 4,
  kFlagsField = 8,
  kClassField = 16,
};
constexpr unsigned kAllNumbers = kItemField | kLocationField | kPlayerField | kFlagsField;

ItemField FieldNamed(const std::string& name) {
  if (name == "item") return kItemField;
  if (name == "location") return kLocationField;
  if (name == "player") return kPlayerField;
  if (name == "flags") return kFlagsField;
  if (name == "class") return kClassField;
  return kNoField;
}

const char* FieldName(ItemField field) {
  switch (field) {
    case kItemField:
      return "item";
    case kLocationField:
      return "location";
    case kPlayerField:
      return "player";
    case kFlagsField:
      return "flags";
    default:
      return "class";
  }
}

// The same ranges as the schema's "id" and "small".
bool InRange(ItemField field, int64_t value) {
  if (field == kItemField || field == kLocationField) {
    return value >= -kMaxSafeInteger && value <= kMaxSafeInteger;
  }
  return value >= 0 && value <= std::numeric_limits<int32_t>::max();
}

struct CapturedItem {
  NetworkItem item;
  unsigned seen = 0;
};

json ItemJson(const CapturedItem& captured) {
  json object = json::object();
  const NetworkItem& item = captured.item;
  if (captured.seen & kItemField) object["item"] = item.item;
  if (captured.seen & kLocationField) object["location"] = item.location;
  if (captured.seen & kPlayerField) object["player"] = item.player;
  if (captured.seen & kFlagsField) object["flags"] = item.flags;
  if (captured.seen & kClassField) object["class"] = "NetworkItem";
  return object;
}

// Builds the document from the parser's events and refuses to open a container deeper than
// kMaxJsonDepth, so nothing recursive ever sees a deeper one. Unsigned integers beyond int64
// become floating-point numbers, as larger ones already do, so that no integer check can see
// them wrapped around.
//
// The "items" array of a ReceivedItems packet is read into NetworkItems instead of the document
// for as long as every element is a plain one: exactly the four integer fields within the
// schema's ranges, and at most a "class" of "NetworkItem". At the first element that is not, the
// elements read so far go into the document and the rest is built there as usual, so the
// document never differs from a plain parse except for the array of a fully read list, which
// is left empty.
class FrameBuilder {
 public:
  explicit FrameBuilder(Frame& frame) : frame_(frame) {}

  bool null() { return Scalar(nullptr); }
  bool boolean(bool value) { return Scalar(value); }
  bool number_integer(json::number_integer_t value) {
    return CaptureNumber(value) || Scalar(value);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    if (value > static_cast<json::number_unsigned_t>(std::numeric_limits<int64_t>::max())) {
      return Scalar(static_cast<double>(value));
    }
    return CaptureNumber(static_cast<int64_t>(value)) || Scalar(value);
  }
  bool number_float(json::number_float_t value, const json::string_t&) { return Scalar(value); }
  bool string(json::string_t& value) {
    if (in_element_ && pending_ == kClassField && value == "NetworkItem") {
      current_.seen |= kClassField;
      pending_ = kNoField;
      return true;
    }
    if (AtPacketLevel() && at_cmd_) packet_is_received_items_ = value == "ReceivedItems";
    if (capturing_) StopCapture();
    return Put(std::move(value)) != nullptr;
  }
  bool binary(json::binary_t&) {
    error_ = "binary values are not JSON";
    return false;
  }

  bool start_object(std::size_t) {
    if (capturing_) {
      if (!in_element_ && stack_.size() == capture_depth_) {
        in_element_ = true;
        current_ = CapturedItem{};
        pending_ = kNoField;
        return true;
      }
      StopCapture();
    }
    if (stack_.size() == 1 && stack_.front()->is_array()) StartPacket();
    return Open(json::value_t::object);
  }

  bool start_array(std::size_t) {
    if (capturing_) StopCapture();
    bool capture = AtPacketLevel() && at_items_ && packet_is_received_items_;
    if (!Open(json::value_t::array)) return false;
    if (capture) {
      capturing_ = true;
      capture_depth_ = stack_.size();
      captured_.clear();
    }
    return true;
  }

  bool end_object() {
    if (in_element_) {
      if ((current_.seen & kAllNumbers) == kAllNumbers && pending_ == kNoField) {
        captured_.push_back(current_);
        in_element_ = false;
        return true;
      }
      StopCapture();
    }
    if (AtPacketLevel()) EndPacket();
    return Close();
  }

  bool end_array() {
    if (capturing_ && stack_.size() == capture_depth_) {
      capturing_ = false;
      packet_captured_ = true;
    }
    return Close();
  }

  bool key(json::string_t& name) {
    if (in_element_) {
      ItemField field = FieldNamed(name);
      if (field != kNoField && (current_.seen & field) == 0 && pending_ == kNoField) {
        pending_ = field;
        return true;
      }
      // An unknown or repeated member: the document takes over, and a repeated one overwrites.
      StopCapture();
    }
    if (AtPacketLevel()) {
      at_cmd_ = name == "cmd";
      at_items_ = name == "items";
      // A second "items" replaces the first, read list and all.
      if (at_items_ && packet_captured_) {
        packet_captured_ = false;
        captured_.clear();
      }
    }
    member_ = &(stack_.back()->get_ref<json::object_t&>()[std::move(name)]);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception& failure) {
    error_ = failure.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool AtPacketLevel() const { return stack_.size() == 2 && stack_.front()->is_array(); }

  // Takes the value of a pending item field; false when it is not one, or out of range.
  bool CaptureNumber(int64_t value) {
    if (in_element_ && pending_ != kNoField && pending_ != kClassField &&
        InRange(pending_, value)) {
      NetworkItem& item = current_.item;
      switch (pending_) {
        case kItemField:
          item.item = value;
          break;
        case kLocationField:
          item.location = value;
          break;
        case kPlayerField:
          item.player = static_cast<int>(value);
          break;
        default:
          item.flags = static_cast<int>(value);
          break;
      }
      current_.seen |= pending_;
      pending_ = kNoField;
      return true;
    }
    return false;
  }

  template <class Value>
  bool Scalar(Value&& value) {
    if (AtPacketLevel() && at_cmd_) packet_is_received_items_ = false;
    if (capturing_) StopCapture();
    return Put(std::forward<Value>(value)) != nullptr;
  }

  void StartPacket() {
    packet_position_ = stack_.front()->size();
    packet_is_received_items_ = false;
    packet_captured_ = false;
    at_cmd_ = false;
    at_items_ = false;
    captured_.clear();
  }

  // The packet is complete: its read list is kept only if it really is a ReceivedItems (a later
  // "cmd" may have said otherwise), and otherwise goes back into the document.
  void EndPacket() {
    if (!packet_captured_) return;
    packet_captured_ = false;
    json& packet = *stack_.back();
    if (packet_is_received_items_) {
      std::vector<NetworkItem> items;
      items.reserve(captured_.size());
      for (const CapturedItem& captured : captured_) items.push_back(captured.item);
      frame_.items[packet_position_] = std::move(items);
    } else {
      auto& elements = packet["items"].get_ref<json::array_t&>();
      for (const CapturedItem& captured : captured_) elements.push_back(ItemJson(captured));
    }
    captured_.clear();
  }

  // Puts what was read into the document, including a half-read element, which is opened there
  // with its pending member ready for the value that comes next.
  void StopCapture() {
    auto& elements = stack_.back()->get_ref<json::array_t&>();
    elements.reserve(captured_.size() + 1);
    for (const CapturedItem& captured : captured_) elements.push_back(ItemJson(captured));
    captured_.clear();
    if (in_element_) {
      elements.push_back(ItemJson(current_));
      stack_.push_back(&elements.back());
      if (pending_ != kNoField) member_ = &elements.back()[FieldName(pending_)];
    }
    capturing_ = false;
    in_element_ = false;
    pending_ = kNoField;
  }

  template <class Value>
  json* Put(Value&& value) {
    if (stack_.empty()) {
      frame_.packets = json(std::forward<Value>(value));
      return &frame_.packets;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<json::array_t&>();
      elements.emplace_back(std::forward<Value>(value));
      return &elements.back();
    }
    *member_ = json(std::forward<Value>(value));
    return member_;
  }

  bool Open(json::value_t type) {
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    stack_.push_back(Put(type));
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  Frame& frame_;
  std::vector<json*> stack_;
  json* member_ = nullptr;
  std::string error_;

  // The packet being read.
  std::size_t packet_position_ = 0;
  bool packet_is_received_items_ = false;
  bool at_cmd_ = false;    // the member being read is the packet's "cmd"
  bool at_items_ = false;  // ... its "items"
  bool packet_captured_ = false;

  // Its item list, while it is read into NetworkItems.
  bool capturing_ = false;
  std::size_t capture_depth_ = 0;
  std::vector<CapturedItem> captured_;
  bool in_element_ = false;
  CapturedItem current_;
  ItemField pending_ = kNoField;
};

}  // namespace

bool ParseFrame(std::string_view text, Frame& frame, std::string& error, bool repair_utf8) {
  frame = Frame{};
  if (text.size() > kMaxFrameBytes) {
    error = "frame of " + std::to_string(text.size()) + " bytes is larger than 16 MiB";
    return false;
  }
  std::string repaired;
  if (std::size_t malformed = repair_utf8 ? RepairUtf8(text, repaired) : 0; malformed > 0) {
    text = repaired;
    frame.malformed_bytes = malformed;
  }
  FrameBuilder builder(frame);
  if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true)) {
    error = builder.error().empty() ? "not valid JSON" : builder.error();
    frame = Frame{};
    return false;
  }
  if (!frame.packets.is_array()) {
    error = std::string("the frame is a JSON ") + frame.packets.type_name() + ", not an array";
    frame = Frame{};
    return false;
  }
  return true;
}

}  // namespace ap
