#include "engine/core/IndexedFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/files/Ascii.h"
#include "engine/files/BTree.h"
#include "engine/files/Collation.h"
#include "engine/files/ValueText.h"

namespace vesk {
namespace {

// One usable index for a column and the positions of its entries.
class ColumnIndex {
 public:
  ColumnIndex(BTree& tree, const FieldDefinition& field) : tree_(tree), field_(field) {}

  BTree& Tree() { return tree_; }
  uint32_t Count() { return tree_.Count(); }
  // The first entry holding a value: after the nulls (and, for strings, after
  // texts that are empty, which filters treat as null).
  uint32_t FirstValue() {
    if (field_.type == kTypeString) return tree_.LowerBound(Key(std::string("\x01"), 0, KeyCodec::Fill::Low).data());
    return tree_.UpperBound(Key(std::monostate{}, 0, KeyCodec::Fill::High).data());
  }
  // First entry >= value (Low) or first entry > value (High), comparing the
  // first `prefix` characters only when `prefix` > 0.
  uint32_t Lower(const FieldValue& value, size_t prefix) {
    return tree_.LowerBound(Key(value, prefix, KeyCodec::Fill::Low).data());
  }
  uint32_t Upper(const FieldValue& value, size_t prefix) {
    return tree_.UpperBound(Key(value, prefix, KeyCodec::Fill::High).data());
  }
  // Sets the bits of the records at positions [first, last).
  void Mark(uint32_t first, uint32_t last, TRecordsBitmap& bits) {
    if (first >= last) return;
    tree_.ForEachEntry(first, last - 1, [&](const uint8_t*, uint32_t number) {
      if (number < bits.Size()) bits.Set(number);
    });
  }

 private:
  std::vector<uint8_t> Key(const FieldValue& value, size_t prefix, KeyCodec::Fill fill) const {
    size_t matchLength = 0;
    return tree_.Keys().SearchKey({value}, prefix, fill, matchLength);
  }

  BTree& tree_;
  const FieldDefinition& field_;
};

BTree* FindIndex(TDataTable& table, uint16_t fieldNumber, bool caseInsensitive) {
  const bool text = table.Fields()[fieldNumber - 1].type == kTypeString;
  // Under a locale strings compare by collation, which need not order as the keys do.
  if (text && table.Locale().languageId != 0) return nullptr;
  for (int slot : table.KeyedSlots()) {
    const IndexDefinition& index = table.Indexes().Definition(slot);
    if (index.fieldNumbers.empty() || index.fieldNumbers[0] != fieldNumber) continue;
    if (index.descending || index.noSubtreeCounts || (!index.fieldDescending.empty() && index.fieldDescending[0])) {
      continue;
    }
    if (text && index.caseInsensitive != caseInsensitive) continue;
    return &table.Indexes().Tree(slot);
  }
  return nullptr;
}

// Whether the key of `value` orders exactly as the evaluator compares it with the column.
bool KeyKeepsValue(const FieldDefinition& field, const FieldValue& value) {
  switch (field.type) {
    case kTypeString: {
      const auto* text = std::get_if<std::string>(&value);
      // Keys drop trailing blanks and are cut at the field's size.
      return text != nullptr && !text->empty() && text->back() != ' ' &&
             text->size() + 1 < field.size;
    }
    case kTypeDate: return std::holds_alternative<Date>(value);
    case kTypeTime: return std::holds_alternative<Time>(value);
    case kTypeTimestamp: {
      const auto* moment = std::get_if<Timestamp>(&value);
      return moment != nullptr && std::isfinite(moment->ms);
    }
    case kTypeFloat: {
      // -0 and +0 are equal to the evaluator but not in key order; integers
      // convert exactly up to 2^53.
      if (const auto* integer = std::get_if<int64_t>(&value)) {
        return *integer != 0 && std::llabs(*integer) <= (int64_t{1} << 53);
      }
      const auto* number = std::get_if<double>(&value);
      return number != nullptr && std::isfinite(*number) && *number != 0;
    }
    case kTypeBoolean: return std::holds_alternative<bool>(value);
    default: {
      int64_t low = 0, high = 0;
      const auto* number = std::get_if<int64_t>(&value);
      return number != nullptr && IntegerFieldRange(field, low, high) && *number >= low && *number <= high;
    }
  }
}

// Bytes of a word in a text index key; longer words are cut.
constexpr size_t kTextKeyWordBytes = 61;

bool SameTextParameters(const TextIndexParameters& a, const TextIndexParameters& b) {
  return a.stopWords == b.stopWords && a.spaceCharacters == b.spaceCharacters &&
         a.includeCharacters == b.includeCharacters;
}

class Answerer {
 public:
  Answerer(TDataTable& table, size_t bits, const TextIndexParameters* textParameters)
      : table_(table), bits_(bits), textParameters_(textParameters) {}

  std::optional<IndexAnswer> Answer(const ExprNode& node) {
    if (node.kind == ExprKind::kBinary && (node.code == kOpAnd || node.code == kOpOr)) return Combine(node);
    if (node.kind == ExprKind::kUnary && (node.code == kOpIsNull || node.code == kOpIsNotNull)) return NullTest(node);
    if (node.IsComparison()) return Comparison(node);
    if (node.kind == ExprKind::kFunction && node.code == kFnTextSearch) return TextSearch(node);
    return std::nullopt;
  }

 private:
  std::optional<IndexAnswer> Combine(const ExprNode& node) {
    auto left = Answer(*node.left);
    auto right = Answer(*node.right);
    if (left) DropRanges(*left);
    if (right) DropRanges(*right);
    if (node.code == kOpOr) {
      if (!left || !right) return std::nullopt;
      left->records |= right->records;
      left->exact = left->exact && right->exact;
      return left;
    }
    // An AND with one answered side still narrows the records to read.
    if (!left && !right) return std::nullopt;
    if (!left || !right) {
      IndexAnswer answer = std::move(left ? *left : *right);
      answer.exact = false;
      return answer;
    }
    left->records &= right->records;
    left->exact = left->exact && right->exact;
    return left;
  }

  static void DropRanges(IndexAnswer& answer) {
    answer.tree = nullptr;
    answer.ranges.clear();
  }

  static const ExprNode* PlainColumn(const ExprNode& node) {
    return node.IsColumn() && node.source == 0 && node.field > 0 ? &node : nullptr;
  }

  std::optional<IndexAnswer> NullTest(const ExprNode& node) {
    const ExprNode* column = PlainColumn(*node.left);
    if (column == nullptr) return std::nullopt;
    BTree* tree = FindIndex(table_, column->field, false);
    if (tree == nullptr) tree = FindIndex(table_, column->field, true);
    if (tree == nullptr) return std::nullopt;
    ColumnIndex index(*tree, table_.Fields()[column->field - 1]);
    return Positions(index, node.code == kOpIsNull, 1, index.FirstValue());
  }

  std::optional<IndexAnswer> Comparison(const ExprNode& node) {
    if (!node.right->IsConstant()) return std::nullopt;
    const ExprNode* column = PlainColumn(*node.left);
    bool upper = false;
    if (column == nullptr && node.left->kind == ExprKind::kFunction && node.left->code == kFnUpper &&
        node.left->args.size() == 1) {
      column = PlainColumn(*node.left->args[0]);
      upper = true;
    }
    if (column == nullptr) return std::nullopt;
    const FieldDefinition& field = table_.Fields()[column->field - 1];
    if (upper && field.type != kTypeString) return std::nullopt;
    const bool equality = node.code == kOpEqual || node.code == kOpNotEqual;
    bool caseInsensitive = upper || (equality && node.caseInsensitive);
    BTree* tree = FindIndex(table_, column->field, caseInsensitive);
    // Equal texts are equal ignoring case: a case-insensitive index narrows a
    // case-sensitive = to the records equal but for case. Upper-casing keeps
    // the length of ASCII characters, so a prefix stays a prefix.
    bool superset = false;
    if (tree == nullptr && field.type == kTypeString && node.code == kOpEqual && !caseInsensitive) {
      const auto* text = std::get_if<std::string>(&node.right->value);
      if (text != nullptr && IsAscii(*text)) {
        tree = FindIndex(table_, column->field, true);
        caseInsensitive = superset = tree != nullptr;
      }
    }
    if (tree == nullptr) return std::nullopt;
    ColumnIndex index(*tree, field);
    const bool prefix = equality && node.prefixCompare;

    if (node.right->isNull || IsNull(node.right->value)) {
      // Only = and <> hold against NULL: both null, or exactly one.
      if (!equality) return IndexAnswer{TRecordsBitmap(bits_), true};
      return Positions(index, node.code == kOpEqual, 1, index.FirstValue());
    }
    const FieldValue& value = node.right->value;
    if (prefix && node.prefixLength == 0) {
      // An empty prefix: every value, none of the nulls.
      return Positions(index, node.code == kOpEqual, index.FirstValue(), index.Count() + 1);
    }
    if (!KeyKeepsValue(field, value)) return std::nullopt;
    if (upper) {
      // The key holds the upper-cased column: a constant with lower-case letters compares differently.
      const std::string& text = std::get<std::string>(value);
      if (UpperCase(text, table_.Locale().languageId, table_.Locale().sortId) != text) return std::nullopt;
    }
    // Upper-casing may change the number of characters, so a case-insensitive
    // prefix of the key only narrows the candidates.
    const bool exact = !superset && !(prefix && caseInsensitive && !upper);
    if (!exact && node.code == kOpNotEqual) return std::nullopt;
    const size_t partial = prefix ? node.prefixLength : 0;
    std::optional<IndexAnswer> answer;
    switch (node.code) {
      case kOpEqual:
      case kOpNotEqual:
        answer = Positions(index, node.code == kOpEqual, index.Lower(value, partial), index.Upper(value, partial));
        break;
      case kOpLess: answer = Positions(index, true, index.FirstValue(), index.Lower(value, 0)); break;
      case kOpLessEqual: answer = Positions(index, true, index.FirstValue(), index.Upper(value, 0)); break;
      case kOpGreater: answer = Positions(index, true, index.Upper(value, 0), index.Count() + 1); break;
      case kOpGreaterEqual: answer = Positions(index, true, index.Lower(value, 0), index.Count() + 1); break;
      default: return std::nullopt;
    }
    answer->exact = exact;
    return answer;
  }

  // TEXTSEARCH('words' IN column): the records holding every word, from the
  // text index's keys of each word.
  std::optional<IndexAnswer> TextSearch(const ExprNode& node) {
    if (textParameters_ == nullptr || node.args.size() != 2 || !node.args[0]->IsConstant()) return std::nullopt;
    const ExprNode* column = PlainColumn(*node.args[1]);
    if (column == nullptr) return std::nullopt;
    const std::vector<uint16_t>& indexed = table_.Indexes().Definition(kTextIndexSlot).fieldNumbers;
    if (std::find(indexed.begin(), indexed.end(), column->field) == indexed.end()) return std::nullopt;
    const std::vector<uint8_t> bytes = table_.Indexes().ReadTextParameters();
    const TextIndexParameters stored =
        bytes.empty() ? DefaultTextIndexParameters() : DecodeTextIndexParameters(bytes, table_.Name());
    if (!SameTextParameters(stored, *textParameters_)) return std::nullopt;

    IndexAnswer answer{TRecordsBitmap(bits_), true};
    const auto* words = std::get_if<std::string>(&node.args[0]->value);
    if (node.args[0]->isNull || words == nullptr || words->empty()) return answer;
    const std::vector<std::string> wanted = TextIndexWords(*words, *textParameters_, table_.Locale());
    if (wanted.empty()) return answer;
    BTree& tree = table_.Indexes().Tree(kTextIndexSlot);
    for (size_t i = 0; i < wanted.size(); ++i) {
      const std::string& word = wanted[i];
      // The key keeps a word's first bytes only: longer words may share keys.
      if (word.size() >= kTextKeyWordBytes) answer.exact = false;
      const std::vector<uint8_t> low = TextIndexKey(column->field, word, std::numeric_limits<int32_t>::min());
      const std::vector<uint8_t> high = TextIndexKey(column->field, word, std::numeric_limits<int32_t>::max());
      const uint32_t first = tree.LowerBound(low.data());
      const uint32_t last = tree.UpperBound(high.data());
      TRecordsBitmap holding(bits_);
      if (first < last) {
        tree.ForEachEntry(first, last - 1, [&](const uint8_t*, uint32_t number) {
          if (number < holding.Size()) holding.Set(number);
        });
      }
      if (i == 0) {
        answer.records = std::move(holding);
      } else {
        answer.records &= holding;
      }
    }
    return answer;
  }

  // The records at positions [first, last), or (`inside` false) every other record of the index.
  IndexAnswer Positions(ColumnIndex& index, bool inside, uint32_t first, uint32_t last) {
    IndexAnswer answer{TRecordsBitmap(bits_), true};
    if (last < first) last = first;
    answer.tree = &index.Tree();
    const auto add = [&](uint32_t from, uint32_t to) {
      if (from >= to) return;
      index.Mark(from, to, answer.records);
      answer.ranges.push_back({from, to});
    };
    if (inside) {
      add(first, last);
    } else {
      add(1, first);
      add(last, index.Count() + 1);
    }
    return answer;
  }

  TDataTable& table_;
  size_t bits_;
  const TextIndexParameters* textParameters_;
};

}  // namespace

std::optional<IndexAnswer> AnswerFromIndexes(const ExprNode& condition, TDataTable& table, size_t bits,
                                             const TextIndexParameters* textParameters) {
  return Answerer(table, bits, textParameters).Answer(condition);
}

}  // namespace vesk
