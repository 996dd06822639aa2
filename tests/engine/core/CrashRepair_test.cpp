// A writer killed at random moments: a second process appends and changes
// records of a shared table and reports each post after it returned; the
// test kills it with SIGKILL after a short random delay, then verifies the
// table, repairs it when needed and checks that it verifies clean and that
// every reported record is there unchanged.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "TableFixture.h"
#include "engine/core/TableRepair.h"

namespace vesk::testing {
namespace {

// Positions of the fields in CrashDefinition's order, used for reading and writing records; the
// index definitions below number fields from 1 instead.
constexpr size_t kId = 0, kName = 1, kValue = 2, kNotes = 3;
// RunWriter points this descriptor at the pipe before starting the writer, so every report goes
// there.
constexpr int kReportFd = 3;  // the child's end of the report pipe
constexpr int kRuns = 200;
constexpr uint32_t kMaxRecords = 1500;  // beyond it the writer only changes records

TableDefinition CrashDefinition() {
  TableDefinition definition;
  definition.data.fields = {MakeField("ZId", kTypeInteger, 0, kSubtypeAutoInc), MakeField("Name", kTypeString, 20),
                            MakeField("Value", kTypeInteger), MakeField("Notes", kTypeBlob, 0, kSubtypeMemo)};
  // With 64-byte blob blocks, notes of up to 149 characters take more than one block.
  definition.data.blobBlockSize = 64;
  definition.primary = MakeIndex("", {1}, true);
  definition.secondaries = {MakeIndex("NameIndex", {2})};
  return definition;
}

// The name and the notes come from the value alone, so the test can rebuild what a record should
// hold: 123456 gives N825 and six i characters.
std::string NameFor(int64_t value) { return "N" + std::to_string(value % 997); }
std::string NotesFor(int64_t value) { return std::string(static_cast<size_t>(value % 150), 'a' + value % 26); }

void Report(const std::string& line) {
  const std::string text = line + "\n";
  // A report that cannot be written whole ends the writer with status 3 instead of leaving a
  // partial line for the parent.
  if (::write(kReportFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// The writer: runs only when started by the test below.
TEST(CrashChild, Write) {
  const char* folder = std::getenv("VESK_CRASH_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "runs only as the killed writer";
  auto session = std::make_shared<TDataSession>("Writer");
  auto directory = session->OpenDirectory(folder);
  TDataCursor cursor(directory->OpenTable("Crash", false, false), false);
  // Seeding with the process ID gives each run's writer a different path.
  std::minstd_rand random(static_cast<unsigned>(::getpid()));
  std::vector<uint8_t> shown, record;
  // R tells the parent that the table is open and the timing can start.
  Report("R");
  for (;;) {
    const int64_t value = random() % 1000000;
    const uint32_t count = cursor.RecordCount();
    // An empty table always gets an append; below kMaxRecords, about two of every three steps
    // append.
    if (count == 0 || (count < kMaxRecords && random() % 3 != 0)) {
      // Lowercase a or m marks a post as started, and uppercase A or M, with the ID and value,
      // marks it as returned, so the parent knows which post a kill could have caught.
      Report("a");
      cursor.InitRecord(record);
      cursor.PutField(record, kName, NameFor(value));
      cursor.PutField(record, kValue, value);
      const std::string notes = NotesFor(value);
      cursor.WriteBlob(record, kNotes, {notes.begin(), notes.end()});
      cursor.Append(record);
      Report("A " + std::to_string(std::get<int64_t>(cursor.GetField(record, kId))) + " " + std::to_string(value));
    } else {
      cursor.MoveFirst();
      cursor.MoveBy(static_cast<int>(random() % count));
      cursor.GetCurrent(shown);
      const int64_t id = std::get<int64_t>(cursor.GetField(shown, kId));
      Report("m " + std::to_string(id));
      cursor.Edit(shown, record);
      cursor.PutField(record, kName, NameFor(value));
      cursor.PutField(record, kValue, value);
      const std::string notes = NotesFor(value);
      cursor.WriteBlob(record, kNotes, {notes.begin(), notes.end()});
      cursor.Post(record);
      Report("M " + std::to_string(id) + " " + std::to_string(value));
    }
  }
}

// What a record is expected to hold, keyed by its ID in the maps below.
struct Stored {
  int64_t value;
  std::string notes;
};

class CrashRepairTest : public TableTest {
 protected:
  // Starts the writer, kills it `delay` after it is ready; returns its reports.
  std::string RunWriter(std::chrono::microseconds delay, bool& killed) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    // The child keeps only the write end, moved to kReportFd, and sends its standard output to
    // /dev/null to silence the test runner.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      if (report[1] != kReportFd) {
        ::dup2(report[1], kReportFd);
        ::close(report[1]);
      }
      ::setenv("VESK_CRASH_FOLDER", folder_.c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execl("/proc/self/exe", "writer", "--gtest_filter=CrashChild.Write", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(report[1]);
    std::string text;
    char buffer[4096];
    // Ready first, then the delay while its reports keep flowing.
    while (text.find("R\n") == std::string::npos) {
      pollfd ready{report[0], POLLIN, 0};
      // If the writer neither reports ready nor writes anything within ten seconds, the wait ends
      // and the delay runs anyway.
      if (::poll(&ready, 1, 10000) <= 0) break;
      const ssize_t n = ::read(report[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    // Reports are read during the delay so the pipe never fills and blocks the writer before the
    // kill.
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
      pollfd wait{report[0], POLLIN, 0};
      if (::poll(&wait, 1, 1) > 0) {
        const ssize_t n = ::read(report[0], buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
      }
    }
    killed = ::kill(pid, SIGKILL) == 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After the writer is reaped, this reads what was left in the pipe up to end of file, so every
    // report written before the kill reaches the replay.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    return text;
  }

  // Reads every record after the kill and maps its ID to its value and notes.
  std::map<int64_t, Stored> ReadTable() {
    std::map<int64_t, Stored> rows;
    auto cursor = Open("Crash");
    std::vector<uint8_t> record;
    for (bool ok = cursor->MoveFirst(); ok; ok = cursor->MoveNext()) {
      cursor->GetCurrent(record);
      std::vector<uint8_t> notes = cursor->ReadBlob(record, kNotes);
      rows[std::get<int64_t>(cursor->GetField(record, kId))] = {std::get<int64_t>(cursor->GetField(record, kValue)),
                                                                 std::string(notes.begin(), notes.end())};
    }
    return rows;
  }
};

TEST_F(CrashRepairTest, EveryReportedPostSurvivesAKillAndARepair) {
  directory_->CreateTable("Crash", CrashDefinition(), IfExists::Refuse);
  std::map<int64_t, Stored> model;
  // A fixed seed makes the sequence of kill delays, each under 20 ms, the same on every run of the
  // test.
  std::minstd_rand random(20261213);
  int kills = 0, repairs = 0, losses = 0, inFlightKept = 0;
  std::string lastLog;
  MaintenanceEvents events;
  events.log = [&](const std::string& line) { lastLog += line + "\n"; };
  for (int run = 0; run < kRuns; ++run) {
    bool killed = false;
    const std::string reports = RunWriter(std::chrono::microseconds(random() % 20000), killed);
    kills += killed;
    // Replay the reports: completed posts enter the model; the last started
    // one without its completion was in flight at the kill.
    int64_t changing = 0;  // record IDs start at 1
    bool appending = false;
    std::istringstream lines(reports);
    for (std::string verb; lines >> verb;) {
      if (verb == "a") {
        appending = true;
      } else if (verb == "m") {
        int64_t id;
        lines >> id;
        changing = id;
      } else if (verb == "A" || verb == "M") {
        int64_t id, value;
        lines >> id >> value;
        model[id] = {value, NotesFor(value)};
        appending = false;
        changing = 0;
      }
    }
    lastLog.clear();
    // Repair happens only when the verify fails. The log is cleared first, so a failure message
    // below shows only the second verify's lines.
    if (!VerifyTable(directory_, "Crash", events)) {
      ++repairs;
      (void)RepairTable(directory_, "Crash", {}, events);
      lastLog.clear();
      ASSERT_TRUE(VerifyTable(directory_, "Crash", events)) << "run " << run << "\n" << lastLog;
    }
    std::map<int64_t, Stored> rows = ReadTable();
    for (auto& [id, stored] : model) {
      auto found = rows.find(id);
      // The record caught mid-change may hold its old or its new value; whatever was read becomes
      // its expected state for later runs.
      if (changing == id) {
        // Either value, whatever became of its memo; it counts from now on as found.
        if (found == rows.end()) {
          ++losses;
          ADD_FAILURE() << "run " << run << ": record " << id << " in flight and lost";
        } else {
          stored = found->second;
        }
        continue;
      }
      // Every other reported record must be there with exactly the value and the notes derived for
      // it.
      if (found == rows.end() || found->second.value != stored.value || found->second.notes != stored.notes) {
        ++losses;
        ADD_FAILURE() << "run " << run << ": record " << id << " lost or changed";
      }
    }
    // A record missing from the model can only be the append the kill interrupted, which survived;
    // it joins the model.
    for (auto& [id, stored] : rows) {
      if (model.count(id)) continue;
      EXPECT_TRUE(appending) << "run " << run << ": record " << id << " nobody appended";
      model[id] = stored;
      ++inFlightKept;
    }
    // The sizes are equal only when no model record is missing, since every extra row was added to
    // the model above.
    EXPECT_EQ(rows.size(), model.size());
  }
  std::cout << "[ crash    ] runs " << kRuns << ", kills " << kills << ", repairs " << repairs << ", losses " << losses
            << ", in-flight appends kept " << inFlightKept << ", records " << model.size() << "\n";
  EXPECT_EQ(losses, 0);
  // At least 180 of the 200 runs must have ended with a kill, so most runs check a writer stopped
  // mid-work.
  EXPECT_GE(kills, kRuns * 9 / 10);
}

}  // namespace
}  // namespace vesk::testing
