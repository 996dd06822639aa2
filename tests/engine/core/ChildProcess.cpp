#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "TableFixture.h"
#include "engine/files/EngineError.h"

namespace vesk::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& action) {
  std::string words;
  for (const auto& word : action) words += (words.empty() ? "" : "\x1f") + word;
  int toChild[2];
  int fromChild[2];
  if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(toChild[0], STDIN_FILENO);
    ::dup2(fromChild[1], STDOUT_FILENO);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::setenv("VESK_CHILD_ACTION", words.c_str(), 1);
    ::execl("/proc/self/exe", "child", "--gtest_filter=ChildProcess.Act", "--gtest_brief=1",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  input_ = toChild[1];
  std::string output;
  char c;
  while (::read(fromChild[0], &c, 1) == 1) {
    output += c;
    if (output.find("ready\n") != std::string::npos) {
      ready_ = true;
      break;
    }
  }
  ::close(fromChild[0]);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Finish();
}

int ChildProcess::Finish() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  int status = 0;
  if (pid_ > 0) ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// update DIR TABLE LOG FIRST COUNT ROUNDS NAME: ROUNDS updates of the People
// records with IDs FIRST to FIRST + COUNT - 1 in turn, each through a table
// opened for it as a command-line tool does: LName NAME<round>, Notes a
// 600-character memo ending in that name.
// import DIR TABLE LOG ROWS NAME: ROWS records NAME<i> with such memos, in
// one batch.
// Each change that returned is logged to LOG as "ID NAME"; each failure as
// "error CODE".
void WriteInTurn(TDataDirectory& directory, const std::vector<std::string>& action) {
  std::ofstream log(action.at(3));
  std::vector<uint8_t> shown, record;
  auto logged = [&](const std::function<void()>& change) {
    try {
      change();
    } catch (const EVdbEngineError& error) {
      log << "error " << error.ErrorCode() << "\n" << std::flush;
    }
  };
  if (action[0] == "update") {
    const int first = std::stoi(action.at(4));
    const int count = std::stoi(action.at(5));
    const int rounds = std::stoi(action.at(6));
    for (int round = 0; round < rounds; ++round) {
      const int32_t id = first + round % count;
      const std::string name = action.at(7) + std::to_string(round);
      logged([&] {
        TDataCursor cursor(directory.OpenTable(action.at(2), false, false), false);
        // As the command-line tool does: a record changed between the read
        // and the lock is read again.
        for (int attempt = 1;; ++attempt) {
          if (!cursor.GotoRecordId(id)) {
            log << "missing " << id << "\n" << std::flush;
            return;
          }
          cursor.GetCurrent(shown);
          try {
            cursor.Edit(shown, record);
            break;
          } catch (const EVdbEngineError& error) {
            if (error.ErrorCode() != VDB_KEYORRECDELETED || attempt >= 20) throw;
          }
        }
        try {
          cursor.PutField(record, 1, name);
          const std::string memo = TaggedMemo(name, 600);
          cursor.WriteBlob(record, 4, std::vector<uint8_t>(memo.begin(), memo.end()));
          cursor.Post(record);
        } catch (...) {
          cursor.CancelEdit(record);
          throw;
        }
        log << id << " " << name << "\n" << std::flush;
      });
    }
    return;
  }
  const int rows = std::stoi(action.at(4));
  logged([&] {
    TDataCursor cursor(directory.OpenTable(action.at(2), false, false), false);
    auto batch = cursor.Table().BeginBatch();
    std::vector<std::string> names;
    for (int i = 0; i < rows; ++i) {
      names.push_back(action.at(5) + std::to_string(i));
      cursor.InitRecord(record);
      cursor.PutField(record, 1, names.back());
      const std::string memo = TaggedMemo(names.back(), 1200);
      cursor.WriteBlob(record, 4, std::vector<uint8_t>(memo.begin(), memo.end()));
      cursor.Append(record);
    }
    batch.Commit();
    for (const std::string& name : names) log << "new " << name << "\n";
  });
}

}  // namespace

// The child's side: runs only when started by ChildProcess.
TEST(ChildProcess, Act) {
  const char* words = std::getenv("VESK_CHILD_ACTION");
  if (words == nullptr) GTEST_SKIP() << "runs only as a second process";
  std::vector<std::string> action;
  std::stringstream stream(words);
  for (std::string word; std::getline(stream, word, '\x1f');) action.push_back(word);
  auto session = std::make_shared<TDataSession>("Child");
  auto directory = session->OpenDirectory(action.at(1));
  const std::string& verb = action.at(0);
  std::unique_ptr<TDataCursor> cursor;
  std::vector<uint8_t> shown, record;
  if (verb == "open-exclusive" || verb == "open-shared") {
    cursor = std::make_unique<TDataCursor>(directory->OpenTable(action.at(2), verb == "open-exclusive", false), false);
  } else if (verb == "hold-first-record") {
    cursor = std::make_unique<TDataCursor>(directory->OpenTable(action.at(2), false, false), false);
    ASSERT_TRUE(cursor->MoveFirst());
    cursor->GetCurrent(shown);
    cursor->Edit(shown, record);
  } else if (verb == "append") {
    // append DIR TABLE NAME: one record named NAME, then ready.
    // append DIR TABLE NAME COUNT: ready at once, then COUNT records named NAME<i>,
    // written while the parent works on the table too.
    cursor = std::make_unique<TDataCursor>(directory->OpenTable(action.at(2), false, false), false);
    const int count = action.size() > 4 ? std::stoi(action[4]) : 1;
    if (action.size() > 4) std::cout << "ready\n" << std::flush;
    for (int i = 0; i < count; ++i) {
      cursor->InitRecord(record);
      cursor->PutField(record, 1, action.size() > 4 ? action[3] + std::to_string(i) : action[3]);
      cursor->Append(record);
    }
  } else if (verb == "update" || verb == "import") {
    std::cout << "ready\n" << std::flush;
    WriteInTurn(*directory, action);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  if (!(verb == "append" && action.size() > 4)) std::cout << "ready\n" << std::flush;
  std::string line;
  std::getline(std::cin, line);
  // The parent stopped reading: leave before the test runner writes its summary.
  cursor.reset();
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace vesk::testing
