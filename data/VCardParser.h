#pragma once
// Splits the bytes of a card file into cards and their properties, for
// vCard 2.1, 3.0 and 4.0 alike:
//
//   file     = *(other-line) *(card *(other-line))
//   card     = "BEGIN:VCARD" *(property) "END:VCARD"      (names in any case)
//   property = [group "."] name *(";" param) ":" value
//   param    = key "=" value *("," value) | bare-word     (2.1: "HOME", "QUOTED-PRINTABLE")
//
// Lines end with CR LF, LF or CR; a line beginning with a blank or a TAB
// continues the one before (folding), and inside a quoted-printable value a
// line ending with "=" continues with the next one (a soft line break).
// Empty lines between properties are skipped, and so are the properties
// the address book does not read (CardName). A value is decoded from
// quoted-printable when its parameters say so, then from its CHARSET, or,
// without one, from the file's own encoding: UTF-16 or UTF-8 when it starts
// with their byte-order mark, UTF-8 when all of it is valid UTF-8, else
// Windows-1252. Backslash escapes stay for the caller, who knows which
// values are structured.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <vector>

namespace vesk {

// The TYPE values (and 2.1 bare parameters) the address book reads.
enum CardTypeBits : unsigned {
  kCardHome = 1U << 0,
  kCardWork = 1U << 1,
  kCardCell = 1U << 2,
  kCardFax = 1U << 3,
  kCardPref = 1U << 4,  // TYPE=PREF or a PREF=n parameter
  kCardInternet = 1U << 5,
};

// The properties the address book reads; the parser passes no others on.
enum class CardName { N, FN, BDAY, ORG, TITLE, ROLE, ADR, TEL, EMAIL, URL, NOTE };

struct CardProperty {
  CardName name{};     // names in any case, without their group ("item1.EMAIL")
  unsigned types = 0;  // CardTypeBits
  QString value;       // decoded text, backslash escapes still in it
  int line = 0;        // 1-based line of the file where the property starts
};

struct Card {
  int line = 0;  // the line of BEGIN:VCARD
  QList<CardProperty> properties;
};

class VCardParser {
 public:
  explicit VCardParser(const QByteArray& bytes);

  // Reads the next card into `card`. False at the end of the input, and when
  // the input is bad: no card at all, a card without END:VCARD, a BEGIN:VCARD
  // inside a card; Error() then says what and where.
  bool Next(Card& card);
  [[nodiscard]] const QString& Error() const { return error_; }
  [[nodiscard]] int ErrorLine() const { return errorLine_; }
  // How far the reading got, in bytes of the (UTF-8) input.
  [[nodiscard]] qsizetype Position() const;
  [[nodiscard]] qsizetype Size() const { return bytes_.size(); }

 private:
  struct Line {
    qsizetype start;
    qsizetype length;
  };
  QByteArrayView LineAt(size_t index) const { return QByteArrayView(bytes_).sliced(lines_[index].start, lines_[index].length); }
  bool Fail(const QString& what, int line);

  bool utf8_ = true;  // before bytes_, whose reading sets it
  QByteArray bytes_;
  std::vector<Line> lines_;
  size_t pos_ = 0;
  int cardsRead_ = 0;
  QString error_;
  int errorLine_ = 0;
};

}  // namespace vesk
