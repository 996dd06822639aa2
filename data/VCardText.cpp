/*
 * Converts card values between their written and plain forms for the parser and the writer. It
 * escapes and unescapes text, splits structured values on unescaped separators and decodes
 * quoted-printable bytes. It also checks UTF-8 and turns bytes of a named character set into text.
 * Each function makes a single pass over its input and shares no state with the others.
 */
#include "data/VCardText.h"

#include <QStringDecoder>

#include "data/TextEncoding.h"

namespace vesk {

namespace {

// -1 marks a non-hex character, so DecodeQuotedPrintable leaves the "=" as it is.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EscapeCardText(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size() + 8);
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' || c == ';' || c == ',') {
      escaped += '\\';
      escaped += c;
    } else if (c == '\r' || c == '\n') {
      // CR LF is one break: "a\r\nb" gives a, backslash-n, b, not two escapes.
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

QString UnescapeCardText(QStringView value) {
  // Text without a backslash is returned without the loop.
  if (!value.contains(u'\\')) return value.toString();
  QString text;
  text.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    // A backslash at the very end stays as it is.
    if (c != u'\\' || i + 1 == value.size()) {
      text += c;
      continue;
    }
    const QChar next = value[++i];
    if (next == u'n' || next == u'N') {
      // Both \n and \N become CR LF.
      text += QLatin1String("\r\n");
    } else if (next == u'\\' || next == u';' || next == u',' || next == u':') {
      text += next;
    } else {
      text += c;
      text += next;
    }
  }
  return text;
}

QList<QStringView> SplitCardValue(QStringView value, QChar separator) {
  QList<QStringView> parts;
  qsizetype start = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A backslash skips the next character, so `a\;b;c` split at ";" gives `a\;b` and `c`.
    if (value[i] == u'\\') {
      ++i;
    } else if (value[i] == separator) {
      parts.append(value.mid(start, i - start));
      start = i + 1;
    }
  }
  parts.append(value.mid(start));
  return parts;
}

QByteArray DecodeQuotedPrintable(QByteArrayView encoded) {
  QByteArray bytes;
  bytes.reserve(encoded.size());
  for (qsizetype i = 0; i < encoded.size(); ++i) {
    // Both hex digits must be present: "=41" gives byte 0x41, while "=4" at the end passes as "="
    // and "4".
    if (encoded[i] == '=' && i + 2 < encoded.size()) {
      const int high = HexDigit(encoded[i + 1]);
      const int low = HexDigit(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += encoded[i];
  }
  return bytes;
}

bool IsValidUtf8(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    int more = 0;
    char32_t code = 0;
    // The lead byte gives the number of continuation bytes (1 to 3); a stray continuation byte or
    // 0xF8 and above fails here.
    if ((*p & 0xE0) == 0xC0) more = 1, code = *p & 0x1F;
    else if ((*p & 0xF0) == 0xE0) more = 2, code = *p & 0x0F;
    else if ((*p & 0xF8) == 0xF0) more = 3, code = *p & 0x07;
    else return false;
    // The lead byte and its `more` followers must all lie before end.
    if (end - p <= more) return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are no UTF-8.
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[more] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    p += more + 1;
  }
  return true;
}

QString DecodeCardBytes(QByteArrayView bytes, QByteArrayView charset, CardCharset fallback) {
  // Names compare upper-cased; a name neither listed nor known to QStringDecoder falls back as an
  // empty one does.
  const QByteArray name = charset.toByteArray().toUpper();
  if (name == "UTF-8" || name == "UTF8") return QString::fromUtf8(bytes);
  if (name == "WINDOWS-1252" || name == "CP1252" || name == "ISO-8859-1" || name == "LATIN1" ||
      name == "ISO8859-1" || name == "US-ASCII" || name == "ASCII")
    return DecodeWindows1252(bytes);
  if (!name.isEmpty()) {
    QStringDecoder decoder(name.constData());
    if (decoder.isValid()) return decoder.decode(bytes);
  }
  return fallback == CardCharset::Utf8 ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes);
}

}  // namespace vesk
