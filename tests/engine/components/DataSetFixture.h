/*
 * The constructor points every one of the 17 data set events and the three data source callbacks
 * at log. Tests then compare log with exact event sequences, where a field change appears as
 * "FieldChange <name>" and a whole-record change as "DataChange".
 */
#pragma once
// A small address list in memory, a data source on it and a log of every
// event either of them fires, for the framework's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/components/DataSource.h"
#include "tests/engine/components/MemoryDataSet.h"

namespace vesk::testing {

// Text and Int build string and 64-bit values, and kNull is a default-built FieldValue that tests
// use as null.
inline FieldValue Text(const char* text) { return std::string(text); }
inline FieldValue Int(int64_t number) { return number; }
inline const FieldValue kNull{};

class DataSetFixture : public ::testing::Test {
 protected:
  std::vector<std::string> log;  // first, so it outlives the data set closing at destruction

  DataSetFixture() {
    using Member = TDataSet::Event TDataSet::*;
    const std::pair<const char*, Member> events[] = {
        {"BeforeOpen", &TDataSet::BeforeOpen},     {"AfterOpen", &TDataSet::AfterOpen},
        {"BeforeClose", &TDataSet::BeforeClose},   {"AfterClose", &TDataSet::AfterClose},
        {"BeforeInsert", &TDataSet::BeforeInsert}, {"AfterInsert", &TDataSet::AfterInsert},
        {"OnNewRecord", &TDataSet::OnNewRecord},   {"BeforeEdit", &TDataSet::BeforeEdit},
        {"AfterEdit", &TDataSet::AfterEdit},       {"BeforePost", &TDataSet::BeforePost},
        {"AfterPost", &TDataSet::AfterPost},       {"BeforeCancel", &TDataSet::BeforeCancel},
        {"AfterCancel", &TDataSet::AfterCancel},   {"BeforeDelete", &TDataSet::BeforeDelete},
        {"AfterDelete", &TDataSet::AfterDelete},   {"BeforeScroll", &TDataSet::BeforeScroll},
        {"AfterScroll", &TDataSet::AfterScroll},
    };
    for (const auto& [name, member] : events) {
      people.*member = [this, name = std::string(name)](TDataSet&) { log.push_back(name); };
    }
    source.OnStateChange = [this](TDataSource&) { log.push_back("StateChange"); };
    source.OnDataChange = [this](TDataSource&, TField* field) {
      // A null field means the whole record changed.
      log.push_back(field != nullptr ? "FieldChange " + field->FieldName() : "DataChange");
    };
    source.OnUpdateData = [this](TDataSource&) { log.push_back("UpdateData"); };
  }

  // Opens and forgets the events of opening.
  void OpenQuietly() {
    people.Open();
    log.clear();
  }

  std::string LName() const { return people.FieldByName("LName").AsString(); }

  // Every ID starts null so the set can number the rows, and DURAND's Age is null for the null
  // tests.
  MemoryDataSet people{{{"ID", ftAutoInc}, {"LName", ftString, 30}, {"FName", ftString, 30}, {"Age", ftInteger}},
                       {{kNull, Text("DUPONT"), Text("Jean"), Int(40)},
                        {kNull, Text("Martin"), Text("Anne"), Int(31)},
                        {kNull, Text("DURAND"), Text("Luc"), kNull}}};
  // Declared after people, so the data set exists before the source points at it.
  TDataSource source{&people};
};

}  // namespace vesk::testing
