// Fuzz target: the input is a card file. Every card the parser gives is
// turned into the record an import would store; a bad file must end in the
// parser's error, never in a crash or a hang.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "data/CardAddress.h"
#include "data/VCardParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesk;
  static const CardImportContext context = [] {
    CardImportContext made;
    made.defaults.defaultCountry = "France";
    made.countries = CountryNames({QStringLiteral("France"), QStringLiteral("Deutschland"), QStringLiteral("USA")});
    made.category = QStringLiteral("Amis");
    made.sizes = CardColumnSizes();
    return made;
  }();
  VCardParser parser(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  Card card;
  QStringList problems;
  while (parser.Next(card)) (void)AddressOfCard(card, context, QStringLiteral("fuzz.vcf"), problems);
  return 0;
}
