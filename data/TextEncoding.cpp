/*
 * Detects and decodes the encodings of exchange files. DetectEncoding trusts a leading byte-order
 * mark. Without one, it takes the bytes as UTF-8 when they decode without error, and as
 * Windows-1252 otherwise. DecodeText removes the mark that matches the chosen encoding.
 * EncodingNamed and EncodingName translate between option names and the enum.
 */
#include "data/TextEncoding.h"

#include <QStringDecoder>
#include <array>

namespace vesk {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; the five unused
// codes read as their Latin-1 control characters.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes the whole buffer only to learn whether it is valid UTF-8. Plain ASCII passes this test,
// so ASCII files are read as UTF-8.
bool IsUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString ignored = decoder(bytes);
  return !decoder.hasError();
}

}  // namespace

QString DecodeWindows1252(QByteArrayView bytes) {
  // There is one UTF-16 unit per byte, so the text has the input's length and is filled in place
  // without growing.
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char byte : bytes) {
    // Bytes 0x80 to 0x9F are looked up in the table from index 0. Every other byte keeps its
    // Latin-1 code point, e.g. 0xE9 becomes U+00E9.
    const auto code = static_cast<unsigned char>(byte);
    *out++ = QChar(code >= 0x80 && code < 0xA0 ? kWindows1252High[code - 0x80] : char16_t{code});
  }
  return text;
}

TextEncoding DetectEncoding(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8;
  if (bytes.startsWith("\xFF\xFE")) return TextEncoding::Utf16LE;
  if (bytes.startsWith("\xFE\xFF")) return TextEncoding::Utf16BE;
  // A file that is valid UTF-8 is taken as UTF-8, and any invalid sequence makes it Windows-1252.
  // UTF-16 without a mark is never detected.
  return IsUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

QString DecodeText(const QByteArray& bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Windows1252: return DecodeWindows1252(bytes);
    case TextEncoding::Utf16LE: {
      // The stateless decoder decodes each buffer on its own. The two-byte mark is cut only when
      // it is present.
      QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
      return decoder(bytes.startsWith("\xFF\xFE") ? bytes.mid(2) : bytes);
    }
    case TextEncoding::Utf16BE: {
      QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
      return decoder(bytes.startsWith("\xFE\xFF") ? bytes.mid(2) : bytes);
    }
    case TextEncoding::Utf8: break;
  }
  // UTF-8 ends here, with the three-byte mark removed only when it is present.
  return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

std::optional<TextEncoding> EncodingNamed(const QString& name) {
  const QString key = name.toLower();
  if (key == u"utf-8" || key == u"utf8") return TextEncoding::Utf8;
  // A plain "utf-16" or "utf16" means little-endian.
  if (key == u"utf-16" || key == u"utf-16le" || key == u"utf16") return TextEncoding::Utf16LE;
  if (key == u"utf-16be") return TextEncoding::Utf16BE;
  if (key == u"windows-1252" || key == u"cp1252" || key == u"latin1" || key == u"iso-8859-1")
    return TextEncoding::Windows1252;
  return std::nullopt;
}

QString EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16LE: return QStringLiteral("utf-16le");
    case TextEncoding::Utf16BE: return QStringLiteral("utf-16be");
    case TextEncoding::Windows1252: return QStringLiteral("windows-1252");
    case TextEncoding::Utf8: break;
  }
  return QStringLiteral("utf-8");
}

}  // namespace vesk
