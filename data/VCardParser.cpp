/*
 * Splits a card file into cards made of the properties the address book reads. The constructor
 * normalises the encoding: UTF-16 is turned into UTF-8, a UTF-8 mark is dropped, and otherwise the
 * bytes are checked as UTF-8. It then indexes every line as a start and length into bytes_. Next
 * walks those lines from pos_: it skips to BEGIN:VCARD, joins folded and quoted-printable
 * continuations, and splits each property into name, parameters and value. It decodes the value
 * with the CHARSET found by ParseParameters, or else with the file's fallback. Fail stores the
 * error and moves pos_ to the end, so every later Next returns false; cardsRead_ tells an empty
 * file from a finished one.
 */
#include "data/VCardParser.h"

#include <QStringDecoder>
#include <optional>
#include <utility>

#include "data/VCardText.h"

namespace vesk {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only `text` is folded to capitals, so `upper` must already be upper case; "Begin:vCard" equals
// "BEGIN:VCARD".
bool EqualsUpper(QByteArrayView text, QByteArrayView upper) {
  if (text.size() != upper.size()) return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

QByteArrayView Trimmed(QByteArrayView text) {
  while (!text.isEmpty() && IsBlank(text.front())) text = text.sliced(1);
  while (!text.isEmpty() && IsBlank(text.back())) text.chop(1);
  return text;
}

// Strips blanks and one pair of enclosing quotes: ` "HOME" ` gives HOME, while a lone quote stays.
QByteArrayView Unquoted(QByteArrayView text) {
  text = Trimmed(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.sliced(1, text.size() - 2);
  return text;
}

// The property `name` names, or none for one the address book does not read.
std::optional<CardName> NameOf(QByteArrayView name) {
  static constexpr std::pair<const char*, CardName> kNames[]{
      {"N", CardName::N},         {"FN", CardName::FN},     {"BDAY", CardName::BDAY}, {"ORG", CardName::ORG},
      {"TITLE", CardName::TITLE}, {"ROLE", CardName::ROLE}, {"ADR", CardName::ADR},   {"TEL", CardName::TEL},
      {"EMAIL", CardName::EMAIL}, {"URL", CardName::URL},   {"NOTE", CardName::NOTE}};
  // Names compare without case, so "tel" and "TEL" both give TEL.
  for (const auto& [text, known] : kNames)
    if (EqualsUpper(name, text)) return known;
  return std::nullopt;
}

unsigned TypeBit(QByteArrayView word) {
  word = Unquoted(word);
  if (EqualsUpper(word, "HOME")) return kCardHome;
  if (EqualsUpper(word, "WORK")) return kCardWork;
  if (EqualsUpper(word, "CELL")) return kCardCell;
  if (EqualsUpper(word, "FAX")) return kCardFax;
  if (EqualsUpper(word, "PREF")) return kCardPref;
  if (EqualsUpper(word, "INTERNET")) return kCardInternet;
  // An unknown word gives 0 and adds nothing when or-ed into the type bits.
  return 0;
}

// The index of the first `wanted` outside double quotes, or -1.
qsizetype FindOutsideQuotes(QByteArrayView text, char wanted, qsizetype from = 0) {
  bool quoted = false;
  for (qsizetype i = from; i < text.size(); ++i) {
    // Each quote toggles the state, with no escape inside quotes, so the colon in `TYPE="a:b"` is
    // not found.
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == wanted && !quoted) return i;
  }
  return -1;
}

// What the parameters of a property say.
struct Parameters {
  unsigned types = 0;
  bool quotedPrintable = false;
  QByteArrayView charset;
};

// Pieces are split at semicolons outside quotes; start runs up to size inclusive, so an empty last
// piece is visited and skipped. A bare word, as vCard 2.1 writes it, may be a type and
// QUOTED-PRINTABLE at once: `HOME;QUOTED-PRINTABLE` sets kCardHome and quotedPrintable.
Parameters ParseParameters(QByteArrayView params) {
  Parameters result;
  qsizetype start = 0;
  while (start <= params.size()) {
    qsizetype end = FindOutsideQuotes(params, ';', start);
    if (end < 0) end = params.size();
    const QByteArrayView param = Trimmed(params.sliced(start, end - start));
    start = end + 1;
    if (param.isEmpty()) continue;
    const qsizetype equals = param.indexOf('=');
    if (equals < 0) {
      if (EqualsUpper(param, "QUOTED-PRINTABLE")) result.quotedPrintable = true;
      result.types |= TypeBit(param);
      continue;
    }
    const QByteArrayView key = Trimmed(param.first(equals));
    const QByteArrayView value = Unquoted(param.sliced(equals + 1));
    // The value is unquoted before the commas split it, so `TYPE="home,cell"` sets both kCardHome
    // and kCardCell.
    if (EqualsUpper(key, "TYPE")) {
      qsizetype from = 0;
      while (from <= value.size()) {
        qsizetype comma = value.indexOf(',', from);
        if (comma < 0) comma = value.size();
        result.types |= TypeBit(value.sliced(from, comma - from));
        from = comma + 1;
      }
    } else if (EqualsUpper(key, "ENCODING")) {
      if (EqualsUpper(value, "QUOTED-PRINTABLE")) result.quotedPrintable = true;
    } else if (EqualsUpper(key, "CHARSET")) {
      // A view into `params`, valid only as long as those bytes.
      result.charset = value;
    } else if (EqualsUpper(key, "PREF")) {
      result.types |= kCardPref;
    }
  }
  return result;
}

// The input as UTF-8 when it starts with a UTF-16 byte-order mark, without a
// UTF-8 one; otherwise as it is.
QByteArray WithoutByteOrderMark(const QByteArray& bytes, bool& utf8) {
  // FF FE is the little-endian mark; utf8 is set because the converted bytes are UTF-8 now.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    utf8 = true;
    QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    return QString(decoder.decode(QByteArrayView(bytes).sliced(2))).toUtf8();
  }
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    utf8 = true;
    return bytes.sliced(3);
  }
  // Without a mark the whole file decides: valid UTF-8 throughout, or else Next decodes unmarked
  // values as Windows-1252.
  utf8 = IsValidUtf8(bytes);
  return bytes;
}

}  // namespace

VCardParser::VCardParser(const QByteArray& bytes) : bytes_(WithoutByteOrderMark(bytes, utf8_)) {
  // A file with LF (or CR LF) line ends is split at LF, dropping every CR
  // before it (some writers end lines with CR CR LF); one with only CR at CR.
  const char separator = bytes_.contains('\n') ? '\n' : '\r';
  // The reserve guesses about 32 bytes a line; it only sizes the vector.
  lines_.reserve(static_cast<size_t>(bytes_.size() / 32));
  qsizetype start = 0;
  const qsizetype size = bytes_.size();
  const char* data = bytes_.constData();
  // Input ending with a separator gives no empty last line, because the loop stops once start
  // reaches size.
  while (start < size) {
    const char* found = static_cast<const char*>(memchr(data + start, separator, static_cast<size_t>(size - start)));
    const qsizetype end = found ? found - data : size;
    qsizetype length = end - start;
    while (length > 0 && data[start + length - 1] == '\r') --length;
    lines_.push_back({start, length});
    start = end + 1;
  }
}

// Past the last line, and after Fail, the full size is reported.
qsizetype VCardParser::Position() const { return pos_ < lines_.size() ? lines_[pos_].start : bytes_.size(); }

bool VCardParser::Fail(const QString& what, int line) {
  error_ = what;
  errorLine_ = line;
  pos_ = lines_.size();
  return false;
}

bool VCardParser::Next(Card& card) {
  card.properties.clear();
  // Whatever stands between cards is no part of them.
  while (pos_ < lines_.size() && !EqualsUpper(Trimmed(LineAt(pos_)), "BEGIN:VCARD")) ++pos_;
  if (pos_ == lines_.size()) {
    if (cardsRead_ == 0 && error_.isEmpty()) return Fail(QStringLiteral("no BEGIN:VCARD"), 1);
    return false;
  }
  // card.line is 1-based: line index 0 gives 1.
  card.line = static_cast<int>(pos_) + 1;
  ++pos_;
  const CardCharset fallback = utf8_ ? CardCharset::Utf8 : CardCharset::Windows1252;
  while (true) {
    // Running out of lines inside a card is reported at the card's BEGIN line.
    if (pos_ == lines_.size()) return Fail(QStringLiteral("END:VCARD missing"), card.line);
    const int number = static_cast<int>(pos_) + 1;
    const QByteArrayView first = LineAt(pos_++);
    // Empty lines, and the continuations of a line that was no property.
    if (first.isEmpty() || IsBlank(first.front())) continue;
    const QByteArrayView trimmed = Trimmed(first);
    if (EqualsUpper(trimmed, "END:VCARD")) break;
    if (EqualsUpper(trimmed, "BEGIN:VCARD")) return Fail(QStringLiteral("BEGIN:VCARD inside a card"), number);

    // joined stays empty while the property fits on one line, so line is a view into bytes_; the
    // first continuation copies it. Each folded line loses its one leading blank: "NOTE:ab" and "
    // cd" give "NOTE:abcd".
    QByteArray joined;
    QByteArrayView line = first;
    const auto append = [&](QByteArrayView more) {
      if (joined.isEmpty()) joined = line.toByteArray();
      joined += more;
      line = joined;
    };
    while (pos_ < lines_.size() && !LineAt(pos_).isEmpty() && IsBlank(LineAt(pos_).front())) append(LineAt(pos_++).sliced(1));
    const qsizetype colon = FindOutsideQuotes(line, ':');
    // A line with no colon outside quotes is no property; it is dropped along with the lines
    // folded into it.
    if (colon < 0) continue;
    const QByteArrayView head = line.first(colon);
    const qsizetype semicolon = FindOutsideQuotes(head, ';');
    QByteArrayView name = semicolon < 0 ? head : head.first(semicolon);
    // The group before the last dot is dropped: item1.EMAIL becomes EMAIL.
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) name = name.sliced(dot + 1);
    const std::optional<CardName> known = NameOf(name);
    const Parameters params = ParseParameters(semicolon < 0 ? QByteArrayView() : head.sliced(semicolon + 1));
    // The views into the head end when the value grows.
    const QByteArray charset = params.charset.toByteArray();
    CardProperty property;
    property.types = params.types;
    property.line = number;
    // A soft break is joined by chopping the trailing "=" and appending the next line whole,
    // stopping before END:VCARD. This happens before the known-name check, so an unread
    // quoted-printable property still consumes its continuation lines.
    if (params.quotedPrintable) {
      while (line.endsWith('=') && pos_ < lines_.size() && !EqualsUpper(Trimmed(LineAt(pos_)), "END:VCARD")) {
        const QByteArrayView next = LineAt(pos_++);
        if (joined.isEmpty()) joined = line.toByteArray();
        joined.chop(1);
        joined += next;
        line = joined;
      }
    }
    if (!known) continue;
    property.name = *known;
    const QByteArrayView raw = line.sliced(colon + 1);
    // Quoted-printable decoding first gives raw bytes; the charset, or the file's fallback, then
    // turns them into text.
    property.value = params.quotedPrintable ? DecodeCardBytes(DecodeQuotedPrintable(raw), charset, fallback)
                                            : DecodeCardBytes(raw, charset, fallback);
    card.properties.append(std::move(property));
  }
  ++cardsRead_;
  return true;
}

}  // namespace vesk
