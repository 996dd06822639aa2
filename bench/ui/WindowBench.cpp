// window_bench: how long the main window makes its user wait, measured on
// the offscreen platform over a temporary installation filled with demo
// contacts. For each size it times, with a steady clock and until the list
// has repainted:
//   start-up   creating the program and showing the window, up to the first
//              painted rows of the list;
//   sort       a change of sort key and the rebuild that follows;
//   filter     a category filter set, and the rebuild;
//   key        one keystroke of search (a two-letter prefix), first with the
//              list sorted by the searched column, then sorted by company;
//   checks     the checks at start: the cleanup of past dates, then the
//              alarm check, its message box answered at once.
// It prints the median of the runs in milliseconds. Sounds are off.
//
//   window_bench [--sizes=10000,100000] [--runs=5]

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/Installation.h"
#include "ui/reminders/AlarmCheck.h"
#include "ui/widgets/TUserDlg.h"
#include "ui/main/SearchPanel.h"
#include "ui/main/SortMenu.h"
#include "ui/main/StartUp.h"
#include "ui/widgets/TDBListGrid.h"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sees the list paint rows.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(TDBListGrid& list) : list_(list) { list_.viewport()->installEventFilter(this); }
  ~PaintWatch() override { list_.viewport()->removeEventFilter(this); }

  void Reset() { painted_ = false; }
  // Runs the event loop until the list has painted rows, at most `limit`.
  void Wait(Clock::duration limit = 5s) {
    const auto end = Clock::now() + limit;
    while (!painted_ && Clock::now() < end) QApplication::processEvents();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && list_.model()->rowCount() > 0) painted_ = true;
    return false;
  }

 private:
  TDBListGrid& list_;
  bool painted_ = false;
};

double Milliseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::milli>(elapsed).count(); }

template <typename Step>
double Time(PaintWatch& watch, Step&& step) {
  watch.Reset();
  const auto start = Clock::now();
  step();
  watch.Wait();
  return Milliseconds(Clock::now() - start);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Timings {
  std::vector<double> startUp, sort, filter, keyByName, keyByCompany, startChecks;
  int listed = 0;  // rows of the list at start-up
};

// One start of the program on `programFolder` and the operations after it.
void RunOnce(const QString& programFolder, Timings& timings) {
  QMenu sortMenu;
  QMenu displayMenu;
  const auto start = Clock::now();
  Program program(programFolder, QString());
  TMainForm& form = program.MainForm();
  auto* list = form.findChild<TDBListGrid*>(QStringLiteral("ListGrid"));
  SortMenu sorting(form, sortMenu, displayMenu, list);
  sorting.SetSortIndex(0);
  PaintWatch watch(*list);
  form.show();
  watch.Wait();
  timings.startUp.push_back(Milliseconds(Clock::now() - start));
  timings.listed = list->model()->rowCount();

  form.Settings().soundSort = false;
  form.Settings().soundFound = false;
  SearchPanel search(form);
  search.SetSearchMode(0);

  for (int index : {2, 1, 0}) {
    timings.sort.push_back(Time(watch, [&] {
      sorting.SetSortIndex(index);
      form.RebuildAndReturn();
    }));
  }
  const auto filter = [&](const std::string& condition) {
    return Time(watch, [&] {
      form.View().filterCondition = condition;
      form.RebuildAndReturn();
    });
  };
  for (const char* category : {"Amis", "Clients"}) timings.filter.push_back(filter(CategoryFilterCondition(category)));
  filter({});

  const auto typeSecondLetter = [&](std::vector<double>& samples) {
    Time(watch, [&] { form.DataModule().Query.First(); });
    search.Edit().setText(QStringLiteral("D"));
    samples.push_back(Time(watch, [&] { search.Edit().insert(QStringLiteral("u")); }));
  };
  typeSecondLetter(timings.keyByName);
  Time(watch, [&] {
    sorting.SetSortIndex(2);
    form.RebuildAndReturn();
  });
  typeSecondLetter(timings.keyByCompany);

  Time(watch, [&] {
    sorting.SetSortIndex(0);
    form.RebuildAndReturn();
  });
  timings.startChecks.push_back(Time(watch, [&] {
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<TUserDlg*>(QApplication::activeModalWidget())) box->done(0);
    });
    form.Alarms().RunAtStart(true, true);
  }));
}

std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  size_t from = 0;
  while (from < text.size()) {
    const size_t comma = text.find(',', from);
    const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (!part.empty()) sizes.push_back(std::stoi(part));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return sizes;
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
  using namespace vesk;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  std::vector<int> sizes = {10'000, 100'000};
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--sizes=", 0) == 0) {
      sizes = ParseSizes(argument.substr(8));
    } else if (argument.rfind("--runs=", 0) == 0) {
      runs = std::max(1, std::stoi(argument.substr(7)));
    } else {
      std::fprintf(stderr, "usage: window_bench [--sizes=10000,100000] [--runs=5]\n");
      return 2;
    }
  }

  std::printf("%10s %10s %10s %10s %10s %12s %12s %10s   (ms, median of %d runs)\n", "contacts", "listed",
              "start-up", "sort", "filter", "key by name", "key by comp", "checks", runs);
  for (int size : sizes) {
    const QTemporaryDir folder;
    const QString programFolder = folder.path() + u'/';
    InstallWhenNeeded(programFolder);
    AddDemoContacts(programFolder + QStringLiteral("Data"), size);
    Timings timings;
    for (int run = 0; run < runs; ++run) RunOnce(programFolder, timings);
    std::printf("%10d %10d %10.1f %10.1f %10.1f %12.2f %12.2f %10.1f\n", size, timings.listed,
                Median(timings.startUp), Median(timings.sort), Median(timings.filter), Median(timings.keyByName),
                Median(timings.keyByCompany), Median(timings.startChecks));
    std::fflush(stdout);
  }
  return 0;
}
