#pragma once
// The computation of one SELECT (a UNION part): its sources, clauses and
// rows. Run gives the rows as values (SqlSelectRunner.cpp); StreamInto
// writes the rows of a one-table SELECT without grouping straight into a
// result table (SqlSelectStream.cpp).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/IndexedFilter.h"
#include "engine/core/RecordsBitmap.h"
#include "engine/files/RecordCodec.h"
#include "engine/sql/SqlCompactRows.h"
#include "engine/sql/SqlContext.h"
#include "engine/sql/SqlSelectRunner.h"

namespace vesk {

// Orders rows of values column by column with CompareSqlValues, texts by
// `rules` with case counted. Rows it finds equal are one row for DISTINCT
// and UNION.
struct RowValuesLess {
  const TextRules* rules;
  bool operator()(const std::vector<FieldValue>& a, const std::vector<FieldValue>& b) const;
};

// The text rules of language 0 (byte order), for rows of no table.
const TextRules& PlainTextRules();

struct ResultColumn {
  std::string name;
  ExprPtr expression;   // computed column
  uint16_t source = 0;  // direct column
  size_t fieldIndex = 0;
  bool direct = false;
  FieldDefinition definition;
};

struct OrderKey {
  int column = -1;  // a result column, or
  ExprPtr expression;
  bool descending = false;
};

struct Accumulator {
  int64_t count = 0;
  double sum = 0;
  FieldValue least;
  FieldValue greatest;
};

struct Group {
  std::vector<std::vector<uint8_t>> records;  // the group's first row
  std::vector<Accumulator> accumulators;      // one per aggregate node
};

class SelectRunner {
 public:
  SelectRunner(const std::shared_ptr<TDataDirectory>& database, const SqlSelect& select,
               const std::vector<FieldValue>& parameters, const SqlLimits& limits)
      : select_(select), context_(database, parameters), limits_(limits) {}

  // Opens the sources and binds every clause.
  void Prepare();

  SqlResultSet Run();

  // How the texts of this SELECT compare (its first table's locale).
  const TextRules& Rules() const { return context_.Evaluator().Rules(); }

  // One table, no grouping, no DISTINCT: the rows need not become values.
  bool Streams() const { return order_.size() == 1 && !grouped_ && !select_.distinct; }

  // The streamed form of Run followed by WriteResultTable: the table's
  // slots are read once (only those the WHERE's index answer leaves), each
  // passing row kept as a compact image with its sort keys; the positions
  // are sorted (only the first TOP / MaxRowCount of them, and no more rows
  // than twice that are kept while reading), and the rows go straight into
  // the result table, direct columns copied byte for byte.
  int64_t StreamInto(const std::string& name, const ResultPlacement& place);

 private:
  // How many rows the result keeps: TOP and MaxRowCount; npos for all.
  size_t RowLimit() const;

  // An index whose key is exactly the ORDER BY columns (with the case rule
  // of a live result), walked forwards when its directions are the ORDER
  // BY's, backwards when they are all the opposite ones.
  struct IndexWalk {
    int slot = -1;
    bool backward = false;
  };
  std::optional<IndexWalk> OrderIndex();

  // Reads the passing rows and returns them in result order. With an index
  // in ORDER BY order the rows come in its order instead of being sorted;
  // under TOP (and no condition left to evaluate) only the first rows along
  // the index are read at all.
  std::vector<uint32_t> CollectRows();

  void ReadRows(const std::optional<IndexAnswer>& answer, uint32_t count, bool decided);
  // Where in a slot ReadRows looks (ExpressionLines.h): the condition unless
  // `decided`, the sort keys and the BLOB references noted.
  std::vector<uint32_t> LinesRead(bool decided);

  // Reads the first `limit` rows along the index that are in `passing` (all
  // when null), and the rows after them with the same key.
  void ReadRowsAlong(const IndexWalk& walk, const TRecordsBitmap* passing, size_t limit);

  // The rows read (all of the table's passing rows) in the index's order.
  std::vector<uint32_t> AlongIndex(const IndexWalk& walk, uint32_t count);

  // Puts the rows of equal keys in slot order, as the sort keeps them, and
  // checks that the sequence is in ORDER BY order: an index may order a few
  // values otherwise than the comparison does (false then).
  bool SettleIndexOrder(std::vector<uint32_t>& order) const;

  // Keeps the current record (from `slot`) with its sort keys.
  void AddRow(uint32_t slot);

  // The ORDER BY values of the current row, texts upper-cased once under
  // NOCASE (comparing them as they are then gives the case-blind order).
  void AddSortKeys();

  // Three-way order of two rows by their sort keys.
  int CompareRows(uint32_t a, uint32_t b) const;
  // Ties keep the order the rows were read in, as a stable sort would.
  bool RowBefore(uint32_t a, uint32_t b) const;

  // The rows in result order, at most RowLimit of them.
  std::vector<uint32_t> OrderedRows() const;
  // The sort keys of a single text order over a language without collation,
  // for sorting them as plain bytes; nullopt for any other order.
  struct TextSortItem {
    std::string_view text;
    // Bytes 1-8 and 9-16, big-endian, zero-padded: they order as the text
    // does where they differ, and hold all of a text of up to 16 bytes
    // (stored texts hold no zero byte).
    uint64_t head = 0;
    uint64_t next = 0;
    bool null = false;
    uint32_t row = 0;
  };
  std::optional<std::vector<TextSortItem>> TextSortItems() const;

  // Drops every row but the first `limit` in result order.
  void KeepFirst(size_t limit);

  // How a streamed row is made from its source record: byte runs copied
  // as they are (neighbouring fields laid out alike in both joined into one
  // run) and the columns whose values must be converted.
  struct ByteRun {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t length = 0;
  };
  struct RowCopy {
    std::vector<ByteRun> runs;
    std::vector<size_t> converted;
    std::vector<size_t> blobs;  // BLOB columns taken as they are stored
  };
  RowCopy PlanRowCopy(const std::vector<FieldDefinition>& target);
  // Whether result column `c` takes a BLOB field's value as it is stored.
  bool CopiesBlobAsStored(size_t c);
  // A value of blobColumns_ read back from the table for row i of a result,
  // column k: place i * blobColumns_.size() + k.
  struct ReadBlob {
    uint32_t place;
    std::vector<uint8_t> bytes;
  };
  // The non-null values of blobColumns_ of the rows in `order`, by place.
  std::vector<ReadBlob> ReadBackBlobs(const std::vector<uint32_t>& order);

  SqlProgressHandler SaveHandler() const;

  struct Row {
    std::vector<FieldValue> values;
    std::vector<FieldValue> keys;
    size_t group = 0;  // of a grouped result
  };

  void OpenSources();

  void BindColumns();

  static std::string AggregateName(uint16_t code);

  // A GROUP BY or ORDER BY item: a result column by number or name, else an expression.
  int ResultColumnOf(const SqlOrderItem& item, const std::string& clause) const;

  void BindClauses();

  void RefreshPointers();

  struct Probe {
    int slot = -1;
    const ExprNode* outerSide = nullptr;  // the key's value, from an earlier table
  };

  // A joined table is read through an index when a condition part holds
  // `column = earlier column` and an ascending index starts with the
  // column; the range of equal keys is then a superset of the matches (a
  // case-insensitive index finds more), and the conditions still decide.
  // The parts looked at are the table's ON condition, and with inner joins
  // only every ON and WHERE part, whose tables are then also put in an
  // order that lets the indexes be used.
  void SetUpProbes();

  // Inner joins give the same rows in any order: after the first table, each
  // next one is the first remaining (as written) that an index reaches from
  // the tables before it, or else the first remaining.
  void OrderJoins(const std::vector<const ExprNode*>& parts);

  // The index read of `source` at `level` that one of `parts` allows.
  std::optional<Probe> ProbeFor(uint16_t source, const std::vector<const ExprNode*>& parts, size_t level);

  // The first loop level at which every table a condition part names is read.
  size_t LevelOf(const ExprNode& node) const;

  static void CollectConjuncts(const ExprNode& node, std::vector<const ExprNode*>& out);
  bool ReadBefore(uint16_t source, size_t level) const;
  static int IndexStartingWith(TDataTable& table, uint16_t field);

  // Nested loops over the sources in join order.
  void Enumerate(size_t level);
  // The loop of a single table read whole: its slots in large chunks under
  // one read lock, a record copied only when its conditions hold.
  void ScanSingleTable(uint16_t source, const std::vector<const ExprNode*>& conditions);

  FieldValue ColumnValue(const ResultColumn& column, std::span<const uint8_t* const> records);

  Row MakeRow(std::span<const uint8_t* const> records);

  void Emit();

  FieldValue AggregateValue(const ExprNode& node, const Accumulator& accumulator) const;

  void FinishGroups();

  // RUNSUM is the sum of its argument over the rows of the result up to and
  // including this one (with GROUP BY: over this group and the groups before
  // it), in the result's order. The groups' own sums are known only once the
  // rows are ordered, so the columns holding a RUNSUM are evaluated again.
  void ApplyRunningSums();

  void RemoveDuplicates();

  void SortRows();

  const SqlSelect& select_;
  SqlContext context_;
  const SqlLimits& limits_;
  SqlProgress* progress_ = nullptr;                            // while the rows are enumerated
  std::vector<uint16_t> order_;                                // sources in loop order
  std::vector<ExprPtr> joinConditions_;                        // ON conditions, by loop level as written
  std::vector<std::vector<const ExprNode*>> levelConditions_;  // checked at each loop level
  std::vector<std::vector<uint8_t>> records_;                  // by source
  std::vector<const uint8_t*> pointers_;                       // records_' data, by source
  std::vector<Probe> probes_;                                  // by loop level
  std::vector<ResultColumn> columns_;
  ExprPtr where_;
  ExprPtr having_;
  std::vector<OrderKey> groupBy_;
  std::vector<OrderKey> orderBy_;
  std::vector<const ExprNode*> aggregates_;
  bool grouped_ = false;
  // Groups are told apart in byte order whatever the table's locale.
  std::map<std::vector<FieldValue>, size_t, RowValuesLess> groupIndex_{RowValuesLess{&PlainTextRules()}};
  std::vector<Group> groups_;
  std::vector<Row> rows_;
  CompactRows images_;            // streamed rows, in the order read, unless read back
  bool readBack_ = false;         // rows are read from the table again when written
  std::vector<FieldValue> keys_;  // their sort keys, orderBy_.size() a row
  std::vector<uint32_t> slots_;   // their slots in the table
  // With rows read back: the BLOB columns taken as stored, and their
  // references, noted as the rows are read (blobColumns_.size() a row).
  std::vector<size_t> blobColumns_;
  std::vector<BlobRef> blobRefs_;
};

}  // namespace vesk
