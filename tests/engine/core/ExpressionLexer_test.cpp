/*
 * Tests the expression tokenizer through Tokens, which writes each token as kind:text. The cases
 * cover splitting and comments, quoting and character codes, the ranges of integer kinds, keyword
 * case, and the messages for unterminated or invalid input.
 */
#include <gtest/gtest.h>

#include "engine/core/FilterLexer.h"
#include "tests/engine/core/ExpressionFixture.h"

namespace vesk {
namespace {

using testing::ErrorMessageOf;

// Kinds as one letter each: I identifier, B [name], S string, N integer,
// L largeint, F float, Y symbol; each token shown as kind:text.
std::string Tokens(std::string_view text) {
  std::string out;
  for (const Token& token : TokenizeExpression(text, ExpressionErrorContext{})) {
    // The string is indexed by TokenKind's integer value, so its letters must follow the enum's
    // order. Index 0 is kEnd, which is never printed.
    static const char kKinds[] = "EIBSNLFY";
    if (token.kind == TokenKind::kEnd) break;
    if (!out.empty()) out += ' ';
    out += kKinds[static_cast<int>(token.kind)];
    out += ':' + token.text;
  }
  return out;
}

// Comments are dropped, a doubled quote stands for one quote, and #n yields that character. Values
// above 2147483647 become largeint, and "7E" with no exponent digits splits into 7 and the
// identifier E.
TEST(ExpressionLexer, SplitsTokens) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"  LName/* a comment */=  'x'", "I:LName Y:= S:x"},
      {"[First Name]<>\"it\"\"s\"", "B:First Name Y:<> S:it\"s"},
      {"'O''Neil'||#65#233", "S:O'Neil Y:|| S:A S:\xC3\xA9"},
      {"2147483647 2147483648 1.5 .5 1e3 7E", "N:2147483647 L:2147483648 F:1.5 F:.5 F:1e3 N:7 I:E"},
      {"a<=b>=c<d|e", "I:a Y:<= I:b Y:>= I:c Y:< I:d Y:| I:e"},
      {"T.Col_2 ?:p", "I:T Y:. I:Col_2 Y:? Y:: I:p"},
      {"/* only */ ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(ExpressionLexer, KeywordsIgnoreCaseAndNumbersKeepTheirValues) {
  // INT64_MAX still fits a largeint, while the 20-digit number overflows and becomes the float
  // 1e20.
  std::vector<Token> tokens = TokenizeExpression("aNd 9223372036854775807 99999999999999999999", {});
  EXPECT_TRUE(tokens[0].IsKeyword("AND"));
  EXPECT_EQ(tokens[1].kind, TokenKind::kLargeInt);
  EXPECT_EQ(tokens[1].integer, INT64_MAX);
  EXPECT_EQ(tokens[2].kind, TokenKind::kFloat);
  EXPECT_DOUBLE_EQ(tokens[2].number, 1e20);
}

// Each unterminated comment, quote or bracket, and each code above 255, produces its own message
// naming the default filter context.
TEST(ExpressionLexer, LexicalFaultsNameTheContext) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"LName = 'x' /* open", "Missing ending comment slash and asterisk in filter expression"},
      {"LName = 'open", "Missing ending quote ' in filter expression"},
      {"[LName = 1", "Missing ending bracket ] in filter expression"},
      {"#256", "Invalid character code after #, expected 0 to 255 in filter expression"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorMessageOf([&] { (void)TokenizeExpression(c.text, ExpressionErrorContext{}); }), c.message) << c.text;
  }
}

}  // namespace
}  // namespace vesk
