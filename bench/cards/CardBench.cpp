// card_bench: business cards in and out of a temporary data folder. For each
// size it builds a vCard 3.0 file of that many cards (one address, telephone,
// e-mail and note each, about 360 bytes a card) and times, with a steady
// clock:
//   read+store   reading, converting and checking every card, then appending
//                the records to the empty address table (what an import does
//                after the preview);
//   one file     writing every record of the main query into one file;
//   per card     writing one file per record.
// It prints the median of the runs in milliseconds of wall-clock time and
// of the process's processor time.
//
//   card_bench [--sizes=10000,100000] [--runs=3] [--no-per-card]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "data/DatMod.h"
#include "data/Installation.h"
#include "data/VCardImport.h"
#include "data/VCardWriter.h"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

QByteArray CardFile(int count) {
  static const char* const kLast[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit", "Durand"};
  static const char* const kFirst[] = {"Jean", "Marie", "Pierre", "Anne", "Luc", "Zoé", "Hélène", "Noël"};
  static const char* const kCity[] = {"Paris", "Lyon", "Besançon", "Nantes", "Lille", "Orléans"};
  QByteArray file;
  file.reserve(count * 380);
  for (int i = 0; i < count; ++i) {
    const QByteArray n = QByteArray::number(i);
    const char* last = kLast[i % 8];
    const char* first = kFirst[(i / 8) % 8];
    file += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:";
    file += last + n + ';' + first + "\r\nFN:" + first + ' ' + last + n + "\r\n";
    file += "ADR;TYPE=HOME:;;" + n + " rue de la République\\nBâtiment B;" + kCity[i % 6] + ";;" +
            QByteArray::number(10000 + i % 80000) + ";France\r\n";
    file += "TEL;TYPE=HOME,VOICE:+33 1 " + QByteArray::number(10000000 + i) + "\r\n";
    file += "EMAIL;TYPE=INTERNET:" + QByteArray(first).toLower() + '.' + n + "@exemple.fr\r\n";
    file += "NOTE:Rencontré au salon\\, stand " + n + "\\nRappeler en septembre pour le devis\r\n";
    file += "UID:urn:uuid:0c2d1b8e-" + n.rightJustified(8, '0') + "-4a5b-9c3d-2e1f00112233\r\n";
    file += "END:VCARD\r\n";
  }
  return file;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Wall-clock milliseconds of `work`; the process's processor time goes to
// `cpu` (on a shared machine the wall clock also counts others' work).
double TimeMs(const std::function<void()>& work, std::vector<double>* cpu = nullptr) {
  const auto start = Clock::now();
  const std::clock_t processor = std::clock();
  work();
  if (cpu) cpu->push_back(1000.0 * static_cast<double>(std::clock() - processor) / CLOCKS_PER_SEC);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void RunSize(int size, int runs, bool perCardToo) {
  std::vector<double> readStore, readOnly, storeOnly, oneFile, perCard;
  std::vector<double> readStoreCpu, oneFileCpu, perCardCpu;
  const QByteArray cards = CardFile(size);
  for (int run = 0; run < runs; ++run) {
    QTemporaryDir root;
    const QString program = root.filePath("program"), data = root.filePath("data");
    CreateProgramTables(program, BuiltInSchemas());
    CreateDataFolder(data, BuiltInSchemas(), QStringLiteral("F"));
    const QString input = root.filePath("cards.vcf");
    QFile file(input);
    file.open(QIODevice::WriteOnly);
    file.write(cards);
    file.close();

    DatModHooks hooks;
    hooks.NewRecordDefaults = [] { return NewRecordValues{.defaultCountry = "France"}; };
    TDatMod datMod(std::move(hooks));
    datMod.ConnectDataFolder(data, program);

    readStore.push_back(TimeMs([&] {
      VCardImport import(datMod);
      const double read = TimeMs([&] { import.Read({input}, {.category = "Amis", .existing = ExistingName::Import}); });
      const double store = TimeMs([&] { import.Store(); });
      if (!import.Error().isEmpty()) std::fprintf(stderr, "import failed: %s\n", qPrintable(import.Error()));
      readOnly.push_back(read);
      storeOnly.push_back(store);
    }, &readStoreCpu));
    datMod.RebuildQuery(MainViewState{});
    if (datMod.Query.RecordCount() != size) std::fprintf(stderr, "stored %d of %d\n", datMod.Query.RecordCount(), size);
    oneFile.push_back(TimeMs([&] { VCardWriter(datMod.Query).WriteOneFile(root.filePath("all.vcf")); }, &oneFileCpu));
    if (perCardToo)
      perCard.push_back(
          TimeMs([&] { VCardWriter(datMod.Query).WriteFiles(root.filePath("VCard"), false); }, &perCardCpu));
  }
  std::printf("%7d cards (%.1f MB), wall (processor) ms: read+store %.0f (%.0f; read %.0f, store %.0f)   "
              "one file %.0f (%.0f)", size, cards.size() / 1e6, Median(readStore), Median(readStoreCpu),
              Median(readOnly), Median(storeOnly), Median(oneFile), Median(oneFileCpu));
  if (perCardToo) std::printf("   per card %.0f (%.0f)", Median(perCard), Median(perCardCpu));
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<int> sizes{10000, 100000};
  int runs = 3;
  bool perCard = true;
  for (const QString& arg : app.arguments().mid(1)) {
    if (arg.startsWith("--sizes=")) {
      sizes.clear();
      for (const QString& size : arg.mid(8).split(',')) sizes.push_back(size.toInt());
    } else if (arg == "--no-per-card") {
      perCard = false;
    } else if (arg.startsWith("--runs=")) {
      runs = std::max(1, arg.mid(7).toInt());
    }
  }
  for (const int size : sizes) vesk::RunSize(size, runs, perCard);
  return 0;
}
