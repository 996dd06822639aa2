/*
 * Checks the language files shipped in the source tree's resources/lang folder. The registry must
 * find exactly four languages, in name order. Each translation file must carry the "VESK" id and a
 * caption for MainForm's TSh_perso. Each message file must hold kMessagesUsed non-empty messages,
 * with "%s" only in the kFormatted lines.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "app/LanguageRegistry.h"
#include "app/MessageList.h"
#include "app/TranslationFile.h"

namespace vesk {
namespace {

// VESK_SOURCE_DIR is joined to the literal by string-literal concatenation, so the tests read the
// files in the source folder.
const QString kLangFolder = QStringLiteral(VESK_SOURCE_DIR "/resources/lang/");

// The messages the program fills in with one value; no other line may hold a
// placeholder, or a translation would show it raw.
const QSet<int> kFormatted = {15, 23, 26, 43, 64, 75, 137, 140, 161, 162, 163, 164, 171, 172};

TEST(ShippedLanguagesTest, FourLanguagesAreRegisteredUnderTheirNames) {
  const LanguageRegistry registry = LanguageRegistry::Scan(kLangFolder);
  QStringList names;
  for (const TLang& lang : registry.Languages()) names << lang.name;
  EXPECT_EQ(names, QStringList({"Deutsch", "English", "Français", "Magyar"}));
  for (const TLang& lang : registry.Languages()) {
    const auto file = TranslationFile::Load(lang.path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->IdName(), "VESK");
    const ObjectTranslation* page = file->Find("MainForm", "TSh_perso");
    ASSERT_TRUE(page) << lang.name.toStdString();
    EXPECT_TRUE(page->caption) << lang.name.toStdString();
  }
}

TEST(ShippedLanguagesTest, MessageFilesHoldEveryMessageInTheRightShape) {
  for (const QString language : {"Français", "English", "Deutsch", "Magyar"}) {
    SCOPED_TRACE(language.toStdString());
    MessageList messages;
    ASSERT_TRUE(messages.LoadFile(kLangFolder + language + ".lng"));
    EXPECT_EQ(messages.Count(), MessageList::kMessagesUsed);
    QSet<QString> labels;
    for (int n = 0; n < messages.Count(); ++n) {
      const QString text = messages.GetMessageText(static_cast<unsigned char>(n));
      EXPECT_FALSE(text.trimmed().isEmpty()) << n;
      // A formatted message needs exactly one "%s". Any other message may hold no '%' at all,
      // which the next check enforces.
      EXPECT_EQ(text.count("%s"), kFormatted.contains(n) ? 1 : 0) << n;
      EXPECT_FALSE(text.contains(u'%') && !kFormatted.contains(n)) << n;
      // Messages 78 to 125 are 48 labels. The set size below reaches 48 only if no two share a
      // text.
      if (n >= 78 && n <= 125) labels.insert(text);
    }
    // Labels are turned back into their columns by their text.
    EXPECT_EQ(labels.size(), 48);
    EXPECT_NE(messages.GetMessageText(62), messages.GetMessageText(63));
  }
}

}  // namespace
}  // namespace vesk
