#pragma once
// Tokens of the expression language. The whole text is split up front so
// that an expression parser and a statement parser can share one stream.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ExpressionError.h"

namespace vesk {

enum class TokenKind : uint8_t {
  kEnd,          // past the last token
  kIdentifier,   // a name or keyword; `text` as written
  kBracketName,  // [name]: always a name, never a keyword
  kString,       // '...' or "...", doubled quotes undone; #nnn gives one character
  kInteger,      // fits 32 bits
  kLargeInt,     // needs 64 bits
  kFloat,        // has a point or an exponent (or overflows 64 bits)
  kSymbol,       // one character, or one of <> <= >= ||
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;           // identifier, name, string value or symbol
  int64_t integer = 0;        // kInteger, kLargeInt
  double number = 0;          // kFloat
  size_t position = 0;        // byte offset in the source text
  bool quotedDouble = false;  // a string written in double quotes

  bool IsSymbol(std::string_view symbol) const { return kind == TokenKind::kSymbol && text == symbol; }
  // An identifier equal to `keyword` without regard to case.
  bool IsKeyword(std::string_view keyword) const;
};

// Splits `text` into tokens (the last one kEnd). An open comment raises
// "Missing ending comment slash and asterisk in <words>"; other lexical faults
// (an open quote, a bad #code, an open bracket) raise through `errors` too.
std::vector<Token> TokenizeExpression(std::string_view text, const ExpressionErrorContext& errors);

// A cursor over tokens, shared by the parsers of one text.
class TokenStream {
 public:
  explicit TokenStream(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  const Token& Peek(size_t ahead = 0) const;
  const Token& Next();
  bool AtEnd() const { return Peek().kind == TokenKind::kEnd; }
  // Consumes the next token when it is the keyword or symbol.
  bool AcceptKeyword(std::string_view keyword);
  bool AcceptSymbol(std::string_view symbol);

 private:
  std::vector<Token> tokens_;
  size_t index_ = 0;
};

// A token as the messages show it: the text, or "end of expression".
std::string DescribeToken(const Token& token);

}  // namespace vesk
