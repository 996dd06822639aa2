#include "engine/core/FilterLexer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/files/Ascii.h"

namespace vesk {
namespace {

// Bytes 0x80 and above count as name characters, so the bytes of a UTF-8 letter stay inside one
// identifier rather than becoming symbols.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || std::isdigit(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The UTF-8 form of a character code 0-255 (codes above 127 as Latin-1).
std::string CharacterOfCode(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    // Two-byte UTF-8 form, e.g. code 233: 233 >> 6 = 3 gives 0xC3, and 233 & 0x3F = 41 gives 0xA9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

class Lexer {
 public:
  Lexer(std::string_view text, const ExpressionErrorContext& errors) : text_(text), errors_(errors) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    for (;;) {
      SkipBlanksAndComments();
      Token token;
      // The position is taken after blanks and comments are skipped, so the final kEnd token sits
      // at the text's length.
      token.position = i_;
      if (i_ >= text_.size()) {
        tokens.push_back(std::move(token));
        return tokens;
      }
      ReadToken(token);
      tokens.push_back(std::move(token));
    }
  }

 private:
  void SkipBlanksAndComments() {
    for (;;) {
      while (i_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[i_]))) ++i_;
      // At the end of the text substr returns a shorter view, so no bounds check is needed before
      // comparing.
      if (text_.substr(i_, 2) != "/*") return;
      size_t end = text_.find("*/", i_ + 2);
      if (end == std::string_view::npos) errors_.RaiseIn("Missing ending comment slash and asterisk");
      i_ = end + 2;
    }
  }

  void ReadToken(Token& token) {
    auto c = static_cast<unsigned char>(text_[i_]);
    if (IsNameStart(c)) {
      size_t start = i_;
      while (i_ < text_.size() && IsNameChar(static_cast<unsigned char>(text_[i_]))) ++i_;
      token.kind = TokenKind::kIdentifier;
      token.text = text_.substr(start, i_ - start);
    } else if (c == '[') {
      size_t end = text_.find(']', i_ + 1);
      if (end == std::string_view::npos) errors_.RaiseIn("Missing ending bracket ]");
      token.kind = TokenKind::kBracketName;
      token.text = text_.substr(i_ + 1, end - i_ - 1);
      i_ = end + 1;
    } else if (c == '\'' || c == '"') {
      ReadQuoted(token, static_cast<char>(c));
    } else if (c == '#') {
      ReadCharacterCode(token);
    } else if (IsDigit(static_cast<char>(c)) || (c == '.' && i_ + 1 < text_.size() && IsDigit(text_[i_ + 1]))) {
      ReadNumber(token);
    } else {
      token.kind = TokenKind::kSymbol;
      std::string_view two = text_.substr(i_, 2);
      // Only these four pairs are joined; "!=" or "==" come out as two one-character symbols.
      if (two == "<>" || two == "<=" || two == ">=" || two == "||") {
        token.text = two;
        i_ += 2;
      } else {
        token.text = std::string(1, static_cast<char>(c));
        ++i_;
      }
    }
  }

  void ReadQuoted(Token& token, char quote) {
    token.kind = TokenKind::kString;
    token.quotedDouble = quote == '"';
    ++i_;
    for (;;) {
      if (i_ >= text_.size()) errors_.RaiseIn(std::string("Missing ending quote ") + quote);
      char c = text_[i_++];
      if (c == quote) {
        // A doubled quote of the opening kind stands for one quote character: 'it''s' gives it's.
        // A quote of the other kind is kept as written.
        if (i_ < text_.size() && text_[i_] == quote) {
          token.text += quote;
          ++i_;
          continue;
        }
        return;
      }
      token.text += c;
    }
  }

  void ReadCharacterCode(Token& token) {
    size_t start = ++i_;
    unsigned code = 0;
    while (i_ < text_.size() && IsDigit(text_[i_]) && code <= 255) code = code * 10 + unsigned(text_[i_++] - '0');
    // i_ == start means a '#' with no digit after it.
    if (i_ == start || code > 255) errors_.RaiseIn("Invalid character code after #, expected 0 to 255");
    token.kind = TokenKind::kString;
    token.text = CharacterOfCode(code);
  }

  void ReadNumber(Token& token) {
    size_t start = i_;
    bool isFloat = false;
    while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
    if (i_ < text_.size() && text_[i_] == '.') {
      isFloat = true;
      ++i_;
      while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
    }
    // An 'e' with no digit after it (an optional sign allowed) is left for the next token, so
    // "12e" is read as the integer 12 followed by the identifier e.
    if (i_ < text_.size() && (text_[i_] == 'e' || text_[i_] == 'E')) {
      size_t e = i_ + 1;
      if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
      if (e < text_.size() && IsDigit(text_[e])) {
        isFloat = true;
        i_ = e;
        while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
      }
    }
    std::string_view digits = text_.substr(start, i_ - start);
    token.text = digits;
    // No sign is read here, so the value is never negative. For example, 2147483647 is kInteger
    // and 2147483648 is kLargeInt. Digits beyond the int64 range make from_chars fail, and the
    // token falls through to kFloat.
    if (!isFloat) {
      int64_t value = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (ec == std::errc() && end == digits.data() + digits.size()) {
        token.kind = value <= std::numeric_limits<int32_t>::max() ? TokenKind::kInteger : TokenKind::kLargeInt;
        token.integer = value;
        return;
      }
    }
    token.kind = TokenKind::kFloat;
    token.number = std::strtod(token.text.c_str(), nullptr);
    // An overflowing literal such as 1e999 gives infinity and is rejected.
    if (!std::isfinite(token.number)) errors_.RaiseIn("Invalid number " + token.text);
  }

  std::string_view text_;
  const ExpressionErrorContext& errors_;
  size_t i_ = 0;
};

}  // namespace

// The keyword must be given in upper case: each letter of the token is upper-cased and compared
// byte by byte.
bool Token::IsKeyword(std::string_view keyword) const {
  if (kind != TokenKind::kIdentifier || text.size() != keyword.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != keyword[i]) return false;
  }
  return true;
}

std::vector<Token> TokenizeExpression(std::string_view text, const ExpressionErrorContext& errors) {
  return Lexer(text, errors).Run();
}

const Token& TokenStream::Peek(size_t ahead) const {
  size_t at = index_ + ahead;
  // An index past the end yields the last token, which is kEnd in the lists TokenizeExpression
  // builds.
  return at < tokens_.size() ? tokens_[at] : tokens_.back();
}

const Token& TokenStream::Next() {
  const Token& token = Peek();
  // The cursor stays on the last token, so repeated calls keep returning kEnd.
  if (index_ + 1 < tokens_.size()) ++index_;
  return token;
}

bool TokenStream::AcceptKeyword(std::string_view keyword) {
  if (!Peek().IsKeyword(keyword)) return false;
  Next();
  return true;
}

bool TokenStream::AcceptSymbol(std::string_view symbol) {
  if (!Peek().IsSymbol(symbol)) return false;
  Next();
  return true;
}

std::string DescribeToken(const Token& token) {
  switch (token.kind) {
    case TokenKind::kEnd: return "end of expression";
    // Strings and bracket names are shown with delimiters; every other kind shows its source text
    // in quotes.
    case TokenKind::kString: return "'" + token.text + "'";
    case TokenKind::kBracketName: return "[" + token.text + "]";
    default: return "'" + token.text + "'";
  }
}

}  // namespace vesk
