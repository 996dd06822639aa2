#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "TableFixture.h"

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
  }
  if (!(verb == "append" && action.size() > 4)) std::cout << "ready\n" << std::flush;
  std::string line;
  std::getline(std::cin, line);
  // The parent stopped reading: leave before the test runner writes its summary.
  cursor.reset();
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace vesk::testing
